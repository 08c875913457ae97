# Applies one of the project's patches of JUCE to a copy of a packaged module in the build tree, at
# configure time; the packaged module itself is never touched.
#
#   olvane_patch_juce_module(<module> <patches> <made-for version> <destination> <what> <files...>)
#
# <patches> is one patch or a list of them, applied in that order. The copy lands in
# <destination>/<module>; <destination> holds nothing else (it is made again when a patch changes). <files> are the module's files the patch changes: JUCE
# ends their lines with CR LF, and the patch is kept as plain text, so they are turned into LF first.
# <what> names the change in the messages ("JUCE's popup menu"). Configure stops with one message
# when the packaged module is not the version the patch was made for or the patch does not apply. A
# copy already made from this patch and these packaged files is left alone, file times included, so
# a configure run compiles nothing again.
function(olvane_patch_juce_module module patches made_for destination what)
    set(files ${ARGN})
    set(packaged "${JUCE_MODULES_DIR}/${module}")
    set(patched "${destination}/${module}")

    set(packaged_version "none")
    if(EXISTS "${packaged}/${module}.h")
        file(STRINGS "${packaged}/${module}.h" version_line REGEX "^[ \t]*version:")
        string(REGEX REPLACE "^[ \t]*version:[ \t]*([^ \t\r]*).*$" "\\1" packaged_version "${version_line}")
    endif()

    if(NOT packaged_version STREQUAL made_for)
        message(FATAL_ERROR
            "The packaged JUCE module ${module} (${packaged}) is version ${packaged_version}; "
            "the project's patch of ${what} (${patches}) was made for ${made_for}. Install JUCE "
            "${made_for} (scripts/install-deps.sh) or make the patch again for this version.")
    endif()

    set(wanted "")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        string(APPEND wanted " ${hash}")
    endforeach()
    foreach(file IN LISTS files)
        file(SHA256 "${packaged}/${file}" hash)
        string(APPEND wanted " ${hash}")
    endforeach()

    set(stamp "${destination}/${module}.patched")
    set(done "")
    if(EXISTS "${stamp}" AND EXISTS "${patched}/${module}.h")
        file(READ "${stamp}" done)
    endif()

    if(done STREQUAL wanted)
        return()
    endif()

    find_program(OLVANE_PATCH_PROGRAM patch)
    if(NOT OLVANE_PATCH_PROGRAM)
        message(FATAL_ERROR "Patching ${what} needs the program patch: run scripts/install-deps.sh.")
    endif()

    set(work "${destination}/work")
    file(REMOVE_RECURSE "${destination}")
    file(COPY "${packaged}" DESTINATION "${work}")

    foreach(file IN LISTS files)
        file(READ "${work}/${module}/${file}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${work}/${module}/${file}" "${text}")
    endforeach()

    foreach(patch IN LISTS patches)
        execute_process(
            COMMAND "${OLVANE_PATCH_PROGRAM}" -p1 --batch --forward --silent --no-backup-if-mismatch
                    -r - -i "${patch}"
            WORKING_DIRECTORY "${work}/${module}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${destination}")
            message(FATAL_ERROR
                "The project's patch of ${what} (${patch}) does not apply to the packaged ${module} "
                "${packaged_version} (${packaged}):\n${output}")
        endif()
    endforeach()

    file(RENAME "${work}/${module}" "${patched}")
    file(REMOVE_RECURSE "${work}")
    file(WRITE "${stamp}" "${wanted}")
endfunction()
