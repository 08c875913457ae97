#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace olvane::installer
{
/** The install options of "setupvars.ini", the file the program hands its installers with "/S:".

    The file is a "[SetupValues]" section of "%Name%=value" lines: "%VST2Folder%" (a folder; the
    program writes a blank after the "="), "%bInstallStandalone%", "%bInstallAAX%",
    "%bInstallVST2%", "%bInstallVST3%" and "%bCreateShortcut%" ("true" or "false"). Lines may end
    in CR LF or LF; names are compared without regard to case; unknown names are ignored, as a
    newer program may hand an older installer more than it knows.
*/
struct SetupVars
{
    juce::File vst2Folder;
    bool installStandalone = true;
    bool installAAX = true;
    bool installVST2 = true;
    bool installVST3 = true;
    bool createShortcut = true;

    /** What an installer started with "/S" alone does: every format and a shortcut, and the VST2
        folder the program itself would have chosen (the registered VST plug-in folder, else
        "VST" in Program Files, with "Vaskel Audio" below it). */
    static SetupVars defaults();

    /** Reads the options from the file's text. An option the text leaves out keeps its default;
        a flag that is neither "true" nor "false", or a VST2 folder that is not an absolute path,
        gives nothing and the reason in error. */
    static std::optional<SetupVars> parse (const juce::String& text, juce::String& error);
};

} // namespace olvane::installer
