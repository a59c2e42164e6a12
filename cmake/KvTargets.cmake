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

# kv_test_environment(<out-variable>): the environment every test runs in, as a list. Every test
# runs with a private home, so no test reads or writes the real user's settings.
function(kv_test_environment out)
  set(home ${PROJECT_BINARY_DIR}/test-home)
  set(${out} HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
      QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp
      ASAN_OPTIONS=detect_leaks=1 PARENT_SCOPE)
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
    ENVIRONMENT "${environment}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
