# Runs olvane-foreign-host (a host that is not JUCE's) on one bundle in a fresh home holding the
# module preferences and the demo preset collection. With STARTS, starts it that many times with
# --list and fails unless every start reports the same parameter list. With OPTION, runs it once
# with that option (e.g. --exit-during-call).
foreach(var FOREIGN_HOST PREFS_WRITER HOME LIBRARY RESOURCE PRESETS FORMAT BUNDLE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

# scripts/test-threads.sh may have built only the targets it was given.
if(NOT EXISTS ${FOREIGN_HOST} OR NOT EXISTS ${BUNDLE} OR NOT EXISTS ${LIBRARY})
    # CMake 3.25 has no exit with a status of one's own: ctest reads the line instead.
    message("the host, the bundle or the test module is not built: test skipped")
    return()
endif()

# No display, for the preferences writer too: without one named, JUCE opens ":0", which a window
# test running beside may have started, and its closing would end this run. With KEEP_DISPLAY, the
# display the test runs on (tests/support/virtual-display.sh), for a host that opens the editor.
if(NOT KEEP_DISPLAY)
    set(ENV{DISPLAY} ":none")
endif()

execute_process(COMMAND ${PREFS_WRITER} --fresh-home ${HOME} prefs ${LIBRARY} ${RESOURCE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "writing the module preferences failed: ${result}")
endif()

# Five presets in three categories: the current category holds more than one program.
file(COPY ${PRESETS} DESTINATION ${HOME}/.config/VaskelAudio/ZTPlugin/Presets)

set(ENV{HOME} ${HOME})

# The module library the plug-in opens, for a host step that reaches into the test module.
set(ENV{OLVANE_FOREIGN_HOST_MODULE} ${LIBRARY})

unset(ENV{XDG_CONFIG_HOME})
unset(ENV{XDG_DATA_HOME})

set(command ${FOREIGN_HOST} ${FORMAT} ${BUNDLE})
if(FORMAT STREQUAL "lv2")
    list(APPEND command ${URI})
endif()

if(DEFINED OPTION)
    # A start before, so that this one finds the preset database and caches written and leaves
    # the plug-in's threads idle: what the option checks is not mixed with a first start's work.
    execute_process(COMMAND ${command} --list RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the ${FORMAT} host's first start failed: ${result}")
    endif()
    list(APPEND command ${OPTION})
endif()

if(NOT DEFINED STARTS)
    execute_process(COMMAND ${command} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the ${FORMAT} host run failed: ${result}")
    endif()

    # The LV2 state text larger than the bound was refused by the entry, before JUCE's wrapper
    # copied and decoded it.
    if(FORMAT STREQUAL "lv2" AND NOT DEFINED OPTION)
        file(GLOB logs ${HOME}/.config/VaskelAudio/ZTPlugin/Logs/*.txt)
        set(refused FALSE)
        foreach(log IN LISTS logs)
            file(STRINGS ${log} lines REGEX "LV2 state refused: its text of [0-9]+ bytes is longer")
            if(lines)
                set(refused TRUE)
            endif()
        endforeach()
        if(NOT refused)
            message(FATAL_ERROR "no log of ${HOME} says the LV2 entry refused the state text larger than the bound")
        endif()
    endif()
    return()
endif()

set(first "")
foreach(start RANGE 1 ${STARTS})
    execute_process(COMMAND ${command} --list RESULT_VARIABLE result OUTPUT_VARIABLE out)
    string(REGEX MATCH "parameter list: [^\n]*" list "${out}")
    if(NOT result EQUAL 0 OR list STREQUAL "")
        message(FATAL_ERROR "start ${start} failed (${result}):\n${out}")
    endif()
    if(start EQUAL 1)
        set(first "${list}")
        message("start 1: ${list}")
    elseif(NOT list STREQUAL first)
        message(FATAL_ERROR "start ${start} reports \"${list}\", start 1 \"${first}\"")
    endif()
endforeach()
message("${STARTS} starts: the same parameter list")
