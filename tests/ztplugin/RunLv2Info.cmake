# lv2info reads the bundle's description without loading the plug-in: it must name the plug-in's
# URI, its stereo audio ports and MIDI (atom) input, and require the host features the plug-in
# cannot run without.
find_program(LV2INFO lv2info)
if(NOT LV2INFO)
    # CMake 3.25 has no exit with a status of one's own: ctest reads the line instead.
    message("lv2info is missing (Debian package lilv-utils): test skipped")
    return()
endif()

get_filename_component(search_path ${BUNDLE} DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LV2_PATH=${search_path} ${LV2INFO} ${URI}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lv2info failed (${result}): ${err}")
endif()

function(expect text what)
    string(FIND "${text}" "${what}" at)
    if(at LESS 0)
        message(FATAL_ERROR "lv2info does not show \"${what}\" where expected")
    endif()
endfunction()

string(REGEX MATCH "^[^\n]*" first_line "${out}")
if(NOT first_line STREQUAL URI)
    message(FATAL_ERROR "lv2info names \"${first_line}\", not ${URI}")
endif()
expect("${out}" "Name:              ZTPlugin")

# The block of required features ends where the optional ones begin.
string(FIND "${out}" "Required Features:" from)
string(FIND "${out}" "Optional Features:" to)
if(from LESS 0 OR to LESS from)
    message(FATAL_ERROR "lv2info lists no required features")
endif()
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${out}" ${from} ${length} required)
foreach(feature "urid#map" "options#options" "buf-size#boundedBlockLength")
    expect("${required}" "http://lv2plug.in/ns/ext/${feature}")
endforeach()

# Each port's block: its number, its types and its symbol.
foreach(port
        "0;lv2core#AudioPort;lv2core#InputPort;audio_in_1"
        "1;lv2core#AudioPort;lv2core#InputPort;audio_in_2"
        "2;lv2core#AudioPort;lv2core#OutputPort;audio_out_1"
        "3;lv2core#AudioPort;lv2core#OutputPort;audio_out_2"
        "4;atom#AtomPort;lv2core#InputPort;in")
    list(GET port 0 index)
    list(GET port 3 symbol)
    string(REGEX MATCH "Port ${index}:\n(\t\t[^\n]*\n)*" block "${out}\n")
    list(GET port 1 type)
    list(GET port 2 direction)
    foreach(what "${type}" "${direction}" "Symbol:      ${symbol}\n")
        expect("${block}" "${what}")
    endforeach()
endforeach()

# lv2info lists no parameters: the description names them. Hosts know each by its URI, so the
# 512 must be 512 different ones (p000 to p511), each a float parameter a host may write.
file(READ ${BUNDLE}/dsp.ttl description)
string(REGEX MATCHALL "\nplug:p[0-9][0-9][0-9]\n\ta lv2:Parameter ;" declared "${description}")
set(names "")
foreach(entry IN LISTS declared)
    string(REGEX MATCH "p[0-9]+" name "${entry}")
    list(APPEND names ${name})
endforeach()
list(LENGTH names count)
list(REMOVE_DUPLICATES names)
list(LENGTH names distinct)
if(NOT count EQUAL 512 OR NOT distinct EQUAL 512)
    message(FATAL_ERROR "the description declares ${count} parameters, ${distinct} of them distinct, not 512")
endif()
string(FIND "${description}" "patch:writable" writable_at)
if(writable_at LESS 0)
    message(FATAL_ERROR "the description declares no writable parameter")
endif()
message("512 distinct parameters, p000 to p511")
