# Codec suites: worked examples, ZRV files, encoding, expansion and writing.
foreach(suite codec_test codec_zrv_test codec_zrv_stream_test codec_zrv_decode_test codec_encode_test codec_bmp_read_test codec_expand_test codec_rows_test)
  # (files: the tests write and read their pictures by path)
  vorlix_add_test(${suite} LIBS vorlix_codec vorlix_files)
endforeach()

# The suites that reach the AVX2 paths, once more against the portable code.
foreach(suite codec_encode_test codec_bmp_read_test codec_expand_test codec_test codec_rows_test codec_zrv_stream_test codec_zrv_decode_test)
  vorlix_add_test(${suite}_portable MAIN ${suite}.cpp PREFIX portable. LIBS vorlix_files_portable)
endforeach()
