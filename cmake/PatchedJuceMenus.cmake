# JUCE's popup menu with the drop-down state of ui/ZTPopupMenu, and the X11 dispatch of events read
# while waiting for a reply (cmake/juce-popup-menu.patch; the plug-in client module has a patch of its
# own, cmake/PatchedJucePluginClient.cmake). The packaged juce_gui_basics module is copied into the build tree and patched
# there at configure time; that copy's source is what juce_gui_basics compiles (once, in juce_all)
# and its folder comes before the packaged modules' folder in every include path, so every menu of
# the build is the changed one. The packaged module itself is never touched.

set(OLVANE_JUCE_PATCH "${CMAKE_SOURCE_DIR}/cmake/juce-popup-menu.patch")
set(OLVANE_JUCE_PATCH_MADE_FOR "7.0.5")
set(OLVANE_PATCHED_JUCE_MODULES "${CMAKE_BINARY_DIR}/juce-patched")

set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${OLVANE_JUCE_PATCH}")

function(olvane_patch_juce_gui_basics)
    set(packaged "${JUCE_MODULES_DIR}/juce_gui_basics")
    set(patched "${OLVANE_PATCHED_JUCE_MODULES}/juce_gui_basics")
    # The menu's files, and the X11 event dispatch that its clicks depend on.
    set(menus menus/juce_PopupMenu.h menus/juce_PopupMenu.cpp native/x11/juce_linux_XWindowSystem.cpp)

    set(packaged_version "none")
    if(EXISTS "${packaged}/juce_gui_basics.h")
        file(STRINGS "${packaged}/juce_gui_basics.h" version_line REGEX "^[ \t]*version:")
        string(REGEX REPLACE "^[ \t]*version:[ \t]*([^ \t\r]*).*$" "\\1" packaged_version "${version_line}")
    endif()

    if(NOT packaged_version STREQUAL OLVANE_JUCE_PATCH_MADE_FOR)
        message(FATAL_ERROR
            "The packaged JUCE module juce_gui_basics (${packaged}) is version ${packaged_version}; "
            "the project's patch of its popup menu (${OLVANE_JUCE_PATCH}) was made for "
            "${OLVANE_JUCE_PATCH_MADE_FOR}. Install JUCE ${OLVANE_JUCE_PATCH_MADE_FOR} "
            "(scripts/install-deps.sh) or make the patch again for this version.")
    endif()

    # Done already for this patch and these packaged files: leave the copy's file times alone, so
    # a configure run compiles nothing again.
    file(SHA256 "${OLVANE_JUCE_PATCH}" wanted)
    foreach(file IN LISTS menus)
        file(SHA256 "${packaged}/${file}" hash)
        string(APPEND wanted " ${hash}")
    endforeach()

    set(stamp "${OLVANE_PATCHED_JUCE_MODULES}/juce_gui_basics.patched")
    set(done "")
    if(EXISTS "${stamp}" AND EXISTS "${patched}/juce_gui_basics.cpp")
        file(READ "${stamp}" done)
    endif()

    if(done STREQUAL wanted)
        return()
    endif()

    find_program(OLVANE_PATCH_PROGRAM patch)
    if(NOT OLVANE_PATCH_PROGRAM)
        message(FATAL_ERROR "Patching JUCE's popup menu needs the program patch: run scripts/install-deps.sh.")
    endif()

    set(work "${OLVANE_PATCHED_JUCE_MODULES}/work")
    file(REMOVE_RECURSE "${OLVANE_PATCHED_JUCE_MODULES}")
    file(COPY "${packaged}" DESTINATION "${work}")

    # JUCE's files end their lines with CR LF; the patch is kept as plain text.
    foreach(file IN LISTS menus)
        file(READ "${work}/juce_gui_basics/${file}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${work}/juce_gui_basics/${file}" "${text}")
    endforeach()

    execute_process(
        COMMAND "${OLVANE_PATCH_PROGRAM}" -p1 --batch --forward --silent --no-backup-if-mismatch
                -r - -i "${OLVANE_JUCE_PATCH}"
        WORKING_DIRECTORY "${work}/juce_gui_basics"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        file(REMOVE_RECURSE "${OLVANE_PATCHED_JUCE_MODULES}")
        message(FATAL_ERROR
            "The project's patch of JUCE's popup menu (${OLVANE_JUCE_PATCH}) does not apply to the "
            "packaged juce_gui_basics ${packaged_version} (${packaged}):\n${output}")
    endif()

    file(RENAME "${work}/juce_gui_basics" "${patched}")
    file(REMOVE_RECURSE "${work}")
    file(WRITE "${stamp}" "${wanted}")
endfunction()

olvane_patch_juce_gui_basics()

# juce_gui_basics compiles the patched copy's source instead of the packaged one.
set(olvane_packaged_gui_basics "${JUCE_MODULES_DIR}/juce_gui_basics/")
foreach(property INTERFACE_SOURCES INTERFACE_JUCE_MODULE_SOURCES)
    get_target_property(sources juce_gui_basics ${property})
    set(replaced "")
    foreach(source IN LISTS sources)
        string(REPLACE "${olvane_packaged_gui_basics}" "${OLVANE_PATCHED_JUCE_MODULES}/juce_gui_basics/" source "${source}")
        list(APPEND replaced "${source}")
    endforeach()
    set_target_properties(juce_gui_basics PROPERTIES ${property} "${replaced}")
endforeach()
set_target_properties(juce_gui_basics PROPERTIES INTERFACE_JUCE_MODULE_PATH "${OLVANE_PATCHED_JUCE_MODULES}")

# Wherever a target of JUCE's hands on the packaged modules' folder, the patched copy's folder goes
# just before it, so <juce_gui_basics/...> is always the copy.
get_property(olvane_juce_targets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
foreach(target IN LISTS olvane_juce_targets)
    get_target_property(folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT folders)
        continue()
    endif()
    list(FIND folders "${JUCE_MODULES_DIR}" at)
    if(at GREATER_EQUAL 0)
        list(INSERT folders ${at} "${OLVANE_PATCHED_JUCE_MODULES}")
        set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${folders}")
    endif()
endforeach()

unset(olvane_packaged_gui_basics)
unset(olvane_juce_targets)
