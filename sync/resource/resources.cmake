# The program's resources: style sheets copied beside the executable, and the embedded bundles
# (fonts, icons, images, translation catalogues), all derived at build time.

# Style sheets: whatever .qss files sync/resource/qss/ holds land in <bin>/resource/qss/.
file(GLOB VELMORA_QSS_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/qss/*.qss)
set(VELMORA_QSS_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/resource/qss)
set(VELMORA_QSS_COPIES "")
foreach(sheet ${VELMORA_QSS_SOURCES})
  get_filename_component(name ${sheet} NAME)
  add_custom_command(OUTPUT ${VELMORA_QSS_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_QSS_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sheet} ${VELMORA_QSS_DIR}/${name}
    DEPENDS ${sheet} VERBATIM)
  list(APPEND VELMORA_QSS_COPIES ${VELMORA_QSS_DIR}/${name})
endforeach()
add_custom_target(velmora_style_sheets ALL DEPENDS ${VELMORA_QSS_COPIES})
add_dependencies(velmora_sync velmora_style_sheets)
