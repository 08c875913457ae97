# Every test binary and tool links JUCE and the sanitizer runtimes with full debug information, so
# linking is a large part of a build. lld links such a binary in well under half the time of the
# default linker; gold, which comes with binutils, is the fallback.
option(OLVANE_FAST_LINKER "Link with lld (or gold) when the compiler can use it" ON)

if(OLVANE_FAST_LINKER)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld OLVANE_HAS_LLD)
    if(OLVANE_HAS_LLD)
        add_link_options(-fuse-ld=lld)
    else()
        check_linker_flag(CXX -fuse-ld=gold OLVANE_HAS_GOLD)
        if(OLVANE_HAS_GOLD)
            add_link_options(-fuse-ld=gold)
        endif()
    endif()
endif()
