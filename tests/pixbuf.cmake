# The ZRV picture loader: its core (always), and the GdkPixbuf module as GdkPixbuf's
# own programs use it (where the module is built).
vorlix_add_test(pixbuf_core_test SOURCES test_files.cpp LIBS vorlix_zrv_picture)
if(VORLIX_SANITIZE)
  # Memory limits mean nothing under the sanitizers' shadow memory: skipped there.
  target_compile_definitions(pixbuf_core_test PRIVATE VORLIX_SANITIZE=1)
endif()
