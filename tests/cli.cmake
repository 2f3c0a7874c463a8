# The command-line converter, run as a process.
if(TARGET zrv)
  vorlix_add_test(cli_test)
  add_dependencies(cli_test zrv)
  if(NOT WIN32 AND VORLIX_PICTURE_FORMATS)
    target_compile_definitions(cli_test PRIVATE VORLIX_LAZY_PICTURE_LIBRARIES=1)
  endif()
  target_compile_definitions(cli_test PRIVATE ZRV_BINARY="${VORLIX_HOST_DRIVE}$<TARGET_FILE:zrv>" VORLIX_VERSION="${PROJECT_VERSION}")
endif()
