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

# The file AUTOMOC compiles a target's moc output in is mostly empty (the tests and most
# libraries have nothing to moc there), and GCC spends seconds loading a precompiled header of
# 150-200 MB into each: it is compiled without one.
function(ovrin_moc_file_without_precompiled target)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Precompiles these headers for the target's sources (OVRIN_PCH=OFF: each source parses what
# it includes, which shows a missing include).
function(ovrin_precompile target)
  if(OVRIN_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    ovrin_moc_file_without_precompiled(${target})
  endif()
endfunction()

# Uses the precompiled headers of `from`, a target compiled with the same definitions and
# options (include paths may differ), instead of making them again.
function(ovrin_reuse_precompiled target from)
  if(OVRIN_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
    ovrin_moc_file_without_precompiled(${target})
  endif()
endfunction()

# The tests of an area (set by `ovrin_test_program` in tests/CMakeLists.txt and inherited by the
# folders below it) build into one GoogleTest program, so a cold build parses the test headers
# and links once per area rather than once per group of tests:
#   add_app_test(name source...)
# adds the sources to the area's program and makes `name` a CTest entry that runs only the tests
# those sources define (the test main's --test_sources), and a build target of that name. What
# one group needs beyond ovrin_test_support goes on the program: `${ovrin_test_program}`.
function(add_app_test name)
  if(NOT ovrin_test_program)
    message(FATAL_ERROR "add_app_test(${name}): no ovrin_test_program is set for ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(program ${ovrin_test_program})
  if(NOT TARGET ${program})
    add_executable(${program})
    target_link_libraries(${program} PRIVATE ovrin_test_support GTest::gtest GTest::gmock Qt6::Test)
    ovrin_warnings(${program})
    # The headers of ovrin_test_support's precompiled set, made once for every test.
    ovrin_reuse_precompiled(${program} ovrin_test_support)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # Batched builds (OVRIN_UNITY) batch the area's sources together, whatever their group, so
    # a small group does not parse the test headers alone; a source whose helpers share a name
    # with another's is compiled alone (cmake/UnityBuild.cmake).
  endif()
  target_sources(${program} PRIVATE ${ARGN})
  set(selected)
  foreach(source ${ARGN})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    list(APPEND selected ${path})
  endforeach()
  list(JOIN selected "," selected)
  add_test(NAME ${name} COMMAND ${program} --test_sources=${selected})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OVRIN_PRADELSO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    TIMEOUT 300)
  add_custom_target(${name})
  add_dependencies(${name} ${program})
endfunction()

# A module screen's two libraries: ovrin_<name>_logic, its state classes and widget-free rules
# (no Widgets: a widget header does not compile there), and ovrin_<name>, its widgets. Both
# compile behind the screen's fence (see src/screens/CMakeLists.txt), so that including a
# header of another screen's folder stops the compile.
function(ovrin_screen name)
  add_library(ovrin_${name}_logic STATIC)
  target_link_libraries(ovrin_${name}_logic PUBLIC ovrin_screen_logic)
  add_library(ovrin_${name} STATIC)
  target_link_libraries(ovrin_${name} PUBLIC ovrin_${name}_logic ovrin_ui)
  ovrin_reuse_precompiled(ovrin_${name}_logic ovrin_screen_logic)
  ovrin_reuse_precompiled(ovrin_${name} ovrin_ui)
  foreach(target ovrin_${name}_logic ovrin_${name})
    # Quoted includes look here before the include path.
    target_compile_options(${target} PRIVATE -iquote ${OVRIN_SCREEN_FENCES}/${name})
    ovrin_warnings(${target})
  endforeach()
endfunction()
