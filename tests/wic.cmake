# The Windows Imaging Component's side of the picture formats: the COM stream that its
# PNG encoder writes into. The pictures themselves are compared with the Linux
# readers and writer by tests/windows/run_under_wine.sh.
if(NOT WIN32 OR NOT VORLIX_PICTURE_FORMATS)
  return()
endif()
vorlix_add_test(wic_output_stream_test SOURCES test_files.cpp LIBS vorlix_formats)
