# Codec suites: worked examples, ZRV files, encoding, expansion and writing, failed writes.
foreach(suite codec_test codec_zrv_test codec_encode_test codec_expand_test codec_output_test)
  vorlix_add_test(${suite} SOURCES test_files.cpp LIBS vorlix_codec)
endforeach()
