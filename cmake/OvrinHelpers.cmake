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

# One GoogleTest program run by CTest: add_app_test(name source...)
function(add_app_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ovrin_test_support GTest::gtest GTest::gmock)
  ovrin_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OVRIN_PRADELSO_TEST_DATA=${PROJECT_SOURCE_DIR}/../shared/testdata"
    TIMEOUT 300)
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
  target_precompile_headers(ovrin_${name} PRIVATE <QtWidgets/QWidget> <QtCore/QString> <QtCore/QObject>)
  foreach(target ovrin_${name}_logic ovrin_${name})
    # Quoted includes look here before the include path.
    target_compile_options(${target} PRIVATE -iquote ${OVRIN_SCREEN_FENCES}/${name})
    ovrin_warnings(${target})
  endforeach()
endfunction()
