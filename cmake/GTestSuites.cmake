# Runs at test time (ctest includes it through the file olvane_discover_test_suites writes): lists
# the tests of one GoogleTest binary and registers one ctest entry per test suite, which runs every
# test of that suite in one process. Tests named in OWN_PROCESS_TESTS get an entry of their own,
# named like the test, and are left out of their suite's run. A suite's entry passes when its tests
# pass or skip; an entry of one test that skips is reported as skipped.
#
# Starting a sanitizer build of a test binary costs most of a second (the leak scan at exit, the
# registration of globals, JUCE's set-up), more than most tests take: one process per suite saves
# that for all but one test of each suite. A failing test is still named in the entry's output
# ("[  FAILED  ] Suite.Test"), and `<binary> --gtest_filter=Suite.Test` runs it alone.

# ctest includes this file with no policies set; the functions keep the ones they are defined with.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

function(olvane_gtest_suites_quote out value)
    set(guard "=")
    while(value MATCHES "]${guard}]")
        string(APPEND guard "=")
    endwhile()
    set(${out} "[${guard}[${value}]${guard}]" PARENT_SCOPE)
endfunction()

function(olvane_gtest_suites_impl)
    cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIR;PREFIX;TEST_LIST;CTEST_FILE;TIMEOUT"
        "OWN_PROCESS_TESTS" ${ARGN})

    execute_process(
        COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${ARG_WORKING_DIR}"
        TIMEOUT 60
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n${listing}${errors}")
    endif()

    # gtest lists "Suite." (perhaps with "  # TypeParam = ...") and below it "  Test" lines.
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
            set(suite "${CMAKE_MATCH_1}")
            list(APPEND suites "${suite}")
            set(tests_of_${suite} "")
        elseif(line MATCHES "^  ([^ ]+)" AND suite)
            list(APPEND tests_of_${suite} "${CMAKE_MATCH_1}")
        endif()
    endforeach()

    olvane_gtest_suites_quote(executable "${ARG_EXECUTABLE}")
    olvane_gtest_suites_quote(working_dir "${ARG_WORKING_DIR}")
    set(common_properties "WORKING_DIRECTORY ${working_dir} TIMEOUT ${ARG_TIMEOUT}")

    set(script "")
    set(names "")
    foreach(suite IN LISTS suites)
        set(excluded "")
        set(run_in_suite 0)
        foreach(test IN LISTS tests_of_${suite})
            if("${suite}.${test}" IN_LIST ARG_OWN_PROCESS_TESTS OR "${ARG_PREFIX}${suite}.${test}" IN_LIST ARG_OWN_PROCESS_TESTS)
                list(APPEND excluded "${suite}.${test}")
                olvane_gtest_suites_quote(name "${ARG_PREFIX}${suite}.${test}")
                olvane_gtest_suites_quote(filter "--gtest_filter=${suite}.${test}")
                string(APPEND script "add_test(${name} ${executable} ${filter})\n"
                    "set_tests_properties(${name} PROPERTIES ${common_properties}"
                    " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
                list(APPEND names "${ARG_PREFIX}${suite}.${test}")
            else()
                math(EXPR run_in_suite "${run_in_suite} + 1")
            endif()
        endforeach()
        if(run_in_suite EQUAL 0)
            continue()
        endif()

        set(filter "--gtest_filter=${suite}.*")
        if(excluded)
            list(JOIN excluded ":" excluded)
            string(APPEND filter "-${excluded}")
        endif()
        olvane_gtest_suites_quote(name "${ARG_PREFIX}${suite}")
        olvane_gtest_suites_quote(filter "${filter}")
        string(APPEND script "add_test(${name} ${executable} ${filter})\n"
            "set_tests_properties(${name} PROPERTIES ${common_properties})\n")
        list(APPEND names "${ARG_PREFIX}${suite}")
    endforeach()

    olvane_gtest_suites_quote(names "${names}")
    string(APPEND script "set(${ARG_TEST_LIST} ${names})\n")
    file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()

cmake_policy(POP)
