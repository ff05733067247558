# The client is a stack of libraries, one per folder, in a fixed order.
# client_library() makes a folder's library (static, or shared with
# CLIENT_SHARED_LAYERS) and refuses, at configure time, any link to a folder
# that is not below it in the stack.

set(CLIENT_LAYERS
  platform base events math archive gx textures screen db sound net dbcache
  model map world objects spells ui worldframe gameui glue app)

function(client_layer_rank name out)
  list(FIND CLIENT_LAYERS ${name} rank)
  if(rank EQUAL -1)
    message(FATAL_ERROR "'${name}' is not a layer of the client")
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# client_library(NAME [DEPENDS layer...] [LIBS external...] [FLAGS compile-option...]
#                [EXCLUDE file...])
# Sources are every .cpp below the folder but the EXCLUDE files (paths
# relative to the folder, such as a program's entry).
function(client_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS;FLAGS;EXCLUDE" ${ARGN})
  client_layer_rank(${name} own)
  foreach(dep IN LISTS ARG_DEPENDS)
    client_layer_rank(${dep} other)
    if(NOT other LESS own)
      message(FATAL_ERROR "layer '${name}' may not depend on '${dep}': '${dep}' comes after it")
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(CLIENT_SHARED_LAYERS)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS})
  if(ARG_FLAGS)
    target_compile_options(${name} PRIVATE ${ARG_FLAGS})
  endif()
endfunction()

# client_tests(LAYER [RECURSE] [LIBS lib...]): one GoogleTest program per
# tests/LAYER/*.cpp, so a broken test file stops only its own program. With
# RECURSE, the test files of the layer's subfolders join too (a layer whose
# tests follow its library's rooms); programs keep the name LAYER_STEM.
function(client_tests layer)
  cmake_parse_arguments(ARG "RECURSE" "" "LIBS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(file IN LISTS files)
    get_filename_component(stem ${file} NAME_WE)
    set(target ${layer}_${stem})
    add_executable(${target} ${file})
    target_link_libraries(${target} PRIVATE ${layer} ${ARG_LIBS} client_test_main GTest::gtest GTest::gmock)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endfunction()

# client_programs(KIND [LIBS lib...] [LINK_OPTIONS option...]): one program
# per FOLDER/*.cpp below the calling folder, for each FOLDER that names a
# library, linked to that library and LIBS. Program KIND_FOLDER_STEM lands in
# the build's KIND folder.
function(client_programs kind)
  cmake_parse_arguments(ARG "" "" "LIBS;LINK_OPTIONS" ${ARGN})
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${folder} AND TARGET ${folder})
      file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
      foreach(file IN LISTS files)
        get_filename_component(stem ${file} NAME_WE)
        set(target ${kind}_${folder}_${stem})
        add_executable(${target} ${file})
        target_link_libraries(${target} PRIVATE ${folder} ${ARG_LIBS})
        if(ARG_LINK_OPTIONS)
          target_link_options(${target} PRIVATE ${ARG_LINK_OPTIONS})
        endif()
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${kind})
      endforeach()
    endif()
  endforeach()
endfunction()
