# Manual pages from scdoc sources: vorlix_add_manual_page(<name>.<section>.scd)
# builds <name>.<section> in the current build folder and installs it into the
# section's folder under the install prefix's man folder.
include(GNUInstallDirs)

function(vorlix_add_manual_page source)
  if(NOT VORLIX_MAN)
    return()
  endif()
  get_filename_component(page_name ${source} NAME)
  string(REGEX REPLACE "\\.scd$" "" page_name ${page_name})
  string(REGEX MATCH "[0-9]$" section ${page_name})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${page_name})
  add_custom_command(OUTPUT ${page}
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${VORLIX_SCDOC} ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${page}
    DEPENDS ${source}
    COMMENT "Writing the manual page ${page_name}"
    VERBATIM)
  add_custom_target(manual_page_${page_name} ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
