# The sources of the libraries the page decodes with (web/deps/sources.txt): where they are
# kept, how they are fetched and checked, and how a library's tree is made from them.
#
# Run as a script it fills the download cache (scripts/install-deps.sh does so):
#   cmake [-DZAVRU_SOURCE_CACHE=DIR] -P web/deps/sources.cmake
# The cache is DIR, else $ZAVRU_SOURCE_CACHE, else $XDG_CACHE_HOME/zavru-fli/sources, else
# ~/.cache/zavru-fli/sources. A file that is there with the right sum is never fetched again.
cmake_minimum_required(VERSION 3.25)

set(ZAVRU_SOURCES_LIST ${CMAKE_CURRENT_LIST_DIR}/sources.txt)
# Debian's archive keeps only the newest revision of a package in its pool; once a newer one
# replaces a version named in sources.txt, that version is still in Debian's snapshot archive,
# as the archive stood on the day the versions were chosen.
set(ZAVRU_DEBIAN_SNAPSHOT 20261230T000000Z)
set(ZAVRU_DEBIAN_MIRRORS https://deb.debian.org/debian/pool
                         https://deb.debian.org/debian-security/pool/updates
                         https://snapshot.debian.org/archive/debian/${ZAVRU_DEBIAN_SNAPSHOT}/pool
                         https://snapshot.debian.org/archive/debian-security/${ZAVRU_DEBIAN_SNAPSHOT}/pool/updates)

# The default cache folder, in out.
function(zavru_default_source_cache out)
  if(DEFINED ENV{ZAVRU_SOURCE_CACHE} AND NOT "$ENV{ZAVRU_SOURCE_CACHE}" STREQUAL "")
    set(dir "$ENV{ZAVRU_SOURCE_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(dir "$ENV{XDG_CACHE_HOME}/zavru-fli/sources")
  else()
    set(dir "$ENV{HOME}/.cache/zavru-fli/sources")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# The names of the libraries in out, and for each name NAME the variables
# ZAVRU_SRC_<NAME>_{VERSION,PACKAGE,FOLDER,UPSTREAM,UPSTREAM_SHA256,DEBIAN,DEBIAN_SHA256}
# in the caller's scope.
macro(zavru_read_source_list out)
  file(STRINGS ${ZAVRU_SOURCES_LIST} _zavru_lines REGEX "^[^#]")
  string(JOIN " " _zavru_text ${_zavru_lines})
  string(REGEX REPLACE "[ \t]+" ";" _zavru_words "${_zavru_text}")
  list(FILTER _zavru_words EXCLUDE REGEX "^$")
  list(LENGTH _zavru_words _zavru_count)
  math(EXPR _zavru_rest "${_zavru_count} % 8")
  if(NOT _zavru_rest EQUAL 0)
    message(FATAL_ERROR "${ZAVRU_SOURCES_LIST}: every library takes eight words")
  endif()
  set(${out})
  while(_zavru_words)
    list(POP_FRONT _zavru_words _n _v _p _f _u _us _d _ds)
    list(APPEND ${out} ${_n})
    set(ZAVRU_SRC_${_n}_VERSION ${_v})
    set(ZAVRU_SRC_${_n}_PACKAGE ${_p})
    set(ZAVRU_SRC_${_n}_FOLDER ${_f})
    set(ZAVRU_SRC_${_n}_UPSTREAM ${_u})
    set(ZAVRU_SRC_${_n}_UPSTREAM_SHA256 ${_us})
    set(ZAVRU_SRC_${_n}_DEBIAN ${_d})
    set(ZAVRU_SRC_${_n}_DEBIAN_SHA256 ${_ds})
  endwhile()
endmacro()

# Makes sure cache/file is there with the given sum, fetching it from Debian's archive when it
# is not. Stops with a message that says what failed.
function(zavru_fetch_source cache folder file sha256)
  set(path ${cache}/${file})
  if(EXISTS ${path})
    file(SHA256 ${path} have)
    if(have STREQUAL sha256)
      return()
    endif()
    file(REMOVE ${path})
  endif()
  file(MAKE_DIRECTORY ${cache})
  set(tried)
  foreach(mirror ${ZAVRU_DEBIAN_MIRRORS})
    set(url ${mirror}/${folder}/${file})
    message(STATUS "Fetching ${url}")
    file(DOWNLOAD ${url} ${path}.part STATUS status TLS_VERIFY ON INACTIVITY_TIMEOUT 60)
    list(GET status 0 code)
    if(code EQUAL 0)
      file(SHA256 ${path}.part have)
      if(have STREQUAL sha256)
        file(RENAME ${path}.part ${path})
        return()
      endif()
      list(APPEND tried "${url} (its SHA-256 is ${have}, not ${sha256})")
    else()
      list(GET status 1 why)
      list(APPEND tried "${url} (${why})")
    endif()
    file(REMOVE ${path}.part)
  endforeach()
  string(JOIN "\n  " tried ${tried})
  message(FATAL_ERROR "Could not fetch ${file} for the web page:\n  ${tried}\n"
                      "Debian may have replaced this version in its archive, and its snapshot "
                      "archive may be out of reach: web/deps/sources.txt names the versions.")
endfunction()

# Fetches whatever the cache lacks of every library's two files.
function(zavru_fetch_all_sources cache)
  zavru_read_source_list(names)
  foreach(n ${names})
    zavru_fetch_source(${cache} ${ZAVRU_SRC_${n}_FOLDER} ${ZAVRU_SRC_${n}_UPSTREAM}
                       ${ZAVRU_SRC_${n}_UPSTREAM_SHA256})
    zavru_fetch_source(${cache} ${ZAVRU_SRC_${n}_FOLDER} ${ZAVRU_SRC_${n}_DEBIAN}
                       ${ZAVRU_SRC_${n}_DEBIAN_SHA256})
  endforeach()
endfunction()

# Unpacks library name's upstream source into dest (its top folder becomes dest) and applies
# Debian's patches in their order; done again only when the list's line for it changes.
# Needs zavru_read_source_list in the caller's scope.
function(zavru_prepare_source cache name dest)
  set(stamp_text "${ZAVRU_SRC_${name}_UPSTREAM_SHA256} ${ZAVRU_SRC_${name}_DEBIAN_SHA256}")
  if(EXISTS ${dest}/.zavru-prepared)
    file(READ ${dest}/.zavru-prepared old)
    if(old STREQUAL stamp_text)
      return()
    endif()
  endif()
  zavru_fetch_source(${cache} ${ZAVRU_SRC_${name}_FOLDER} ${ZAVRU_SRC_${name}_UPSTREAM}
                     ${ZAVRU_SRC_${name}_UPSTREAM_SHA256})
  zavru_fetch_source(${cache} ${ZAVRU_SRC_${name}_FOLDER} ${ZAVRU_SRC_${name}_DEBIAN}
                     ${ZAVRU_SRC_${name}_DEBIAN_SHA256})
  message(STATUS "Unpacking ${name} ${ZAVRU_SRC_${name}_VERSION} with Debian's patches")
  file(REMOVE_RECURSE ${dest} ${dest}.unpack)
  file(ARCHIVE_EXTRACT INPUT ${cache}/${ZAVRU_SRC_${name}_UPSTREAM} DESTINATION ${dest}.unpack)
  file(GLOB top LIST_DIRECTORIES true ${dest}.unpack/*)
  list(LENGTH top count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${ZAVRU_SRC_${name}_UPSTREAM} does not hold one folder")
  endif()
  file(RENAME ${top} ${dest})
  file(REMOVE_RECURSE ${dest}.unpack)
  file(ARCHIVE_EXTRACT INPUT ${cache}/${ZAVRU_SRC_${name}_DEBIAN} DESTINATION ${dest})
  set(series ${dest}/debian/patches/series)
  if(EXISTS ${series})
    find_program(ZAVRU_PATCH patch REQUIRED)
    file(STRINGS ${series} patches)
    foreach(line ${patches})
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      if(line STREQUAL "")
        continue()
      endif()
      # A series line may carry options after the name (-p0 and the like).
      separate_arguments(words UNIX_COMMAND "${line}")
      list(POP_FRONT words patch_file)
      set(level -p1)
      if(words)
        set(level ${words})
      endif()
      execute_process(
        COMMAND ${ZAVRU_PATCH} ${level} --batch --forward --quiet
                -i ${dest}/debian/patches/${patch_file}
        WORKING_DIRECTORY ${dest} RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
      if(failed)
        message(FATAL_ERROR "Debian's ${patch_file} does not apply to ${name}:\n${said}")
      endif()
    endforeach()
  endif()
  file(WRITE ${dest}/.zavru-prepared "${stamp_text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT ZAVRU_SOURCE_CACHE)
    zavru_default_source_cache(ZAVRU_SOURCE_CACHE)
  endif()
  zavru_fetch_all_sources(${ZAVRU_SOURCE_CACHE})
endif()
