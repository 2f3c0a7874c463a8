# Robustness: hostile files, BMPs of other tools, writers racing for one output.
# POSIX only: each hostile file runs in a forked child under a memory limit
# (setrlimit), the race forks writer processes, and the other tools are Linux
# programs. The Windows build runs the same hostile files through zrv.exe and
# compares what it says with the native zrv (tests/windows/run_under_wine.sh).
if(WIN32)
  return()
endif()

find_package(ZLIB REQUIRED)
vorlix_add_test(hostile_test LIBS vorlix_commands ZLIB::ZLIB)
# Small valid pictures that the hostile cases take apart: the fuzzer's starting inputs.
target_compile_definitions(hostile_test PRIVATE VORLIX_PICTURE_SAMPLES="${PROJECT_SOURCE_DIR}/tests/pictures")
if(VORLIX_SANITIZE)
  # Memory limits mean nothing under the sanitizers' shadow memory: skipped there.
  target_compile_definitions(hostile_test PRIVATE VORLIX_SANITIZE=1)
endif()
# libjpeg writes the progressive files of many scans that the work budget refuses.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORLIX_TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(hostile_test PRIVATE PkgConfig::VORLIX_TEST_JPEG)
# libwebp's encoder, where there is one, writes the large lossless WebP of one colour.
pkg_check_modules(VORLIX_TEST_WEBP IMPORTED_TARGET libwebp)
if(VORLIX_TEST_WEBP_FOUND)
  target_link_libraries(hostile_test PRIVATE PkgConfig::VORLIX_TEST_WEBP)
  target_compile_definitions(hostile_test PRIVATE VORLIX_TEST_WEBP_ENCODER=1)
endif()

if(TARGET zrv)
  # Runs the converter as separate processes racing for one output file.
  vorlix_add_test(concurrency_test LIBS vorlix_codec)
  target_compile_definitions(concurrency_test PRIVATE VORLIX_ZRV="$<TARGET_FILE:zrv>")
  add_dependencies(concurrency_test zrv)
  if(VORLIX_SANITIZE)
    target_compile_definitions(concurrency_test PRIVATE VORLIX_SANITIZE=1)
  endif()

  # Debian's python3, where python3-pil is installed; a python3 earlier on PATH (a
  # virtual environment) may lack it.
  find_program(VORLIX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VORLIX_SYSTEM_PYTHON python3)
  if(VORLIX_SYSTEM_PYTHON)
    # Exit status 77: ImageMagick, Pillow or gdk-pixbuf-pixdata missing (skipped).
    foreach(part writers readers)
      add_test(NAME interop.${part}
               COMMAND ${VORLIX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/interop_test.py ${part} $<TARGET_FILE:zrv>)
      set_tests_properties(interop.${part} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    endforeach()
    # PNG, JPEG, GIF and WebP of ImageMagick and Pillow in, PNG out.
    add_test(NAME interop.pictures
             COMMAND ${VORLIX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/picture_test.py $<TARGET_FILE:zrv>)
    set_tests_properties(interop.pictures PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
    # zrv encode --dither on every kind of source.
    add_test(NAME interop.dither
             COMMAND ${VORLIX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/dither_test.py $<TARGET_FILE:zrv>)
    set_tests_properties(interop.dither PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endif()
