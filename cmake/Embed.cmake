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

function(zavru_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${ZAVRU_EMBED_SCRIPT}
    DEPENDS ${file} ${ZAVRU_EMBED_SCRIPT}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
