# JUCE's VST3 wrapper for a host whose UI thread runs JUCE's messages (cmake/juce-vst3-wrapper.patch):
# the release of an instance's references is handed to the message thread, and an instance made on
# another thread waits for the message thread within a bound and is refused when it is not had, so
# a host whose UI thread waits for the worker that makes or releases an instance never deadlocks.
# The patched copy of juce_audio_plugin_client is made by cmake/PatchedJuceModule.cmake; the
# plug-in targets compile the copy's VST3 source (its includes are relative to it).

set(OLVANE_JUCE_VST3_PATCH "${CMAKE_SOURCE_DIR}/cmake/juce-vst3-wrapper.patch")
set(OLVANE_JUCE_VST3_PATCH_MADE_FOR "7.0.5")
set(OLVANE_PATCHED_JUCE_PLUGIN_CLIENT "${CMAKE_BINARY_DIR}/juce-patched-plugin-client")

set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${OLVANE_JUCE_VST3_PATCH}")

include("${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModule.cmake")

olvane_patch_juce_module(juce_audio_plugin_client "${OLVANE_JUCE_VST3_PATCH}" "${OLVANE_JUCE_VST3_PATCH_MADE_FOR}"
                         "${OLVANE_PATCHED_JUCE_PLUGIN_CLIENT}" "JUCE's VST3 wrapper" VST3/juce_VST3_Wrapper.cpp)

# Every format's wrapper target lists the module's sources; its VST3 source becomes the copy's.
set(olvane_packaged_vst3_source "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
set(olvane_patched_vst3_source "${OLVANE_PATCHED_JUCE_PLUGIN_CLIENT}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
foreach(format Standalone VST3 LV2 VST AU AUv3 AAX Unity ARA)
    if(NOT TARGET juce_audio_plugin_client_${format})
        continue()
    endif()
    foreach(property INTERFACE_SOURCES INTERFACE_JUCE_MODULE_SOURCES)
        get_target_property(sources juce_audio_plugin_client_${format} ${property})
        if(NOT sources)
            continue()
        endif()
        list(TRANSFORM sources REPLACE "^${olvane_packaged_vst3_source}$" "${olvane_patched_vst3_source}")
        set_target_properties(juce_audio_plugin_client_${format} PROPERTIES ${property} "${sources}")
    endforeach()
endforeach()

unset(olvane_packaged_vst3_source)
unset(olvane_patched_vst3_source)
