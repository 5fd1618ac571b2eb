# vellacor_add_test(NAME tst_x SOURCES a.cpp LIBS lib... [SERVERS pg ldap ftp] [WIDGETS])
# Builds a QtTest executable and registers it with CTest. Tests that need a real
# server declare it; CTest fixtures start the server once and stop it afterwards.
#
# On Windows (cross-built) the tests are built only with VELLACOR_WINDOWS_TESTS,
# and only those that need no server but slapd (its fixture runs on this
# machine, the test program under Wine); CTest runs them through the emulator,
# with the silent servers as a fixture (tests/support/silentserver.h).
option(VELLACOR_WINDOWS_TESTS "Build the Windows tests (run under Wine)" OFF)
set(VELLACOR_WINDOWS_SERVERS ldap)
function(vellacor_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;SERVERS" ${ARGN})
  if(WIN32)
    set(unserved ${T_SERVERS})
    list(REMOVE_ITEM unserved ${VELLACOR_WINDOWS_SERVERS})
    if(unserved OR NOT VELLACOR_WINDOWS_TESTS)
      return()
    endif()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    VELLACOR_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    VELLACOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELLACOR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;VELLACOR_SERVERS_DIR=${CMAKE_BINARY_DIR}/servers")
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(WIN32)
    list(APPEND T_SERVERS silent)
  endif()
  if(T_SERVERS)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_SERVERS}")
  endif()
endfunction()
