vorlix_add_test(codec_test SOURCES test_files.cpp LIBS vorlix_codec)
