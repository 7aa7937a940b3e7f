# tarvex_embed_text(<target> <symbol> <file>)
# Compiles a text file from data/ into <target> as
#   extern "C++" const std::string_view tarvex::embedded::<symbol>;
# so that data tables ship inside the library and are parsed once on first use.
function(tarvex_embed_text target symbol file)
  set(src ${PROJECT_SOURCE_DIR}/${file})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${src} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/TarvexEmbedScript.cmake
    DEPENDS ${src} ${PROJECT_SOURCE_DIR}/cmake/TarvexEmbedScript.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
  # Which tables a library embeds, for builds that compile its sources again
  # elsewhere (the fuzz executable).
  set_property(TARGET ${target} APPEND PROPERTY TARVEX_EMBEDDED "${symbol}=${file}")
endfunction()
