# Precompiled headers. Nearly every file of ours includes JUCE's GUI modules, and parsing them is
# most of what compiling one of our files costs (about three quarters of its time in a sanitizer
# build), so they are parsed once per build: each precompiled header is made by a small target of
# its own, and every target made by olvane_add_library or olvane_add_test reuses it. The reuse is
# sound only while the flags match, which olvane_apply_flags sees to; -Winvalid-pch says when a
# target's flags drift apart and the compiler falls back to parsing the headers itself.

set(OLVANE_PCH_HEADERS
    <juce_gui_basics/juce_gui_basics.h>
    <algorithm> <array> <atomic> <functional> <map> <memory> <mutex> <optional> <string>
    <thread> <vector>)

# Off: it does not pay. Measured by CPU time (user+sys of the whole ninja run, cache off) on the
# same 38 build steps (platform, services, store, views, the widgets and the store stand-in with
# their tests), 580 s without and 664 s with it (making the two headers included), with twice the
# system time: loading the 300 MB header costs about what parsing saves. The test binaries also
# cannot use the tests' header as it is made: it is compiled as position-independent library code
# (-fPIC), the executables as -fPIE, and GCC refuses it (-Winvalid-pch says so) and parses again.
option(OLVANE_PRECOMPILED_HEADERS "Parse the headers every file includes once per build" OFF)

# olvane_precompiled_header_target(<name> <links...>)
# The target that makes one precompiled header, compiled with the flags of the targets that reuse
# it and linking what they link, so the header sees the same include folders and definitions.
function(olvane_precompiled_header_target name)
    set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// The precompiled header's own target compiles nothing else.\n")
    endif()
    add_library(${name} OBJECT ${source})
    target_link_libraries(${name} PRIVATE ${ARGN})
    olvane_apply_flags(${name})
    target_precompile_headers(${name} PRIVATE ${OLVANE_PCH_HEADERS} ${OLVANE_PCH_EXTRA_HEADERS})
endfunction()

# olvane_use_precompiled_headers(<target> [TESTS])
# Lets a target reuse the precompiled header of the libraries, or with TESTS that of the test
# binaries (the same headers and GoogleTest's). olvane_add_library and olvane_add_test call it;
# other targets whose files include JUCE may call it too.
function(olvane_use_precompiled_headers target)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
    if(NOT OLVANE_PRECOMPILED_HEADERS)
        return()
    endif()

    if(ARG_TESTS)
        set(pch olvane_test_pch)
        if(NOT TARGET olvane_test_pch)
            set(OLVANE_PCH_EXTRA_HEADERS <gtest/gtest.h>)
            olvane_precompiled_header_target(olvane_test_pch juce_all GTest::gtest)
        endif()
    else()
        set(pch olvane_pch)
        if(NOT TARGET olvane_pch)
            olvane_precompiled_header_target(olvane_pch juce_all)
        endif()
    endif()

    target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()
