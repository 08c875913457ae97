# JUCE's popup menu with the drop-down state of ui/ZTPopupMenu, and the X11 dispatch of events read
# while waiting for a reply (cmake/juce-popup-menu.patch); and a Linux window that sleeps at rest: its
# vblank timer runs only while a repaint or a blit is pending or a vblank listener is attached
# (cmake/juce-quiet-windows.patch). The patched copy of juce_gui_basics is made by
# cmake/PatchedJuceModule.cmake; that copy's source is what juce_gui_basics compiles (once, in
# juce_all) and its folder comes before the packaged modules' folder in every include path, so every
# menu and window of the build is the changed one.

set(OLVANE_JUCE_PATCH "${CMAKE_SOURCE_DIR}/cmake/juce-popup-menu.patch")
set(OLVANE_JUCE_WINDOWS_PATCH "${CMAKE_SOURCE_DIR}/cmake/juce-quiet-windows.patch")
set(OLVANE_JUCE_PATCH_MADE_FOR "7.0.5")
set(OLVANE_PATCHED_JUCE_MODULES "${CMAKE_BINARY_DIR}/juce-patched")

set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${OLVANE_JUCE_PATCH}" "${OLVANE_JUCE_WINDOWS_PATCH}")

include("${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModule.cmake")

# The menu's files, the X11 event dispatch that its clicks depend on, and the window's vblank timer.
olvane_patch_juce_module(juce_gui_basics "${OLVANE_JUCE_PATCH};${OLVANE_JUCE_WINDOWS_PATCH}"
                         "${OLVANE_JUCE_PATCH_MADE_FOR}" "${OLVANE_PATCHED_JUCE_MODULES}"
                         "JUCE's popup menu and Linux windows"
                         menus/juce_PopupMenu.h menus/juce_PopupMenu.cpp native/x11/juce_linux_XWindowSystem.cpp
                         native/juce_linux_Windowing.cpp windows/juce_VBlankAttachement.cpp
                         desktop/juce_Desktop.cpp windows/juce_ComponentPeer.cpp windows/juce_TooltipWindow.cpp)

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
