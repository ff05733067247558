# Seed corpus of fuzz_archive_open_read, made by the archive writer at build
# time from the archive tests' small sources: small archives of each storage
# form, and a zip file from Debian's zip.
set(corpus ${PROJECT_BINARY_DIR}/corpus/fuzz_archive_open_read)
set(fuzzdata ${PROJECT_SOURCE_DIR}/fuzz/archive)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/fuzz_archive_corpus.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus}
  COMMAND kafwrite ${corpus}/methods.KAF --list ${fuzzdata}/methods.list
  COMMAND kafwrite ${corpus}/ciphered.KAF --list ${fuzzdata}/ciphered.list
  COMMAND ${CMAKE_COMMAND} -E chdir ${fuzzdata} /usr/bin/zip -q -X ${corpus}/sample.zip seed.txt
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/fuzz_archive_corpus.stamp
  DEPENDS kafwrite ${fuzzdata}/methods.list ${fuzzdata}/ciphered.list ${fuzzdata}/seed.txt
  VERBATIM)
add_custom_target(fuzz_archive_corpus ALL DEPENDS ${PROJECT_BINARY_DIR}/fuzz_archive_corpus.stamp)
