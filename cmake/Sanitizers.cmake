# Sanitizer flags. Our own code gets AddressSanitizer and UndefinedBehaviorSanitizer with no
# recovery, so any report fails the test that caused it. JUCE itself is built with AddressSanitizer
# only: its undefined-behaviour findings are not ours to fix, and they would drown ours.
set(OLVANE_ASAN_FLAGS "")
set(OLVANE_UBSAN_FLAGS "")

# OLVANE_SANITIZE=thread builds everything, JUCE included, with ThreadSanitizer instead: it sees a
# race only when both sides are instrumented, and it cannot run together with AddressSanitizer.
# scripts/test-threads.sh builds that way in its own folder.
if(OLVANE_SANITIZE STREQUAL "thread")
    set(OLVANE_SANITIZE OFF)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(OLVANE_SANITIZE)
    set(OLVANE_ASAN_FLAGS -fsanitize=address -fno-omit-frame-pointer)
    set(OLVANE_UBSAN_FLAGS -fsanitize=undefined -fsanitize=float-cast-overflow -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address -fsanitize=undefined)
endif()

# OLVANE_FUZZ adds libFuzzer's coverage hooks to everything, JUCE included (a reader's coverage runs
# on through the JUCE calls it makes), on top of the two sanitizers above. Only clang has libFuzzer.
if(OLVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "OLVANE_FUZZ needs clang (scripts/fuzz.sh configures it)")
    endif()
    if(NOT OLVANE_SANITIZE)
        message(FATAL_ERROR "OLVANE_FUZZ needs OLVANE_SANITIZE=ON")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
