# The desktop program's tests. They need the wx program (not built with
# -DVORLIX_APP=OFF, as in the sanitizer build) and an X display from DISPLAY (the
# Makefile's xvfb-run, or CI's Xvfb).
if(NOT TARGET vorlix_app)
  return()
endif()

# GUI tests share one display, its keyboard focus and its pointer: they run one at a
# time (RESOURCE_LOCK), never beside each other under ctest -j.

# In-process tests of the dialogs. app_test.cpp has its own main, which starts wx, so
# it is registered here rather than with vorlix_add_test (which links gtest_main).
add_executable(app_test app_test.cpp)
target_link_libraries(app_test PRIVATE vorlix_warnings)
target_link_libraries(app_test PRIVATE vorlix_app vorlix_test_support GTest::gtest)
target_include_directories(app_test PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(app_test PRIVATE VORLIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(app_test DISCOVERY_TIMEOUT 60
  PROPERTIES RESOURCE_LOCK x_display TIMEOUT 60)

# The real program, driven with xdotool: conversion, about box, exit status.
add_test(NAME app_e2e COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_app.sh $<TARGET_FILE:vorlix_desktop>)
set_tests_properties(app_e2e PROPERTIES RESOURCE_LOCK x_display TIMEOUT 120)

# What `cmake --install` puts in place for the desktop.
add_test(NAME app_install COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app_install.sh ${PROJECT_BINARY_DIR})
