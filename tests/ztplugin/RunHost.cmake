# Writes the module preferences into a fresh home, then lets olvane-plugin-host check one bundle
# there (with the editor when SCREENSHOT is set; the state round trip instead when STATE is set).
foreach(var HOST HOME LIBRARY RESOURCE FORMAT BUNDLE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${HOST} --fresh-home ${HOME} prefs ${LIBRARY} ${RESOURCE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "writing the module preferences failed: ${result}")
endif()

set(check ${HOST} --home ${HOME} check ${FORMAT} ${BUNDLE})
if(DEFINED STATE)
    set(check ${HOST} --home ${HOME} state ${FORMAT} ${BUNDLE})
elseif(DEFINED SCREENSHOT)
    get_filename_component(folder ${SCREENSHOT} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    list(APPEND check --editor ${SCREENSHOT})
endif()

execute_process(COMMAND ${check} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${FORMAT} check failed: ${result}")
endif()
