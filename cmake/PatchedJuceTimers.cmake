# An idle program is not woken: JUCE's timer thread sleeps until the first timer is due instead of at
# most 100 ms (cmake/juce-quiet-timers.patch), so nothing refreshes the approximate millisecond
# counter any more and it reads the clock (cmake/juce-quiet-clock.patch). A thread that outlasts its
# stop's time-out is waited for, never killed (cmake/juce-thread-stop.patch). None changes a header:
# juce_events and juce_core are copied to folders of their own, off every include path, and only
# their module sources are compiled from the copies.

set(OLVANE_JUCE_TIMERS_PATCH "${CMAKE_SOURCE_DIR}/cmake/juce-quiet-timers.patch")
set(OLVANE_JUCE_CLOCK_PATCH "${CMAKE_SOURCE_DIR}/cmake/juce-quiet-clock.patch")
set(OLVANE_JUCE_THREAD_STOP_PATCH "${CMAKE_SOURCE_DIR}/cmake/juce-thread-stop.patch")
set(OLVANE_JUCE_QUIET_MADE_FOR "7.0.5")
set(OLVANE_PATCHED_JUCE_SOURCES "${CMAKE_BINARY_DIR}/juce-patched-sources")

set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${OLVANE_JUCE_TIMERS_PATCH}" "${OLVANE_JUCE_CLOCK_PATCH}"
             "${OLVANE_JUCE_THREAD_STOP_PATCH}")

include("${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModule.cmake")

olvane_patch_juce_module(juce_events "${OLVANE_JUCE_TIMERS_PATCH}" "${OLVANE_JUCE_QUIET_MADE_FOR}"
                         "${OLVANE_PATCHED_JUCE_SOURCES}/events" "JUCE's timer thread and message loop"
                         timers/juce_Timer.cpp native/juce_linux_Messaging.cpp)
olvane_patch_juce_module(juce_core "${OLVANE_JUCE_CLOCK_PATCH};${OLVANE_JUCE_THREAD_STOP_PATCH}"
                         "${OLVANE_JUCE_QUIET_MADE_FOR}" "${OLVANE_PATCHED_JUCE_SOURCES}/core"
                         "JUCE's approximate clock and thread stop" time/juce_Time.cpp threads/juce_Thread.cpp)

# Each module compiles its copy's module sources; its headers stay the packaged ones.
foreach(olvane_module events core)
    set(olvane_packaged "${JUCE_MODULES_DIR}/juce_${olvane_module}/")
    set(olvane_patched "${OLVANE_PATCHED_JUCE_SOURCES}/${olvane_module}/juce_${olvane_module}/")
    foreach(property INTERFACE_SOURCES INTERFACE_JUCE_MODULE_SOURCES)
        get_target_property(sources juce_${olvane_module} ${property})
        list(TRANSFORM sources REPLACE "^${olvane_packaged}" "${olvane_patched}")
        set_target_properties(juce_${olvane_module} PROPERTIES ${property} "${sources}")
    endforeach()
endforeach()

unset(olvane_module)
unset(olvane_packaged)
unset(olvane_patched)
