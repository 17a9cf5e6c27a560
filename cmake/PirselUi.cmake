# The start page's files as the program embeds them. The page opens the live
# panel address before the shell has answered, so the build writes the live
# panel host into index.html and baslangic.js (the @PIRSEL_PANEL_HOST@
# placeholder) and copies the emblem and the fonts beside them. Whatever
# embeds the assets reads these files from PIRSEL_UI_DIR; the sources in ui/
# are never embedded as they are. The font licence stays in ui/ and is not
# an asset.

set(PIRSEL_UI_SOURCE_DIR "${PROJECT_SOURCE_DIR}/ui")
set(PIRSEL_UI_DIR "${CMAKE_BINARY_DIR}/ui")
set(PIRSEL_UI_ASSETS index.html baslangic.js amblem.svg manrope-latin.woff2 manrope-latin-ext.woff2)

if(NOT PIRSEL_PANEL_HOST MATCHES "^[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "PIRSEL_PANEL_HOST must be a plain host name (letters, digits, dots and hyphens).")
endif()

foreach(pirsel_ui_name IN LISTS PIRSEL_UI_ASSETS)
  set(pirsel_ui_source "${PIRSEL_UI_SOURCE_DIR}/${pirsel_ui_name}")
  if(NOT EXISTS "${pirsel_ui_source}")
    message(FATAL_ERROR "Start page file ${pirsel_ui_source} is missing.")
  elseif(pirsel_ui_name MATCHES "\\.(html|js)$")
    configure_file("${pirsel_ui_source}" "${PIRSEL_UI_DIR}/${pirsel_ui_name}" @ONLY)
  else()
    configure_file("${pirsel_ui_source}" "${PIRSEL_UI_DIR}/${pirsel_ui_name}" COPYONLY)
  endif()
endforeach()
