# Vorlix.exe, the desktop program on the Windows API: its resources read back from the
# executable, and the pieces of its shell that need no screen. The dialogs themselves
# are driven under Wine by tests/windows/e2e_win32.sh.
if(NOT TARGET vorlix_win32_desktop)
  return()
endif()

vorlix_add_test(win32_resources_test LIBS version)
target_compile_definitions(win32_resources_test PRIVATE UNICODE _UNICODE)
add_dependencies(win32_resources_test vorlix_win32_desktop)
target_compile_definitions(win32_resources_test PRIVATE
  VORLIX_WIN32_EXE=L"${VORLIX_HOST_DRIVE}$<TARGET_FILE:vorlix_win32_desktop>")

vorlix_add_test(win32_shell_test LIBS vorlix_win32)

# What a window of Vorlix.exe shows, for the end-to-end script.
add_executable(window_text windows/window_text.cpp)
target_link_libraries(window_text PRIVATE vorlix_warnings)
target_link_options(window_text PRIVATE -municode)
