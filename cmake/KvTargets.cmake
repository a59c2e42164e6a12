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
#                [TEST_COST BROWSER|TOOL] [SERVER_TESTS globs...] [SERVER_TEST_LABELS labels...])
#
# Builds every *.cpp of the calling folder (not its subfolders) into one static library, and every
# *_test.cpp beside it into <target>_test, registered with CTest test by test. Test files matching
# SERVER_TESTS go into <target>_server_test instead, registered as one CTest test, so that the
# server its tests share starts once for the whole program.
function(kv_add_library target)
  cmake_parse_arguments(ARG "" "TEST_COST" "DEPS;TEST_DEPS;TEST_LABELS;SERVER_TESTS;SERVER_TEST_LABELS" ${ARGN})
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
                COST ${ARG_TEST_COST})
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

# kv_add_test_program(<name> SOURCES files... [DEPS libs...]): a GoogleTest program that knows the
# source and build folders.
function(kv_add_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kv_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             KV_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# The temporary folder of the build tree's test runs, made before the first test and removed after
# the last, however the tests between ended: what a test leaves there (the folders of a test ended by
# its time-out, the socket folder of a browser killed with its test) goes with it, and the system's
# temporary folder keeps nothing of the run. Short, because the browsers' socket paths inside it hold
# at most 107 bytes; one run per build tree at a time. It holds the runs' private runtime folder too,
# where the program keeps its sockets (without one it would use a fixed folder below /tmp).
string(SHA1 KV_BUILD_TREE_HASH "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${KV_BUILD_TREE_HASH}" 0 6 KV_BUILD_TREE_HASH)
set(KV_TEST_TEMP_DIR /tmp/kvt-${KV_BUILD_TREE_HASH})
if(KV_BUILD_TESTS)
  # Others may pass through (a test reads its files as another user) but not look in; the runtime
  # folder is the user's alone.
  add_test(NAME kv_test_temp_folder_made COMMAND sh -c
           "mkdir -p ${KV_TEST_TEMP_DIR}/runtime && chmod 0711 ${KV_TEST_TEMP_DIR} && chmod 0700 ${KV_TEST_TEMP_DIR}/runtime")
  add_test(NAME kv_test_temp_folder_removed COMMAND ${CMAKE_COMMAND} -E rm -rf ${KV_TEST_TEMP_DIR})
  set_tests_properties(kv_test_temp_folder_made PROPERTIES FIXTURES_SETUP kv_test_temp)
  set_tests_properties(kv_test_temp_folder_removed PROPERTIES FIXTURES_CLEANUP kv_test_temp)
endif()

# kv_test_environment(<out-variable>): the environment every test runs in, as a list. Every test
# runs with a private home, so no test reads or writes the real user's settings, and with the test
# runs' temporary and runtime folders.
function(kv_test_environment out)
  set(home ${PROJECT_BINARY_DIR}/test-home)
  set(${out} HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
      TMPDIR=${KV_TEST_TEMP_DIR} XDG_RUNTIME_DIR=${KV_TEST_TEMP_DIR}/runtime
      JAVA=${PROJECT_SOURCE_DIR}/tests/support/java_without_perf_data.sh
      QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp
      ASAN_OPTIONS=detect_leaks=1 PARENT_SCOPE)
endfunction()

# kv_use_test_temp_folder(<tests...>): tests added by add_test run with the test runs' temporary
# and runtime folders too.
function(kv_use_test_temp_folder)
  foreach(test IN LISTS ARGN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT TMPDIR=${KV_TEST_TEMP_DIR}
                                                          XDG_RUNTIME_DIR=${KV_TEST_TEMP_DIR}/runtime
                                                          JAVA=${PROJECT_SOURCE_DIR}/tests/support/java_without_perf_data.sh)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED kv_test_temp)
  endforeach()
endfunction()

# kv_add_test(<name> SOURCES files... [DEPS libs...] [LABELS labels...] [COST BROWSER|TOOL])
function(kv_add_test name)
  cmake_parse_arguments(ARG "" "COST" "SOURCES;DEPS;LABELS" ${ARGN})
  kv_add_test_program(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  kv_test_environment(environment)
  # The list passes through several rounds of list splitting on its way into the discovered tests;
  # each round eats one level of escaping, so the separators are escaped for all of them.
  string(REPLACE ";" "\\\\\\\\\\\\\\;" environment "${environment}")
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  kv_test_cost_properties(cost "${ARG_COST}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES
      ${labels}
      ${cost}
      FIXTURES_REQUIRED kv_test_temp
      ENVIRONMENT "${environment}")
endfunction()

# kv_add_server_test(<name> SOURCES files... [DEPS libs...] [LABELS labels...])
#
# A test program whose cases share one server it starts itself: the whole program is one CTest
# test (GoogleTest prints each case).
function(kv_add_server_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  kv_add_test_program(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  kv_test_environment(environment)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 900
    FIXTURES_REQUIRED kv_test_temp
    ENVIRONMENT "${environment}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
