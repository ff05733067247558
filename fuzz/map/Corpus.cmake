# Seed corpora of the map fuzz targets, made by the map writer at build time:
# a small tile of the fixture map (tile reader and tile streaming, whose
# first byte picks the road), the whole-map and low-resolution files of a
# one-tile map and of a one-building map, and an archive of the one-tile
# map's files.
set(mapcorpus ${PROJECT_BINARY_DIR}/corpus)
set(fuzzmaps ${PROJECT_SOURCE_DIR}/fuzz/map)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/fuzz_map_corpus.stamp
  COMMAND mapwrite --fuzz-seed ${PROJECT_SOURCE_DIR}/tools/mapwrite/maps/Fixture.map ${mapcorpus}/fuzz_map_tile_read
  COMMAND mapwrite --fuzz-seed ${PROJECT_SOURCE_DIR}/tools/mapwrite/maps/Fixture.map ${mapcorpus}/fuzz_map_tile_stream
  COMMAND mapwrite --fuzz-seed-maps ${fuzzmaps}/Small.map ${mapcorpus}/fuzz_map_whole_map
  COMMAND mapwrite --fuzz-seed-maps ${fuzzmaps}/OneHall.map ${mapcorpus}/fuzz_map_whole_map
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/fuzz_map_small
  COMMAND mapwrite ${fuzzmaps}/Small.map ${PROJECT_BINARY_DIR}/fuzz_map_small
  COMMAND ${CMAKE_COMMAND} -E make_directory ${mapcorpus}/fuzz_map_archive_map
  COMMAND kafwrite ${mapcorpus}/fuzz_map_archive_map/small.KAF --dir ${PROJECT_BINARY_DIR}/fuzz_map_small
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/fuzz_map_corpus.stamp
  DEPENDS mapwrite kafwrite ${PROJECT_SOURCE_DIR}/tools/mapwrite/maps/Fixture.map
          ${fuzzmaps}/Small.map ${fuzzmaps}/OneHall.map
  VERBATIM)
add_custom_target(fuzz_map_corpus ALL DEPENDS ${PROJECT_BINARY_DIR}/fuzz_map_corpus.stamp)
