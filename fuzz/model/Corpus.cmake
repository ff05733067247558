# Seed corpora of fuzz_model_binary, fuzz_model_text and
# fuzz_model_textbuild, written by the model writer at build time from the
# small descriptions beside this file.
set(corpusBinary ${PROJECT_BINARY_DIR}/corpus/fuzz_model_binary)
set(corpusText ${PROJECT_BINARY_DIR}/corpus/fuzz_model_text)
set(corpusTextBuild ${PROJECT_BINARY_DIR}/corpus/fuzz_model_textbuild)
file(GLOB descriptions CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/model/*.desc)
set(commands "")
foreach(desc IN LISTS descriptions)
  get_filename_component(stem ${desc} NAME_WE)
  list(APPEND commands COMMAND mdlwrite ${desc} ${corpusBinary}/${stem}.mdx ${corpusText}/${stem}.mdl
       COMMAND ${CMAKE_COMMAND} -E copy ${corpusText}/${stem}.mdl ${corpusTextBuild}/${stem}.mdl)
endforeach()
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/fuzz_model_corpus.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${corpusBinary} ${corpusText} ${corpusTextBuild}
  ${commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/fuzz_model_corpus.stamp
  DEPENDS mdlwrite ${descriptions}
  VERBATIM)
add_custom_target(fuzz_model_corpus ALL DEPENDS ${PROJECT_BINARY_DIR}/fuzz_model_corpus.stamp)
