# add_module(<target> [DEPS <targets>...])
#
# Builds every *.cpp of the calling folder except *_test.cpp into a static
# library <target>, and every *_test.cpp into the test binary <target>_test,
# registered with ctest (unless LOGGING_PLUGIN_BUILD_TESTS is off). Files are globbed so that adding a source file needs
# no edit here.
function(add_module target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(NOT LOGGING_PLUGIN_BUILD_TESTS)
    set(tests "")
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE project_warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(tests)
    add_executable(${target}_test ${tests})
    target_link_libraries(${target}_test PRIVATE ${target} ${ARG_TEST_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main project_warnings)
    gtest_discover_tests(${target}_test DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
endfunction()
