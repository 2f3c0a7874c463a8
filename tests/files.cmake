# The converter against the real file system: devices, pipes, links, owners, signals,
# full and read-only file systems, odd names. POSIX only: these are POSIX objects and
# calls (mknod, mkfifo, chown, setrlimit, LD_PRELOAD); the Windows build checks its
# files through the codec, commands and CLI suites and zrv.exe against zrv.
# The output file on its own: whole-or-nothing writes, failed writes and their reasons.
vorlix_add_test(files_output_test LIBS vorlix_files)

if(WIN32)
  return()
endif()
if(TARGET zrv)
  # Makes O_TMPFILE fail inside zrv (LD_PRELOAD), for the named temporary file path.
  add_library(no_tmpfile_preload MODULE no_tmpfile_preload.cpp)
  target_link_libraries(no_tmpfile_preload PRIVATE vorlix_warnings)
  target_link_libraries(no_tmpfile_preload PRIVATE ${CMAKE_DL_LIBS})
  if(VORLIX_SANITIZE)
    # A preloaded sanitizer runtime would have to come first; this shim needs none.
    target_compile_options(no_tmpfile_preload PRIVATE -fno-sanitize=all)
    target_link_options(no_tmpfile_preload PRIVATE -fno-sanitize=all)
  endif()

  vorlix_add_test(files_test LIBS pthread)
  add_dependencies(files_test zrv no_tmpfile_preload)
  target_compile_definitions(files_test PRIVATE ZRV_BINARY="$<TARGET_FILE:zrv>"
                                                NO_TMPFILE_PRELOAD="$<TARGET_FILE:no_tmpfile_preload>")
  if(VORLIX_SANITIZE)
    target_compile_definitions(files_test PRIVATE VORLIX_SANITIZE=1)
  endif()
endif()
