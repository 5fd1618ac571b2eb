# vellacor_add_test(NAME tst_x SOURCES a.cpp LIBS lib... [SERVERS pg ldap ftp] [WIDGETS])
# Builds a QtTest executable and registers it with CTest. Tests that need a real
# server declare it; CTest fixtures start the server once and stop it afterwards.
#
# On Windows (cross-built) only the tests that need no server are built, and
# only with VELLACOR_WINDOWS_TESTS; CTest runs them through the emulator (Wine).
option(VELLACOR_WINDOWS_TESTS "Build the tests that need no server for Windows" OFF)
function(vellacor_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;SERVERS" ${ARGN})
  if(WIN32 AND (T_SERVERS OR NOT VELLACOR_WINDOWS_TESTS))
    return()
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
  if(T_SERVERS)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_SERVERS}")
  endif()
endfunction()
