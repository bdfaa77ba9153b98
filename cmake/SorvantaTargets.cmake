# Build pieces shared by the plug-in, the tests and the benchmarks.

find_package(PkgConfig REQUIRED)
# Debian's JUCE tree strips the bundled codecs and image libraries: use the system ones.
pkg_check_modules(SORVANTA_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
  zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
if(NOT APPLE)
  pkg_check_modules(SORVANTA_FFTW REQUIRED IMPORTED_TARGET fftw3f)
endif()

set(SORVANTA_LV2_URI "urn:kestrano:sorvanta")

# The maker's website, which serves the update manifest, the release notes and the user guide over
# HTTPS. Left empty, the plug-in opens no web pages and never checks for updates.
set(SORVANTA_WEBSITE_HOST "" CACHE STRING "Host name (optionally :port) of the maker's website; empty for none")
if(NOT SORVANTA_WEBSITE_HOST MATCHES "^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?)?$")
  message(FATAL_ERROR "SORVANTA_WEBSITE_HOST must be a bare host name, optionally with :port, not '${SORVANTA_WEBSITE_HOST}'")
endif()

set(SORVANTA_WARNINGS -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
if(SORVANTA_WARNINGS_AS_ERRORS)
  list(APPEND SORVANTA_WARNINGS -Werror)
endif()

# Settings every compilation of the JUCE modules in this project shares.
function(sorvanta_configure_juce target)
  target_compile_definitions(${target} PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
  target_link_libraries(${target} PUBLIC PkgConfig::SORVANTA_SYSTEM_LIBS)
  if(NOT APPLE)
    target_compile_definitions(${target} PUBLIC JUCE_DSP_USE_STATIC_FFTW=1)
    # fftw3f_threads: the planner lock, as the engine plans its own transforms beside the framework's.
    target_link_libraries(${target} PUBLIC fftw3f_threads PkgConfig::SORVANTA_FFTW)
  endif()
endfunction()

# Warnings are for the project's own code; the framework's sources keep their own settings.
function(sorvanta_warn_on_own_sources sources)
  set_source_files_properties(${sources} TARGET_DIRECTORY ${PROJECT_NAME}
    PROPERTIES COMPILE_OPTIONS "${SORVANTA_WARNINGS}")
endfunction()

function(sorvanta_product_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/source/*.cpp" "${PROJECT_SOURCE_DIR}/source/*.h")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(sorvanta_add_plugin)
  set(formats VST3 LV2 Standalone)
  if(APPLE)
    list(APPEND formats AU)
  endif()

  juce_add_plugin(Sorvanta
    PRODUCT_NAME "Sorvanta"
    COMPANY_NAME "Kestrano Audio"
    BUNDLE_ID "com.kestrano.sorvanta"
    PLUGIN_MANUFACTURER_CODE Kstr
    PLUGIN_CODE Sorv
    DESCRIPTION "MASTERING EQUALIZER"
    FORMATS ${formats}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    AU_EXPORT_PREFIX SorvantaAU
    AU_MAIN_TYPE kAudioUnitType_Effect
    VST3_CATEGORIES Fx EQ
    LV2URI "${SORVANTA_LV2_URI}")

  sorvanta_product_sources(sources)
  target_sources(Sorvanta PRIVATE ${sources})
  target_include_directories(Sorvanta PUBLIC "${PROJECT_SOURCE_DIR}/source")
  target_compile_definitions(Sorvanta PUBLIC
    JucePlugin_LV2URI="${SORVANTA_LV2_URI}")
  sorvanta_configure_juce(Sorvanta)
  if(TARGET SorvantaResources)
    target_link_libraries(Sorvanta PRIVATE SorvantaResources)
  endif()
  target_link_libraries(Sorvanta
    PRIVATE
      juce::juce_audio_utils
      juce::juce_dsp
      juce::juce_gui_extra
    PUBLIC
      juce::juce_recommended_config_flags)
  sorvanta_warn_on_own_sources("${sources}")
  # Only this file sees the host, so changing it rebuilds one file.
  set_source_files_properties("${PROJECT_SOURCE_DIR}/source/editor/SorvantaWebsite.cpp"
    TARGET_DIRECTORY Sorvanta
    PROPERTIES COMPILE_DEFINITIONS "SORVANTA_WEBSITE_HOST=\"${SORVANTA_WEBSITE_HOST}\"")
endfunction()

# Code that links the plug-in's shared code sees the framework exactly as that code was compiled.
function(sorvanta_use_shared_code target)
  target_link_libraries(${target} PRIVATE Sorvanta)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Sorvanta,COMPILE_DEFINITIONS>)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Sorvanta,INCLUDE_DIRECTORIES>)
endfunction()
