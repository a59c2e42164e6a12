# What a test costs the machine while it runs, declared to CTest as its PROCESSORS, so that
# "ctest -j N" never starts more browsers than N cores carry (on a busy machine, too):
# BROWSER_TEST_COST a test that starts a browser (browser, renderer, GPU and network processes busy at
# once while pages load), TOOL_TEST_COST one that runs a Java or PHP validation chain. A test that
# costs more than -j allows runs alone. Such tests also get a longer cap: waits inside them take
# their limit from tests/support/wait_limit.h.
set(KV_BROWSER_TEST_COST 3)
set(KV_TOOL_TEST_COST 2)
set(KV_BROWSER_TEST_TIMEOUT 900)

# kv_add_library(<target> [DEPS libs...] [TEST_DEPS libs...] [TEST_LABELS labels...]
#                [TEST_COST BROWSER|TOOL] [TEST_LOCK <resource> [TEST_LOCK_FILTER <gtest filter>]]
#                [SERVER_TESTS globs...] [SERVER_TEST_LABELS labels...])
#
# Builds every *.cpp of the calling folder (not its subfolders) into one static library, and every
# *_test.cpp beside it into <target>_test, registered with CTest test by test. Test files matching
# SERVER_TESTS go into <target>_server_test instead, registered as one CTest test, so that the
# server its tests share starts once for the whole program.
function(kv_add_library target)
  cmake_parse_arguments(ARG "" "TEST_COST;TEST_LOCK;TEST_LOCK_FILTER" "DEPS;TEST_DEPS;TEST_LABELS;SERVER_TESTS;SERVER_TEST_LABELS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(sources ${all_sources})
  if(test_sources)
    list(REMOVE_ITEM sources ${test_sources})
  endif()
  set(server_test_sources)
  foreach(pattern IN LISTS ARG_SERVER_TESTS)
    file(GLOB matched CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND server_test_sources ${matched})
  endforeach()
  if(server_test_sources)
    list(REMOVE_ITEM test_sources ${server_test_sources})
    if(KV_BUILD_TESTS)
      kv_add_server_test(${target}_server_test SOURCES ${server_test_sources} DEPS ${target} ${ARG_TEST_DEPS}
                         LABELS ${ARG_SERVER_TEST_LABELS})
    endif()
  endif()

  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})

  if(KV_BUILD_TESTS AND test_sources)
    kv_add_test(${target}_test SOURCES ${test_sources} DEPS ${target} ${ARG_TEST_DEPS} LABELS ${ARG_TEST_LABELS}
                COST ${ARG_TEST_COST} LOCK ${ARG_TEST_LOCK} LOCK_FILTER ${ARG_TEST_LOCK_FILTER})
  endif()
endfunction()

# kv_test_cost_properties(<out-variable> <BROWSER|TOOL|empty>): the CTest properties of that cost.
function(kv_test_cost_properties out cost)
  if(cost STREQUAL "BROWSER")
    set(${out} PROCESSORS ${KV_BROWSER_TEST_COST} TIMEOUT ${KV_BROWSER_TEST_TIMEOUT} PARENT_SCOPE)
  elseif(cost STREQUAL "TOOL")
    set(${out} PROCESSORS ${KV_TOOL_TEST_COST} TIMEOUT ${KV_BROWSER_TEST_TIMEOUT} PARENT_SCOPE)
  elseif(cost STREQUAL "")
    set(${out} TIMEOUT 300 PARENT_SCOPE)
  else()
    message(FATAL_ERROR "unknown test cost '${cost}': BROWSER or TOOL")
  endif()
endfunction()

# kv_test_code(<targets...>): the targets are test code, compiled without optimisation in every
# tree. What is released (the libraries, the program, the tools, the benchmarks) keeps the tree's
# optimisation; optimising the tests' own sources took half of the release tree's compile time and
# changes nothing they test.
function(kv_test_code)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -O0)
  endforeach()
endfunction()

# kv_add_test_program(<name> SOURCES files... [DEPS libs...]): a GoogleTest program that knows the
# source and build folders.
function(kv_add_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kv_test_code(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kv_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             KV_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# The folders of the build tree's test runs: each ctest process's tests run with a temporary folder,
# runtime folder (where the program keeps its sockets) and home of their own below
# /tmp/kvt-<tree>-<ctest pid>, made before the run's first test and removed after its last, however
# the tests between ended (cmake/test_run_folder.sh). What a test leaves there (the folders of a test
# ended by its time-out, the socket folder of a browser killed with its test) goes with it, the
# system's temporary folder keeps nothing of the run, and a run beside another in the same tree
# neither sees nor removes the other's files. Short, because the browsers' socket paths inside it
# hold at most 107 bytes.
string(SHA1 KV_BUILD_TREE_HASH "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${KV_BUILD_TREE_HASH}" 0 6 KV_BUILD_TREE_HASH)
set(KV_TEST_RUN_FOLDER_PREFIX /tmp/kvt-${KV_BUILD_TREE_HASH})
# The command prefix that runs a test in its run's folders.
set(KV_TEST_RUN sh ${PROJECT_SOURCE_DIR}/cmake/test_run_folder.sh ${KV_TEST_RUN_FOLDER_PREFIX})
if(KV_BUILD_TESTS)
  add_test(NAME kv_test_temp_folder_made COMMAND ${KV_TEST_RUN} --make)
  add_test(NAME kv_test_temp_folder_removed COMMAND ${KV_TEST_RUN} --remove)
  set_tests_properties(kv_test_temp_folder_made PROPERTIES FIXTURES_SETUP kv_test_temp)
  set_tests_properties(kv_test_temp_folder_removed PROPERTIES FIXTURES_CLEANUP kv_test_temp)
endif()

# kv_add_command_test(<name> COMMAND command...): a test that runs a command (a script, a program
# with arguments), in its run's folders and with the tests' environment.
function(kv_add_command_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${KV_TEST_RUN} ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED kv_test_temp)
endfunction()

# kv_run_in_test_folder(<target>): the test program runs in its run's folders, when CTest lists its
# tests as well as when it runs them.
function(kv_run_in_test_folder target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${KV_TEST_RUN}")
endfunction()

# kv_add_test(<name> SOURCES files... [DEPS libs...] [LABELS labels...] [COST BROWSER|TOOL]
#             [LOCK <resource> [LOCK_FILTER <gtest filter>]])
#
# LOCK: the tests (those LOCK_FILTER names, else all) use a resource outside their own folders that
# other tests use too, declared to CTest as a RESOURCE_LOCK so that no two of them run at once.
function(kv_add_test name)
  cmake_parse_arguments(ARG "" "COST;LOCK;LOCK_FILTER" "SOURCES;DEPS;LABELS" ${ARGN})
  kv_add_test_program(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  kv_run_in_test_folder(${name})
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  kv_test_cost_properties(cost "${ARG_COST}")
  # Listed when built: a list made when a run starts would be written by every run that starts
  # after a build, and a run beside it could read it half-written and find no tests.
  set(common DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 120)
  set(properties ${labels} ${cost} FIXTURES_REQUIRED kv_test_temp)
  if(ARG_LOCK AND ARG_LOCK_FILTER)
    gtest_discover_tests(${name} ${common} TEST_FILTER "-${ARG_LOCK_FILTER}" PROPERTIES ${properties})
    gtest_discover_tests(${name} ${common} TEST_FILTER "${ARG_LOCK_FILTER}"
                         PROPERTIES ${properties} RESOURCE_LOCK ${ARG_LOCK})
  elseif(ARG_LOCK)
    gtest_discover_tests(${name} ${common} PROPERTIES ${properties} RESOURCE_LOCK ${ARG_LOCK})
  else()
    gtest_discover_tests(${name} ${common} PROPERTIES ${properties})
  endif()
endfunction()

# kv_add_server_test(<name> SOURCES files... [DEPS libs...] [LABELS labels...])
#
# A test program whose cases share one server it starts itself: the whole program is one CTest
# test (GoogleTest prints each case).
function(kv_add_server_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  kv_add_test_program(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  kv_run_in_test_folder(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 900
    FIXTURES_REQUIRED kv_test_temp)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
