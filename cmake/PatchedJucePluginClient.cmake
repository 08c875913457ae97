# JUCE's VST3 wrapper for a host whose UI thread runs JUCE's messages (cmake/juce-vst3-wrapper.patch):
# the release of an instance's references is handed to the message thread, and an instance made on
# another thread waits for the message thread within a bound and is refused when it is not had, so a
# host whose UI thread waits for the worker that makes or releases an instance never deadlocks. The packaged
# juce_audio_plugin_client module is copied into the build tree and patched there at configure time;
# the plug-in targets compile the copy's VST3 source (its includes are relative to it). The packaged
# module itself is never touched.

set(OLVANE_JUCE_VST3_PATCH "${CMAKE_SOURCE_DIR}/cmake/juce-vst3-wrapper.patch")
set(OLVANE_JUCE_VST3_PATCH_MADE_FOR "7.0.5")
set(OLVANE_PATCHED_JUCE_PLUGIN_CLIENT "${CMAKE_BINARY_DIR}/juce-patched-plugin-client")

set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${OLVANE_JUCE_VST3_PATCH}")

function(olvane_patch_juce_plugin_client)
    set(packaged "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(patched "${OLVANE_PATCHED_JUCE_PLUGIN_CLIENT}/juce_audio_plugin_client")
    set(wrapper VST3/juce_VST3_Wrapper.cpp)

    set(packaged_version "none")
    if(EXISTS "${packaged}/juce_audio_plugin_client.h")
        file(STRINGS "${packaged}/juce_audio_plugin_client.h" version_line REGEX "^[ \t]*version:")
        string(REGEX REPLACE "^[ \t]*version:[ \t]*([^ \t\r]*).*$" "\\1" packaged_version "${version_line}")
    endif()

    if(NOT packaged_version STREQUAL OLVANE_JUCE_VST3_PATCH_MADE_FOR)
        message(FATAL_ERROR
            "The packaged JUCE module juce_audio_plugin_client (${packaged}) is version ${packaged_version}; "
            "the project's patch of its VST3 wrapper (${OLVANE_JUCE_VST3_PATCH}) was made for "
            "${OLVANE_JUCE_VST3_PATCH_MADE_FOR}. Install JUCE ${OLVANE_JUCE_VST3_PATCH_MADE_FOR} "
            "(scripts/install-deps.sh) or make the patch again for this version.")
    endif()

    # Done already for this patch and this packaged wrapper: leave the copy's file times alone, so a
    # configure run compiles nothing again.
    file(SHA256 "${OLVANE_JUCE_VST3_PATCH}" wanted)
    file(SHA256 "${packaged}/${wrapper}" hash)
    string(APPEND wanted " ${hash}")

    set(stamp "${OLVANE_PATCHED_JUCE_PLUGIN_CLIENT}/juce_audio_plugin_client.patched")
    set(done "")
    if(EXISTS "${stamp}" AND EXISTS "${patched}/juce_audio_plugin_client_VST3.cpp")
        file(READ "${stamp}" done)
    endif()

    if(done STREQUAL wanted)
        return()
    endif()

    find_program(OLVANE_PATCH_PROGRAM patch)
    if(NOT OLVANE_PATCH_PROGRAM)
        message(FATAL_ERROR "Patching JUCE's VST3 wrapper needs the program patch: run scripts/install-deps.sh.")
    endif()

    set(work "${OLVANE_PATCHED_JUCE_PLUGIN_CLIENT}/work")
    file(REMOVE_RECURSE "${OLVANE_PATCHED_JUCE_PLUGIN_CLIENT}")
    file(COPY "${packaged}" DESTINATION "${work}")

    # JUCE's files end their lines with CR LF; the patch is kept as plain text.
    file(READ "${work}/juce_audio_plugin_client/${wrapper}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${work}/juce_audio_plugin_client/${wrapper}" "${text}")

    execute_process(
        COMMAND "${OLVANE_PATCH_PROGRAM}" -p1 --batch --forward --silent --no-backup-if-mismatch
                -r - -i "${OLVANE_JUCE_VST3_PATCH}"
        WORKING_DIRECTORY "${work}/juce_audio_plugin_client"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        file(REMOVE_RECURSE "${OLVANE_PATCHED_JUCE_PLUGIN_CLIENT}")
        message(FATAL_ERROR
            "The project's patch of JUCE's VST3 wrapper (${OLVANE_JUCE_VST3_PATCH}) does not apply to the "
            "packaged juce_audio_plugin_client ${packaged_version} (${packaged}):\n${output}")
    endif()

    file(RENAME "${work}/juce_audio_plugin_client" "${patched}")
    file(REMOVE_RECURSE "${work}")
    file(WRITE "${stamp}" "${wanted}")
endfunction()

olvane_patch_juce_plugin_client()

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
