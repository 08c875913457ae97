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

# Off by default until a whole cold run proves it. Measured on two cores (four compilers at a time,
# cache off, sanitizer build, batches of 32) on the unity files of src/framework and tests/framework,
# making the two headers included: 314 s wall and 612 s processor time with it against 359 s and
# 700 s without, the largest compiler at 1.6 GB instead of 1.3 GB. With batches of 8 it did not pay
# (loading the 300 MB header cost about what parsing saved), and before executables reusing a header
# were compiled as library code the test binaries could not use theirs.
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

    # The header is made as library code (-fPIC, as every library sharing it is compiled), and GCC
    # refuses it to a file compiled as executable code (-fPIE) and parses the headers again: an
    # executable reusing it is compiled as library code too, which links into any executable.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_compile_options(${target} PRIVATE -fPIC)
    endif()

    target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()
