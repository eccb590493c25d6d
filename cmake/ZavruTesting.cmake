# zavru_add_test(<name> SOURCES <files...> LIBS <targets...> [QT] [TIMEOUT <seconds>])
#
# A GoogleTest executable whose cases ctest runs one by one. QT tests get a main that puts Qt
# on its offscreen platform before any widget exists, so they need no display. Every case has a
# time limit (TIMEOUT seconds, ZAVRU_TEST_TIMEOUT by default), so a case that hangs fails
# instead of stopping the run.
set(ZAVRU_TEST_TIMEOUT 300 CACHE STRING "Seconds a test case may take before it counts as failed")

function(zavru_add_test name)
  cmake_parse_arguments(ARG "QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZAVRU_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE zavru_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ZAVRU_TESTDATA_DIR="${ZAVRU_TESTDATA_DIR}"
    ZAVRU_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The tests that drive Qt's widgets are labelled "qt", so a run can leave them out.
  set(label "")
  if(ARG_QT)
    set(label LABELS qt)
  endif()
  # Each property takes one value here: a list would be split into further names and values.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${ARG_TIMEOUT} ${label})
endfunction()

# zavru_add_folder_target(<name> <folder>): a target that builds every program of the folder
# (its tests and the programs they run), for a build that wants those tests alone.
function(zavru_add_folder_target name folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  add_custom_target(${name})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${name} ${target})
    endif()
  endforeach()
endfunction()
