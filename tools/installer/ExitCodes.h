#pragma once

namespace olvane::installer
{
/** The exit codes of the stand-in programs. A product's installer may be told to exit with any
    code of its own (its test switches), so the codes of real faults sit in the range that the
    BSD <sysexits.h> set aside, well away from the small numbers a test asks for. */
enum ExitCode
{
    exitSuccess        = 0,
    exitUsage          = 64,   ///< the command line is not one the program understands
    exitBadData        = 65,   ///< the packed description or "uninstall.xml" is malformed or unsafe
    exitNoInput        = 66,   ///< the options file or "uninstall.xml" cannot be read
    exitCannotWrite    = 73,   ///< a file, folder or registry value could not be written or deleted
    exitInUse          = 75    ///< a file it has to replace or delete is held by a running program
};

} // namespace olvane::installer
