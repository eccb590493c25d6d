# Embeds a binary file into a target as a constant byte array.
#
#   zavru_embed(<target> <symbol> <file>)
#
# defines, in namespace zavru::embedded,
#   extern const unsigned char <symbol>[];
#   extern const std::size_t <symbol>_size;
# The file is read at build time, so a file produced by a custom command (the assembled
# viewer) can be embedded as well as one from the source tree (the banner).
set(ZAVRU_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)

#
# A file of the source tree is embedded through a library of its own (<target>_embedded),
# which depends on nothing: a target's own custom commands wait until everything the target
# links is built, and so would all its objects. A file made by a custom command of the same
# folder goes into the target itself, so that the command belongs to that one target.
function(zavru_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${ZAVRU_EMBED_SCRIPT}
    DEPENDS ${file} ${ZAVRU_EMBED_SCRIPT}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  get_source_file_property(generated ${file} GENERATED)
  if(generated)
    target_sources(${target} PRIVATE ${out})
    return()
  endif()
  if(NOT TARGET ${target}_embedded)
    add_library(${target}_embedded STATIC)
    target_link_libraries(${target} PRIVATE ${target}_embedded)
  endif()
  target_sources(${target}_embedded PRIVATE ${out})
endfunction()
