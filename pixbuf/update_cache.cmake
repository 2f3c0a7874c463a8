# Writes a GdkPixbuf loaders.cache that lists GdkPixbuf's own modules and ours.
#   cmake -DQUERY_LOADERS=<gdk-pixbuf-query-loaders> -DSYSTEM_MODULE_DIR=<dir>
#         -DMODULE=<libpixbufloader-zrv.so> -DCACHE=<loaders.cache> -P update_cache.cmake
# GdkPixbuf reads one cache only, so the modules of its own folder must stay in it.
# The new cache is written beside the old one and renamed over it: a reader never
# sees half a file.
file(GLOB modules "${SYSTEM_MODULE_DIR}/*.so")
get_filename_component(ours "${MODULE}" NAME)
list(FILTER modules EXCLUDE REGEX "/${ours}$")
list(APPEND modules "${MODULE}")

get_filename_component(cache_dir "${CACHE}" DIRECTORY)
file(MAKE_DIRECTORY "${cache_dir}")
set(scratch "${CACHE}.new")
execute_process(COMMAND "${QUERY_LOADERS}" ${modules}
                OUTPUT_FILE "${scratch}" ERROR_VARIABLE errors RESULT_VARIABLE result)
file(STRINGS "${scratch}" listed REGEX "\"zrv\"")
if(NOT result EQUAL 0 OR NOT listed)
  file(REMOVE "${scratch}")
  message(FATAL_ERROR "gdk-pixbuf-query-loaders did not take ${MODULE}: ${errors}")
endif()
file(RENAME "${scratch}" "${CACHE}")
message(STATUS "GdkPixbuf loaders: ${CACHE}")
