# Interface-language catalogues: one key table (keys.tsv) gives a .ts per language, lrelease
# compiles it, and the .qm files are embedded uncompressed as :/i18n/language.<lang>.qm.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VELMORA_I18N_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/resource/i18n)
set(VELMORA_I18N_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/i18n)
set(VELMORA_I18N_KEYS ${VELMORA_I18N_SOURCE}/keys.tsv)
file(MAKE_DIRECTORY ${VELMORA_I18N_OUTPUT})

set(VELMORA_QM_FILES)
foreach(language en-US zh-CN)
  set(ts ${VELMORA_I18N_OUTPUT}/language.${language}.ts)
  set(qm ${VELMORA_I18N_OUTPUT}/language.${language}.qm)
  add_custom_command(OUTPUT ${ts}
    COMMAND Python3::Interpreter ${VELMORA_I18N_SOURCE}/make_ts.py ${VELMORA_I18N_KEYS} ${language} ${ts}
    DEPENDS ${VELMORA_I18N_SOURCE}/make_ts.py ${VELMORA_I18N_KEYS}
    COMMENT "Writing language.${language}.ts from the key table")
  add_custom_command(OUTPUT ${qm}
    COMMAND Qt6::lrelease -silent ${ts} -qm ${qm}
    DEPENDS ${ts}
    COMMENT "Compiling language.${language}.qm")
  list(APPEND VELMORA_QM_FILES ${qm})
endforeach()
add_custom_target(velmora_i18n_catalogues DEPENDS ${VELMORA_QM_FILES})

# Two-pass ("big") resources: the catalogues are linked in as data, stored uncompressed.
set(qrc ${VELMORA_I18N_OUTPUT}/velmora_i18n.qrc)
file(WRITE ${qrc}.in "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/i18n\">\n")
foreach(qm ${VELMORA_QM_FILES})
  get_filename_component(name ${qm} NAME)
  file(APPEND ${qrc}.in "  <file alias=\"${name}\">${qm}</file>\n")
endforeach()
file(APPEND ${qrc}.in "</qresource>\n</RCC>\n")
configure_file(${qrc}.in ${qrc} COPYONLY)
qt6_add_big_resources(VELMORA_I18N_OBJECTS ${qrc} OPTIONS --no-compress)
target_sources(velmora_sync PRIVATE ${VELMORA_I18N_OBJECTS})

# Tests read the key table and the compiled catalogues from here.
set(VELMORA_I18N_KEYS ${VELMORA_I18N_KEYS} CACHE INTERNAL "")
set(VELMORA_I18N_OUTPUT ${VELMORA_I18N_OUTPUT} CACHE INTERNAL "")
