# Outputs for firmware: C headers (compiled with the system's C and C++ compilers) and
# raw RGB565 words, from the codec's writers and from zrv. POSIX shell and compilers.
if(TARGET zrv AND NOT WIN32)
  vorlix_add_test(device_output_test LIBS vorlix_codec)
  add_dependencies(device_output_test zrv)
  target_compile_definitions(device_output_test PRIVATE ZRV_BINARY="$<TARGET_FILE:zrv>")
endif()
