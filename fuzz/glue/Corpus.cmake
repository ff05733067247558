# Seed corpus of fuzz_glue_patch_apply, made by the archive writer at build
# time: a patch archive after a 512-byte lead, whose command list extracts
# plain, "DF." and "RF." entries and one name that leaves the install folder.
set(corpus ${PROJECT_BINARY_DIR}/corpus/fuzz_glue_patch_apply)
set(fuzzdata ${PROJECT_SOURCE_DIR}/fuzz/glue)
add_custom_command(
  OUTPUT ${corpus}/patch.KAF
  COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus}
  COMMAND kafwrite ${corpus}/patch.KAF --list ${fuzzdata}/patch.list
  DEPENDS kafwrite ${fuzzdata}/patch.list ${fuzzdata}/prepatch.txt ${fuzzdata}/payload.txt
  VERBATIM)
add_custom_target(fuzz_glue_corpus ALL DEPENDS ${corpus}/patch.KAF)
