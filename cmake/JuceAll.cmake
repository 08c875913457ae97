# JUCE is compiled once, into one static library that every target of ours links. The module
# targets are linked PRIVATE so their sources are built here only; their include folders and
# definitions are handed on to whoever links juce_all.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OLVANE_CODECS REQUIRED IMPORTED_TARGET flac ogg vorbis vorbisenc vorbisfile)

add_library(juce_all STATIC)

target_link_libraries(juce_all
    PRIVATE
        juce::juce_core
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_opengl
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PkgConfig::OLVANE_CODECS)

# JUCE's recommended configuration flags are left out on purpose: they add "-g -O0" to Debug
# builds after ours and would undo the line-table setting of the top CMakeLists; CMake's own
# Release flags already optimise at -O3.

target_compile_definitions(juce_all
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_REPORT_APP_USAGE=0
        # Hosting of both Linux formats, for tools/plugin-host. Public, because the plug-in's VST3
        # wrapper must know that the SDK's sources are already compiled in here.
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
    INTERFACE
        $<TARGET_PROPERTY:juce_all,COMPILE_DEFINITIONS>)

target_include_directories(juce_all
    INTERFACE
        $<TARGET_PROPERTY:juce_all,INCLUDE_DIRECTORIES>)

target_compile_options(juce_all PRIVATE ${OLVANE_ASAN_FLAGS} -w)

set_target_properties(juce_all PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
