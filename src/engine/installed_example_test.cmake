# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK=... -DCXX=... -DCC=... -DPKG_CONFIG=...
#       -DPICTURE=...
#       -P installed_example_test.cmake
#
# Installs the engine's files (component "engine") into WORK/prefix, then builds
# examples/engine_example.cpp outside the tree against them in the two ways other programs
# do, with find_package(ZavruFli) and with pkg-config zavru-engine, and runs both programs on
# a generated picture and on PICTURE. The header must also compile as plain C.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# A program's two runs: a gradient it makes itself, and the picture file.
function(check_program program)
  foreach(input "" "${PICTURE}")
    run(${program} ${WORK}/out.prg ${input})
    if(NOT output MATCHES "error [0-9]+, 32322 bytes")
      message(FATAL_ERROR "${program} ${input} printed: ${output}")
    endif()
    file(SIZE ${WORK}/out.prg size)
    if(NOT size EQUAL 32322)
      message(FATAL_ERROR "${program} ${input} wrote ${size} bytes")
    endif()
    file(REMOVE ${WORK}/out.prg)
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component engine --prefix ${prefix})

# Nothing of the engine's insides is installed: one header, the library, the package files.
file(GLOB_RECURSE headers RELATIVE ${prefix} ${prefix}/*.h)
if(NOT headers STREQUAL "include/zavru/engine.h")
  message(FATAL_ERROR "installed headers: ${headers}")
endif()

# With CMake's package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK}/cmake -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK}/cmake)
check_program(${WORK}/cmake/engine_example)

# With pkg-config, from the .pc file alone.
file(GLOB_RECURSE pc_file ${prefix}/*/zavru-engine.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --cflags zavru-engine)
separate_arguments(cflags UNIX_COMMAND "${output}")
run(${PKG_CONFIG} --libs zavru-engine)
separate_arguments(libs UNIX_COMMAND "${output}")
run(${PKG_CONFIG} --variable=libdir zavru-engine)
string(STRIP "${output}" libdir)
run(${CXX} -std=c++17 ${cflags} ${SOURCE_DIR}/examples/engine_example.cpp -o
    ${WORK}/pkg-config-example ${libs} -Wl,-rpath,${libdir})
check_program(${WORK}/pkg-config-example)

# A C program can include the header (and link the library without a C++ runtime of its own).
file(WRITE ${WORK}/c_program.c
  "#include <zavru/engine.h>\n"
  "int main(void) {\n"
  "  zavru_settings settings;\n"
  "  zavru_settings_init(&settings);\n"
  "  return zavru_engine_version() == ZAVRU_ENGINE_VERSION && settings.size == sizeof settings ? 0 : 1;\n"
  "}\n")
run(${CC} -std=c99 -Wall -Wextra -Wpedantic -Werror ${cflags} ${WORK}/c_program.c -o
    ${WORK}/c_program ${libs} -Wl,-rpath,${libdir})
run(${WORK}/c_program)
message(STATUS "the installed engine builds and runs both ways")
