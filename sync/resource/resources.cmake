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

# Embedded bundles, registered when the library loads. Everything in them is made at build time
# from sources in this folder and Debian's font packages; nothing generated is kept in git.
# Debian's own Python carries python3-fonttools.
find_program(VELMORA_RESOURCE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Svg)
set(VELMORA_RESOURCE_TOOLS ${CMAKE_CURRENT_LIST_DIR}/tools)
set(VELMORA_RESOURCE_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/resource)

# Writes a .qrc that maps each generated file to its path under ":/" and adds the bundle to
# the library as a two-pass (big) resource, stored uncompressed.
function(velmora_add_bundle name)
  set(qrc ${VELMORA_RESOURCE_OUTPUT}/${name}.qrc)
  set(text "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
  foreach(entry ${ARGN})
    string(REPLACE "=" ";" parts ${entry})
    list(GET parts 0 alias)
    list(GET parts 1 file)
    string(APPEND text "  <file alias=\"${alias}\">${file}</file>\n")
  endforeach()
  string(APPEND text "</qresource>\n</RCC>\n")
  file(WRITE ${qrc}.in "${text}")
  configure_file(${qrc}.in ${qrc} COPYONLY)
  qt6_add_big_resources(objects ${qrc} OPTIONS --no-compress)
  target_sources(velmora_sync PRIVATE ${objects})
endfunction()

# Pictures: drawn as SVG by pictures.py, rasterised into PNG and ICO by the picture maker.
set(VELMORA_PICTURE_SVG ${VELMORA_RESOURCE_OUTPUT}/drawings)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMORA_RESOURCE_TOOLS}/pictures.py)
execute_process(COMMAND ${VELMORA_RESOURCE_PYTHON} ${VELMORA_RESOURCE_TOOLS}/pictures.py ${VELMORA_PICTURE_SVG}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "pictures.py failed")
endif()
file(STRINGS ${VELMORA_PICTURE_SVG}/manifest.txt picture_lines)
set(VELMORA_PICTURES "")
set(VELMORA_RES_ENTRIES "")
foreach(picture_line ${picture_lines})
  string(REPLACE " " ";" fields "${picture_line}")
  list(GET fields 0 name)
  list(GET fields 1 kind)
  if(kind STREQUAL "ico")
    set(alias icons/${name})
  else()
    set(alias images/${name})
  endif()
  list(APPEND VELMORA_PICTURES ${VELMORA_RESOURCE_OUTPUT}/${alias})
  list(APPEND VELMORA_RES_ENTRIES "${alias}=${VELMORA_RESOURCE_OUTPUT}/${alias}")
endforeach()

# The picture maker is a build tool; its source ends in .cxx so that the library's *.cpp
# glob leaves it out.
add_executable(velmora_picture_maker ${VELMORA_RESOURCE_TOOLS}/picture_maker.cxx)
target_link_libraries(velmora_picture_maker PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(velmora_picture_maker PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tools
  VELMORA_BUILD_TOOL ON)
add_custom_command(OUTPUT ${VELMORA_PICTURES}
  COMMAND ${VELMORA_RESOURCE_PYTHON} ${VELMORA_RESOURCE_TOOLS}/pictures.py ${VELMORA_PICTURE_SVG}
  COMMAND velmora_picture_maker ${VELMORA_PICTURE_SVG} ${VELMORA_RESOURCE_OUTPUT}
  DEPENDS ${VELMORA_RESOURCE_TOOLS}/pictures.py velmora_picture_maker
  COMMENT "Drawing the program's pictures and icons" VERBATIM)
velmora_add_bundle(res ${VELMORA_RES_ENTRIES})

# Fonts: the interface family derived from Roboto, and the Simplified Chinese Noto Sans CJK face.
set(VELMORA_FONT_NAMES
  VelmoraLinkCGeos-Light.ttf VelmoraLinkCGeos-Regular.ttf VelmoraLinkCGeos-Medium.ttf
  VelmoraLinkCGeos-Bold.ttf VelmoraLinkCGeos-Black.ttf
  NotoSansCJKsc-Light.otf NotoSansCJKsc-Regular.otf NotoSansCJKsc-Medium.otf
  NotoSansCJKsc-Bold.otf NotoSansCJKsc-Black.otf)
set(VELMORA_ROBOTO_DIR /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
set(VELMORA_NOTO_CJK_DIR /usr/share/fonts/opentype/noto)
set(VELMORA_FONTS "")
set(VELMORA_FONT_ENTRIES "")
foreach(name ${VELMORA_FONT_NAMES})
  list(APPEND VELMORA_FONTS ${VELMORA_RESOURCE_OUTPUT}/fonts/${name})
  list(APPEND VELMORA_FONT_ENTRIES "fonts/${name}=${VELMORA_RESOURCE_OUTPUT}/fonts/${name}")
endforeach()
add_custom_command(OUTPUT ${VELMORA_FONTS}
  COMMAND ${VELMORA_RESOURCE_PYTHON} ${VELMORA_RESOURCE_TOOLS}/fonts.py
    ${VELMORA_ROBOTO_DIR} ${VELMORA_NOTO_CJK_DIR} ${VELMORA_RESOURCE_OUTPUT}/fonts
  DEPENDS ${VELMORA_RESOURCE_TOOLS}/fonts.py
  COMMENT "Deriving the program's fonts" VERBATIM)
velmora_add_bundle(font ${VELMORA_FONT_ENTRIES})

# Tests and the bench compare the embedded fonts with these files.
set(VELMORA_FONT_OUTPUT ${VELMORA_RESOURCE_OUTPUT}/fonts CACHE INTERNAL "")
