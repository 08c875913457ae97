# Use ccache when it is installed. One JUCE file expands __TIME__, hence the sloppiness (pch_defines
# and the file times let it cache the precompiled headers and the files that use them); the base
# folder and NOHASHDIR let separate checkouts and build folders share one cache.
find_program(OLVANE_CCACHE ccache)
if(OLVANE_CCACHE)
    set(launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_NOHASHDIR=true
        ${OLVANE_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
