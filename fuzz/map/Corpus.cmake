# Seed corpus of fuzz_map_tile_read: a small tile of the fixture map, made
# by the map writer at build time.
set(corpus ${PROJECT_BINARY_DIR}/corpus/fuzz_map_tile_read)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/fuzz_map_corpus.stamp
  COMMAND mapwrite --fuzz-seed ${PROJECT_SOURCE_DIR}/tools/mapwrite/maps/Fixture.map ${corpus}
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/fuzz_map_corpus.stamp
  DEPENDS mapwrite ${PROJECT_SOURCE_DIR}/tools/mapwrite/maps/Fixture.map
  VERBATIM)
add_custom_target(fuzz_map_corpus ALL DEPENDS ${PROJECT_BINARY_DIR}/fuzz_map_corpus.stamp)
