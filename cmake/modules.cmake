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

# Test programs. The test files below a folder make its program; a file whose code under test runs on more
# than one thread says why in a line of its own that begins "// ThreadSanitizer:", and the folder's files with
# that line make a second program, NAME_threads, whose tests carry the CTest label `threads`. The
# ThreadSanitizer build (ENGINE_TSAN) builds and runs only those programs.
#
# engine_tests(NAME DIR [PER_TEST] LIBS...): the program(s) of every .cpp below DIR, run through CTest. Without
# PER_TEST a program is one CTest test (label `unit`) that runs all its tests in one process in a shuffled
# order: no test may rely on another one's leftovers or order. With PER_TEST every test is a CTest test of its
# own (label `demo`, or `threads` alone), in a process of its own: the programs that start the game, whose
# tests each boot the demo. A file of helpers without tests is part of both programs of its folder.
#
# DISCOVER_FILTER gives a gtest filter of the PER_TEST tests that CTest finds by itself (tests registered
# otherwise are left out of it).
function(engine_tests name dir)
  cmake_parse_arguments(ET "PER_TEST" "DISCOVER_FILTER" "" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(_plain "")
  set(_threaded "")
  set(_shared "")
  foreach(_f ${_src})
    file(STRINGS "${_f}" _mark REGEX "^// ThreadSanitizer:" LIMIT_COUNT 1)
    file(STRINGS "${_f}" _tests REGEX "^TEST(_F|_P)?\\(" LIMIT_COUNT 1)
    if(NOT _tests)
      list(APPEND _shared "${_f}")  # a file of helpers: part of both programs
    elseif(_mark)
      list(APPEND _threaded "${_f}")
    else()
      list(APPEND _plain "${_f}")
    endif()
  endforeach()
  if(_plain)
    list(APPEND _plain ${_shared})
  endif()
  if(_threaded)
    list(APPEND _threaded ${_shared})
  endif()
  if(NOT ENGINE_TSAN)
    _engine_test_program(${name} "${_plain}" "" "${ET_PER_TEST}" "${ET_DISCOVER_FILTER}" ${ET_UNPARSED_ARGUMENTS})
  endif()
  _engine_test_program(${name}_threads "${_threaded}" threads "${ET_PER_TEST}" "${ET_DISCOVER_FILTER}"
                       ${ET_UNPARSED_ARGUMENTS})
endfunction()

# The environment of every test program: shared test data, source and build folders, headless video and
# sound, message boxes on standard error, LeakSanitizer's suppressions of system libraries.
set(ENGINE_TEST_ENV
  "ENGINE_TESTDATA=${ENGINE_TESTDATA_DIR}" "ENGINE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "ENGINE_BINARY_DIR=${PROJECT_BINARY_DIR}"
  "SDL_VIDEODRIVER=offscreen" "SDL_AUDIODRIVER=dummy" "ZEM_MSGBOX=stderr"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
  "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")

function(_engine_test_program name sources label per_test filter)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Test code is built without optimisation: it compiles several times faster, and the code under test keeps
  # the build's own flags.
  target_compile_options(${name} PRIVATE -O0)
  list(JOIN ENGINE_TEST_ENV ";" _env)
  if(per_test)
    # The environment goes through an env wrapper: a list-valued ENVIRONMENT property does not survive test
    # discovery (only its first variable would be set).
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${_env}")
    # One label each (discovery flattens a list): `threads`, or `demo` for the others.
    if(NOT label)
      set(label demo)
    endif()
    set(_extra PROPERTIES LABELS ${label})
    if(filter)
      list(APPEND _extra TEST_FILTER "${filter}")
    endif()
    gtest_discover_tests(${name} WORKING_DIRECTORY "${PROJECT_BINARY_DIR}" DISCOVERY_TIMEOUT 60 ${_extra})
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_shuffle --gtest_brief=1 WORKING_DIRECTORY "${PROJECT_BINARY_DIR}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" LABELS "unit;${label}")
  endif()
endfunction()
