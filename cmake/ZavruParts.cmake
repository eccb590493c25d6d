# The parts of the build besides the command line and the engine, each a cache value
#   AUTO  built where what it needs is found (the default), left out with a note otherwise
#   ON    wanted: configuring stops with a message when something it needs is missing
#   OFF   left out
#
#   ZAVRU_BUILD_WINDOW      the window, zavru-fli (Qt 6)
#   ZAVRU_BUILD_WEB         the web page (emscripten's emcmake and Node; its tests Chromium)
#   ZAVRU_BUILD_TESTS       the tests (GoogleTest and GoogleMock, cc1541)
#   ZAVRU_BUILD_BENCHMARKS  the benchmarks (Google Benchmark, and the tests' reference
#                           conversion they measure against)
#
# For example, the command line alone, which needs none of Qt, emscripten or Chromium:
#   cmake -S . -B build-cli -DZAVRU_BUILD_WINDOW=OFF -DZAVRU_BUILD_WEB=OFF
#
# Once decided, each name holds ON or OFF for the rest of the configuration (a plain variable
# over the cache value), so the folders test it with if(ZAVRU_BUILD_...).

set(zavru_parts_summary "")

# zavru_part(<name> <what it is> <found> <what is missing>)
#   found: whether everything the part needs is there; what is missing: for the message.
macro(zavru_part name what found missing)
  set(${name} AUTO CACHE STRING "${what}: AUTO (where it can be built), ON or OFF")
  set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "$CACHE{${name}}" zavru_wanted)
  if(zavru_wanted STREQUAL "AUTO")
    if(${found})
      set(${name} ON)
    else()
      set(${name} OFF)
      message(STATUS "Leaving out ${what}: ${missing} (with ${name}=ON this stops the configuration)")
    endif()
  elseif($CACHE{${name}})
    if(NOT ${found})
      message(FATAL_ERROR
        "${name} is ON, but ${what} cannot be built: ${missing}. scripts/install-deps.sh "
        "installs everything the build uses; or configure with -D${name}=OFF.")
    endif()
    set(${name} ON)
  else()
    set(${name} OFF)
  endif()
  string(APPEND zavru_parts_summary " ${name}=${${name}}")
endmacro()

# Whether a part is wanted at all, before looking for what it needs (nothing is looked for
# for a part that is OFF).
function(zavru_part_wanted name result)
  if(NOT DEFINED CACHE{${name}})
    set(${result} ON PARENT_SCOPE)
    return()
  endif()
  string(TOUPPER "$CACHE{${name}}" wanted)
  if(wanted STREQUAL "AUTO" OR wanted)
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

# The window.
zavru_part_wanted(ZAVRU_BUILD_WINDOW zavru_look)
set(zavru_found OFF)
if(zavru_look)
  find_package(Qt6 COMPONENTS Core Gui Widgets)
  if(Qt6_FOUND)
    set(zavru_found ON)
  endif()
endif()
zavru_part(ZAVRU_BUILD_WINDOW "the window (zavru-fli)" zavru_found
           "not found: Qt 6 with Core, Gui and Widgets (Debian: qt6-base-dev)")

# The tests.
zavru_part_wanted(ZAVRU_BUILD_TESTS zavru_look)
set(zavru_found OFF)
set(zavru_missing "")
if(zavru_look)
  find_package(GTest)
  if(NOT TARGET GTest::gmock)
    list(APPEND zavru_missing "GoogleTest and GoogleMock (Debian: libgtest-dev, libgmock-dev)")
  endif()
  find_program(ZAVRU_CC1541 cc1541)
  if(NOT ZAVRU_CC1541)
    list(APPEND zavru_missing "cc1541, the disk tests' check (Debian: cc1541)")
  endif()
  if(NOT zavru_missing)
    set(zavru_found ON)
  endif()
endif()
list(JOIN zavru_missing "; " zavru_missing)
zavru_part(ZAVRU_BUILD_TESTS "the tests" zavru_found "not found: ${zavru_missing}")

# The benchmarks: they measure the engine against the tests' reference conversion.
zavru_part_wanted(ZAVRU_BUILD_BENCHMARKS zavru_look)
set(zavru_found OFF)
set(zavru_missing "")
if(zavru_look)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(zavru_missing "not found: Google Benchmark (Debian: libbenchmark-dev)")
  elseif(NOT ZAVRU_BUILD_TESTS)
    set(zavru_missing "they need the tests (ZAVRU_BUILD_TESTS), whose reference they use")
  else()
    set(zavru_found ON)
  endif()
endif()
zavru_part(ZAVRU_BUILD_BENCHMARKS "the benchmarks" zavru_found "${zavru_missing}")

# The web page: built by emscripten, checked by its tests under Node and in Chromium.
zavru_part_wanted(ZAVRU_BUILD_WEB zavru_look)
set(zavru_found OFF)
set(zavru_missing "")
if(zavru_look)
  find_program(ZAVRU_EMCMAKE emcmake)
  find_program(ZAVRU_NODE node)
  if(NOT ZAVRU_EMCMAKE)
    list(APPEND zavru_missing "emscripten's emcmake (Debian: emscripten)")
  endif()
  if(NOT ZAVRU_NODE)
    list(APPEND zavru_missing "Node (Debian: nodejs)")
  endif()
  if(ZAVRU_BUILD_TESTS)
    find_program(ZAVRU_CHROMIUM chromium)
    if(NOT ZAVRU_CHROMIUM)
      list(APPEND zavru_missing "Chromium, for the page's tests (Debian: chromium)")
    endif()
  endif()
  if(NOT zavru_missing)
    set(zavru_found ON)
  endif()
endif()
list(JOIN zavru_missing "; " zavru_missing)
zavru_part(ZAVRU_BUILD_WEB "the web page" zavru_found "not found: ${zavru_missing}")

message(STATUS "Parts of the build:${zavru_parts_summary}")
