# Compiled-in resources: the Manrope typeface (Debian's fonts-manrope, OFL, see
# resources/Manrope-OFL.txt) and the project's own logo. The font files are taken from the system at
# build time rather than kept in the repository.

set(SORVANTA_FONT_DIR "/usr/share/fonts/truetype/manrope" CACHE PATH "Folder holding Manrope's TrueType files")

set(sorvanta_font_files)
foreach(weight Regular Medium Light)
  set(source_font "${SORVANTA_FONT_DIR}/Manrope-${weight}.ttf")
  if(NOT EXISTS "${source_font}")
    message(FATAL_ERROR "${source_font} not found: run scripts/setup.sh (package fonts-manrope)")
  endif()
  set(copied_font "${CMAKE_BINARY_DIR}/resources/fonts/Manrope-${weight}.ttf")
  configure_file("${source_font}" "${copied_font}" COPYONLY)
  list(APPEND sorvanta_font_files "${copied_font}")
endforeach()

juce_add_binary_data(SorvantaFontData
  HEADER_NAME KestranoFontData.h
  NAMESPACE KestranoFontData
  SOURCES ${sorvanta_font_files})

juce_add_binary_data(SorvantaLogoData
  HEADER_NAME KestranoLogoData.h
  NAMESPACE KestranoLogoData
  SOURCES "${PROJECT_SOURCE_DIR}/resources/logo.png")

# One name for everything compiled in; the plug-in's shared code links it when it exists.
add_library(SorvantaResources INTERFACE)
target_link_libraries(SorvantaResources INTERFACE SorvantaFontData SorvantaLogoData)
