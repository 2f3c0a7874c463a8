# The manual pages, the shell completion and the software centres' entry, against
# the programs they describe.
if(TARGET zrv AND NOT WIN32)
  add_test(NAME cli_manual_page
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/manual_page_test.sh $<TARGET_FILE:zrv>
            ${PROJECT_SOURCE_DIR}/cli/zrv.1.scd $<$<BOOL:${VORLIX_MAN}>:${PROJECT_BINARY_DIR}/cli/zrv.1>)
  add_test(NAME cli_completion
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/completion_test.sh $<TARGET_FILE:zrv>
            ${PROJECT_SOURCE_DIR}/cli/completion/zrv.bash)
endif()
if(TARGET vorlix_desktop)
  add_test(NAME app_manual_page
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/manual_page_test.sh $<TARGET_FILE:vorlix_desktop>
            ${PROJECT_SOURCE_DIR}/app/vorlix.1.scd $<$<BOOL:${VORLIX_MAN}>:${PROJECT_BINARY_DIR}/app/vorlix.1>)
  find_program(VORLIX_APPSTREAMCLI appstreamcli)
  if(VORLIX_APPSTREAMCLI)
    add_test(NAME app_metainfo
      COMMAND ${VORLIX_APPSTREAMCLI} validate --no-net ${PROJECT_SOURCE_DIR}/app/desktop/vorlix.metainfo.xml)
  endif()
endif()
if(TARGET zrv AND NOT WIN32)
  add_test(NAME cli_completion_zsh_fish
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/completion_shells_test.sh ${PROJECT_SOURCE_DIR}/cli/completion)
endif()
