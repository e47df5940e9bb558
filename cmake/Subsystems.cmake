# The layers. Each library may include and link only its own folder and the
# layers below it: its DEPS and what they reach. An include of any other layer
# stops the configuration with the file and line, and a call into a layer that
# is not linked fails the link of the layer's test program.

# The folders under src/ that are layers.
function(orv_layer_folders out)
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/*)
  set(names)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      get_filename_component(n ${child} NAME)
      list(APPEND names ${n})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Fails when one of the files includes "<layer>/..." of a layer outside reach.
function(orv_check_includes what reach)
  orv_layer_folders(layers)
  foreach(file ${ARGN})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*$" "\\1" folder "${line}")
      if(folder IN_LIST layers AND NOT folder IN_LIST reach)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${file})
        message(FATAL_ERROR "${rel}: ${what} includes the higher layer '${folder}' (${line}); "
                            "it reaches only: ${reach}. Declare a hook in the lower layer and fill it in src/app/.")
      endif()
    endforeach()
  endforeach()
endfunction()

# orv_subsystem(name DEPS ...): the static library orv_<name> from src/<name>/.
function(orv_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(reach ${name})
  foreach(dep ${ARG_DEPS})
    if(dep MATCHES "^orv_(.+)$")
      get_property(below GLOBAL PROPERTY ORV_REACH_${CMAKE_MATCH_1})
      list(APPEND reach ${below})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY ORV_REACH_${name} ${reach})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.c)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.h)
  orv_check_includes("the ${name} layer" "${reach}" ${sources} ${headers})
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(orv_${name} STATIC ${sources})
  target_include_directories(orv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orv_${name} PUBLIC ${ARG_DEPS})
endfunction()

# orv_test_suite(name [LAYER layer] [LINKS ...]): one test program from
# tests/<name>/, its cases labelled <name>. It links the layer of its name (or
# LAYER) and nothing above it, plus the test support and LINKS.
function(orv_test_suite name)
  cmake_parse_arguments(ARG "" "LAYER" "LINKS" ${ARGN})
  if(NOT ARG_LAYER)
    set(ARG_LAYER ${name})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  get_property(reach GLOBAL PROPERTY ORV_REACH_${ARG_LAYER})
  orv_check_includes("the ${name} tests" "${reach}" ${sources} ${headers})
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_${name} PRIVATE orv_${ARG_LAYER} orv_testsupport ${ARG_LINKS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  # The source folder for tests that read files of the project (the demo game).
  target_compile_definitions(test_${name} PRIVATE ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One value per property: gtest_discover_tests does not keep lists intact.
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${name} TIMEOUT 120
               ENVIRONMENT "SDL_VIDEODRIVER=dummy"
               ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy"
    DISCOVERY_TIMEOUT 120)
endfunction()
