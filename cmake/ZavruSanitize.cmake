# ZAVRU_SANITIZE: build the whole tree with the compiler's sanitizers, for example
#   cmake -S . -B build-asan -DZAVRU_SANITIZE=address,undefined
#   cmake -S . -B build-tsan -DZAVRU_SANITIZE=thread
# Every program and test then runs under them and stops at the first report (the settings are
# built in, cmake/sanitizer_defaults.cpp). `make test` runs the fast tests once more in an
# address + undefined behaviour build (folder build-asan).
#
# Under thread, what Qt's libraries (not built with the sanitizer) call is not checked
# (cmake/sanitizer_defaults.cpp); our code is, also where Qt's event loop runs it. `make test`
# runs the threaded tests in such a build (folder build-tsan).
include(ZavruTree)

set(ZAVRU_SANITIZE "" CACHE STRING
    "Sanitizers to build everything with (e.g. address,undefined or thread); empty: none")

if(ZAVRU_SANITIZE)
  if(ZAVRU_SANITIZE MATCHES "thread" AND ZAVRU_SANITIZE MATCHES "address")
    message(FATAL_ERROR "ZAVRU_SANITIZE: thread and address cannot be combined")
  endif()
  add_compile_options(-fsanitize=${ZAVRU_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZAVRU_SANITIZE})
endif()

# Gives every executable of the tree the sanitizers' settings; call once all targets exist.
function(zavru_add_sanitizer_defaults)
  if(NOT ZAVRU_SANITIZE)
    return()
  endif()
  zavru_tree_targets(targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
    endif()
  endforeach()
endfunction()
