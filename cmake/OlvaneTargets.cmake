# Helpers for our own targets: one static library per src/ folder, one test binary per folder.

# Unity builds. Nearly every file of ours includes JUCE's GUI headers, and parsing them is most of
# what compiling one file costs, so each target made here compiles its files in batches, one
# translation unit per batch, and parses those headers once per batch instead of once per file.
# The files of a batch share one namespace scope: file-local helpers (anonymous namespace or static)
# need names no other file of the target uses, and a file-local macro is #undef'd at the end of its
# file. A file that cannot be combined with others says so in its folder's CMakeLists.txt:
#   set_source_files_properties(Odd.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Libraries made with add_library elsewhere (tools, test support) call olvane_apply_unity_build
# themselves. -DOLVANE_UNITY_BUILD=OFF builds every file on its own (to find which file of a batch
# a message is about, or to see whether a file still compiles alone).
# Batches of 32 files cost a third less processor time than batches of 8 in a sanitizer build (the
# headers are parsed less than half as often) and still give a two-core machine several batches to build
# side by side; the biggest batch's compiler stays under 1.5 GB.
option(OLVANE_UNITY_BUILD "Compile the files of each library and test binary of ours in batches" ON)
set(OLVANE_UNITY_BUILD_BATCH_SIZE 32 CACHE STRING "How many files one unity batch holds")

function(olvane_apply_unity_build target)
    if(OLVANE_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${OLVANE_UNITY_BUILD_BATCH_SIZE})
    endif()
endfunction()

function(olvane_apply_flags target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers
        ${OLVANE_ASAN_FLAGS} ${OLVANE_UBSAN_FLAGS})
    # Targets reusing a precompiled header say when their flags no longer let them.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
endfunction()

# olvane_add_library(<name> SOURCES ... [DEPENDS ...])
# Creates the static library olvane_<name> with src/ on its include path.
function(olvane_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(olvane_${name} STATIC ${ARG_SOURCES})
    target_include_directories(olvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(olvane_${name} PUBLIC juce_all ${ARG_DEPENDS})
    olvane_apply_flags(olvane_${name})
    olvane_apply_unity_build(olvane_${name})
    olvane_use_precompiled_headers(olvane_${name})
endfunction()

# The command a test with real windows runs through: it puts the test on the display ctest hands it
# (the "displays" resource that scripts/test.sh lists for ctest) or, without one,
# on a new virtual display of the test's own. Tests made with add_test put it before their command
# and ask for the resource themselves:
#   add_test(NAME ... COMMAND ${OLVANE_DISPLAY_RUNNER} <command...>)
#   set_tests_properties(... PROPERTIES LABELS gui RESOURCE_GROUPS displays:1)
set(OLVANE_DISPLAY_RUNNER bash ${PROJECT_SOURCE_DIR}/tests/support/virtual-display.sh run)

# olvane_add_test(<name> SOURCES ... [DEPENDS ...] [LABELS ...])
# Creates the GoogleTest binary <name>_tests; every test it holds is registered with ctest.
function(olvane_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
    add_executable(${name}_tests ${ARG_SOURCES})
    target_link_libraries(${name}_tests PRIVATE olvane_test_support ${ARG_DEPENDS})
    # ctest starts the binary once per test. Linked position-dependent, it has none of the
    # million relative relocations the loader would otherwise apply at every start: a third of
    # the time of a sanitizer build's empty run.
    target_link_options(${name}_tests PRIVATE -no-pie)
    olvane_apply_flags(${name}_tests)
    olvane_apply_unity_build(${name}_tests)
    olvane_use_precompiled_headers(${name}_tests TESTS)
    # Real windows of test processes sharing a display would take the keyboard focus from each
    # other: a test that opens windows runs on a display of its own (see OLVANE_DISPLAY_RUNNER),
    # and each runs in a process of its own, so that a retry of a test that missed a click or a
    # key repeats that test only.
    if("gui" IN_LIST ARG_LABELS)
        # CMake puts a target's CROSSCOMPILING_EMULATOR before each of its test commands.
        set_property(TARGET ${name}_tests PROPERTY CROSSCOMPILING_EMULATOR ${OLVANE_DISPLAY_RUNNER})
        gtest_discover_tests(${name}_tests
            DISCOVERY_MODE PRE_TEST
            TEST_PREFIX "${name}."
            PROPERTIES TIMEOUT 300 RESOURCE_GROUPS displays:1)
    else()
        olvane_discover_test_suites(${name}_tests "${name}.")
    endif()
    # Handed over in PROPERTIES, a list of labels is flattened and all but the first are lost:
    # they are set once discovery has named the tests (ctest reads the include files in order).
    if(ARG_LABELS)
        set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_labels.cmake")
        file(WRITE "${labels_file}"
            "if(${name}_tests_TESTS)\n  set_tests_properties(\${${name}_tests_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
    endif()
endfunction()

# olvane_discover_test_suites(<target> <prefix>)
# Registers the GoogleTest binary <target> with ctest as one entry per test suite, named
# <prefix><Suite>; the tests are listed when ctest starts, as gtest_discover_tests does in PRE_TEST
# mode, and the list of entries is left in <target>_TESTS. A test that needs a process of its own
# (it changes something process-wide that its suite's other tests would see, or a label must pick
# it alone) is named in the target's OLVANE_OWN_PROCESS_TESTS property, "Suite.Test" or with the
# prefix, and gets an entry <prefix><Suite>.<Test> of its own:
#   set_property(TARGET store_tests APPEND PROPERTY OLVANE_OWN_PROCESS_TESTS Suite.Test)
set(OLVANE_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GTestSuites.cmake)
set(OLVANE_TEST_SUITE_TIMEOUT 600 CACHE STRING "Seconds one ctest entry (a test suite) may take")

function(olvane_discover_test_suites target prefix)
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
    set(executable "$<TARGET_FILE:${target}>")
    set(own_process "$<TARGET_PROPERTY:${target},OLVANE_OWN_PROCESS_TESTS>")
    string(CONCAT content
        "if(EXISTS \"${executable}\")\n"
        "  if(NOT EXISTS \"${base}_tests.cmake\" OR\n"
        "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"${executable}\" OR\n"
        "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
        "    include(\"${OLVANE_GTEST_SUITES_SCRIPT}\")\n"
        "    olvane_gtest_suites_impl(\n"
        "      EXECUTABLE [==[${executable}]==]\n"
        "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
        "      PREFIX [==[${prefix}]==]\n"
        "      TEST_LIST [==[${target}_TESTS]==]\n"
        "      CTEST_FILE [==[${base}_tests.cmake]==]\n"
        "      TIMEOUT [==[${OLVANE_TEST_SUITE_TIMEOUT}]==]\n"
        "      OWN_PROCESS_TESTS [==[${own_process}]==])\n"
        "  endif()\n"
        "  include(\"${base}_tests.cmake\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# olvane_label_thread_tests(<target> <test>...)
# Tests in which two threads really overlap, named "<prefix><Suite>.<Test>": each gets a ctest entry
# of its own (its suite's entry leaves it out) and the label "threads", set once discovery has named
# them, so that scripts/test-threads.sh runs them alone under ThreadSanitizer from the same binary.
function(olvane_label_thread_tests target)
    set_property(TARGET ${target} APPEND PROPERTY OLVANE_OWN_PROCESS_TESTS ${ARGN})
    list(JOIN ARGN "\" \"" names)
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_thread_labels.cmake")
    file(WRITE "${labels_file}"
        "if(${target}_TESTS)\n  set_tests_properties(\"${names}\" PROPERTIES LABELS threads)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
