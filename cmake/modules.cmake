# engine_module(NAME DIR [DEPS ...]): a static library of every .cpp/.c below DIR.
# Engine code is built without exceptions.
function(engine_module name dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(NOT _src)
    set(_src "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# The shared test data beside the checkout (../shared/testdata), or two levels up for a worktree in a
# sub-folder of the project folder.
set(ENGINE_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata")
if(NOT EXISTS "${ENGINE_TESTDATA_DIR}" AND EXISTS "${PROJECT_SOURCE_DIR}/../../shared/testdata")
  set(ENGINE_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../../shared/testdata")
endif()

# engine_tests(NAME DIR LIBS...): one GoogleTest program of every .cpp below DIR, run through CTest.
function(engine_tests name dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARGN} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # The test environment goes through an env wrapper: a list-valued ENVIRONMENT property does not survive
  # test discovery (only its first variable would be set).
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;ENGINE_TESTDATA=${ENGINE_TESTDATA_DIR};ENGINE_SOURCE_DIR=${PROJECT_SOURCE_DIR};ENGINE_BINARY_DIR=${PROJECT_BINARY_DIR};SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ZEM_MSGBOX=stderr;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
