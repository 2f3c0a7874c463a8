# The ZRV picture loader: its core (always), and the GdkPixbuf module as GdkPixbuf's
# own programs use it (where the module is built). Not on Windows, which has no
# GdkPixbuf here and whose core test forks children under memory limits.
if(WIN32)
  return()
endif()
vorlix_add_test(pixbuf_core_test LIBS vorlix_zrv_picture vorlix_files)
if(VORLIX_SANITIZE)
  # Memory limits mean nothing under the sanitizers' shadow memory: skipped there.
  target_compile_definitions(pixbuf_core_test PRIVATE VORLIX_SANITIZE=1)
endif()

# The module through GdkPixbuf itself (python3-gi), against the BMPs of `zrv decode`,
# with the build tree's loaders.cache and MIME database. Exit status 77: python3-gi's
# GdkPixbuf or Pillow missing (skipped).
if(TARGET pixbufloader_zrv AND TARGET zrv)
  find_program(VORLIX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VORLIX_SYSTEM_PYTHON python3)
  if(VORLIX_SYSTEM_PYTHON)
    foreach(part pixels incremental scaled thumbnailer hostile)
      add_test(NAME pixbuf.${part}
               COMMAND ${VORLIX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/pixbuf_test.py ${part}
                       $<TARGET_FILE:zrv> ${VORLIX_PIXBUF_TEST_CACHE} ${VORLIX_PIXBUF_TEST_DATA_DIR})
      set_tests_properties(pixbuf.${part} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    endforeach()
  endif()
endif()
