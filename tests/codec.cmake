# Codec suites: worked examples, ZRV files, encoding, expansion and writing.
foreach(suite codec_test codec_zrv_test codec_zrv_stream_test codec_zrv_decode_test codec_encode_test codec_bmp_read_test codec_expand_test codec_rows_test codec_dither_test)
  # (files: the tests write and read their pictures by path)
  vorlix_add_test(${suite} LIBS vorlix_codec vorlix_files)
endforeach()

# The suites that reach the AVX2 paths, run once more with VORLIX_PORTABLE=1, which
# switches those paths off (codec/simd.h): the portable code that processors without
# AVX2 run, checked on every machine.
foreach(suite codec_encode_test codec_bmp_read_test codec_expand_test codec_test codec_rows_test codec_zrv_stream_test codec_zrv_decode_test codec_dither_test)
  if(VORLIX_TESTS_UNDER_EMULATOR)
    add_test(NAME portable.${suite} COMMAND ${suite})
    set_tests_properties(portable.${suite} PROPERTIES TIMEOUT 300 ENVIRONMENT VORLIX_PORTABLE=1)
  else()
    gtest_discover_tests(${suite} DISCOVERY_TIMEOUT 60 TEST_PREFIX portable.
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1" ENVIRONMENT_MODIFICATION "VORLIX_PORTABLE=set:1")
  endif()
endforeach()
