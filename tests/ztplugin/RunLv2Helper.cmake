# Runs JUCE's LV2 helper on a copy of the plug-in library, with HOME at an empty folder: the
# description must be written and the home stay empty (no preferences, log or preset folder).
set(bundle ${WORK}/ZTPlugin.lv2)
set(home ${WORK}/home)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${bundle} ${home})
file(COPY ${PLUGIN} DESTINATION ${bundle})
get_filename_component(library ${PLUGIN} NAME)

execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} --unset=XDG_CONFIG_HOME --unset=XDG_DATA_HOME
                        ${HELPER} ${bundle}/${library}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "juce_lv2_helper failed: ${result}")
endif()

foreach(description manifest.ttl dsp.ttl)
    if(NOT EXISTS ${bundle}/${description})
        message(FATAL_ERROR "the helper wrote no ${description}")
    endif()
endforeach()

file(GLOB_RECURSE left LIST_DIRECTORIES true ${home}/*)
if(left)
    message(FATAL_ERROR "the helper's run left files in the home: ${left}")
endif()
