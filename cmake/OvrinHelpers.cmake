# Warnings for our own targets.
function(ovrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(OVRIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(OVRIN_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address)
  endif()
endfunction()

# What most sources of a layer include (Qt Core and Widgets), parsed once per library.
set(ovrin_core_headers <QByteArray> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList>
  <QCoroTask> <tl/expected.hpp> <algorithm> <functional> <memory> <optional> <vector>)
set(ovrin_widget_headers ${ovrin_core_headers} <QWidget> <QDialog> <QFrame> <QLabel> <QLineEdit>
  <QPushButton> <QHBoxLayout> <QVBoxLayout> <QPainter> <QTimer>)

# Precompiles these headers for the target's sources (OVRIN_PCH=OFF: each source parses what
# it includes, which shows a missing include).
function(ovrin_precompile target)
  if(OVRIN_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# One GoogleTest program run by CTest: add_app_test(name source...)
function(add_app_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ovrin_test_support GTest::gtest GTest::gmock)
  ovrin_warnings(${name})
  # The headers of ovrin_test_support's precompiled set, made once for every test.
  if(OVRIN_PCH)
    target_precompile_headers(${name} REUSE_FROM ovrin_test_support)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OVRIN_PRADELSO_TEST_DATA=${PROJECT_SOURCE_DIR}/../shared/testdata"
    TIMEOUT 300)
endfunction()
