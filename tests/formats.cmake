# The picture formats' own parts: the picture libraries opened when needed.
if(NOT WIN32 AND VORLIX_PICTURE_FORMATS)
  vorlix_add_test(formats_test LIBS vorlix_formats)
endif()
