/*
 * Turns the text of a setup options file into a set of install choices. Parsing starts from the
 * defaults and overwrites them line by line, so a later line for the same option wins. The first
 * bad value ends the parse with a reason and no partial result.
 */
#include "SetupVars.h"

#include "platform/Registry.h"
#include "platform/SystemRoot.h"

namespace olvane::installer
{
SetupVars SetupVars::defaults()
{
    SetupVars vars;

    // The same reading of the registered folder as the program's VST2 search.
    auto registered = platform::Registry::getValueText ("HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath");
    // Resolving against "/" makes a registered value such as "opt/vst" into "/opt/vst", while one
    // that is already absolute is used as it stands.
    auto base = registered.isNotEmpty()
                  ? juce::File ("/").getChildFile (registered)
                  : platform::getSpecialFolder (platform::SpecialFolder::programFiles).getChildFile ("VST");

    vars.vst2Folder = base.getChildFile ("Vaskel Audio");
    return vars;
}

std::optional<SetupVars> SetupVars::parse (const juce::String& text, juce::String& error)
{
    auto vars = defaults();

    struct Flag { const char* name; bool SetupVars::* member; };
    const Flag flags[] = { { "%bInstallStandalone%", &SetupVars::installStandalone },
                           { "%bInstallAAX%",        &SetupVars::installAAX },
                           { "%bInstallVST2%",       &SetupVars::installVST2 },
                           { "%bInstallVST3%",       &SetupVars::installVST3 },
                           { "%bCreateShortcut%",    &SetupVars::createShortcut } };

    // A leading byte order mark would stay part of the first line, and an option there would match
    // no name and be ignored.
    auto body = text.startsWithChar ((juce::juce_wchar) 0xfeff) ? text.substring (1) : text;

    for (auto& line : juce::StringArray::fromLines (body))
    {
        auto trimmed = line.trim();

        // Section headers are skipped without a look at their name, so options count under any
        // section or none.
        if (trimmed.isEmpty() || trimmed.startsWithChar ('[') || trimmed.startsWithChar (';')
            || ! trimmed.containsChar ('='))
            continue;

        // Only the first "=" splits the line, so "%VST2Folder%= /a=b" gives the folder "/a=b".
        auto name = trimmed.upToFirstOccurrenceOf ("=", false, false).trim();
        auto value = trimmed.fromFirstOccurrenceOf ("=", false, false).trim();

        if (name.equalsIgnoreCase ("%VST2Folder%"))
        {
            // A blank folder keeps the value set so far, whereas a blank flag below is an error.
            if (value.isEmpty())
                continue;

            if (! juce::File::isAbsolutePath (value))
            {
                error = "the VST2 folder \"" + value + "\" is not an absolute path";
                return std::nullopt;
            }

            vars.vst2Folder = juce::File (value);
            continue;
        }

        for (auto& flag : flags)
        {
            if (! name.equalsIgnoreCase (flag.name))
                continue;

            if (value.equalsIgnoreCase ("true"))
                vars.*flag.member = true;
            else if (value.equalsIgnoreCase ("false"))
                vars.*flag.member = false;
            else
            {
                error = juce::String (flag.name) + " is \"" + value + "\", not true or false";
                return std::nullopt;
            }
        }
    }

    return vars;
}

} // namespace olvane::installer
