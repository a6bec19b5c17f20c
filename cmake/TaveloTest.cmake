# tavelo_add_test(<name> SOURCES ... [LIBS ...] [QT|GTEST] [XVFB] [RESOURCE_LOCK ...] [TIMEOUT s] [ARGS ...])
# Builds one test program and runs it through run-test.sh, which gives every run fresh
# APPDATA, HOME, XDG_* and TMPDIR folders and the offscreen Qt platform (Xvfb with XVFB).
set(TAVELO_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-test.sh)
if(TAVELO_SANITIZE)
  # run-test.sh sets the sanitizer's options and preloads its runtime into python3.
  set(TAVELO_TEST_RUNNER /usr/bin/env TAVELO_SANITIZE=${TAVELO_SANITIZE}
      TAVELO_SANITIZER_RUNTIME=${TAVELO_SANITIZER_RUNTIME}
      TAVELO_LSAN_SUPPRESSIONS=${PROJECT_SOURCE_DIR}/tests/lsan.supp TAVELO_GL_DRIVER=${TAVELO_GL_DRIVER}
      ${TAVELO_TEST_RUNNER})
endif()

function(tavelo_add_test name)
  cmake_parse_arguments(T "QT;GTEST;XVFB" "TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin
                                           AUTOMOC ON BUILD_RPATH "${TAVELO_BIN_DIR}")
  target_link_libraries(${name} PRIVATE tavelo_warnings ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(T_QT)
    target_link_libraries(${name} PRIVATE Qt5::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  endif()
  set(runner ${TAVELO_TEST_RUNNER})
  if(T_XVFB)
    set(runner ${TAVELO_TEST_RUNNER} --xvfb)
  endif()
  add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "TAVELO_BIN_DIR=${TAVELO_BIN_DIR};TAVELO_SOURCE_DIR=${PROJECT_SOURCE_DIR};TAVELO_PYTHON3=${TAVELO_PYTHON3}")
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()
