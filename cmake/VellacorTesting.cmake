# vellacor_add_test(NAME tst_x SOURCES a.cpp LIBS lib... [SERVERS pg ldap ftp] [WIDGETS])
# Builds a QtTest executable and registers it with CTest. Tests that need a real
# server declare it; CTest fixtures start the server once and stop it afterwards.
function(vellacor_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;SERVERS" ${ARGN})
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
