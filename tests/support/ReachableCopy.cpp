/*
 * Keeps copies of files in a temporary folder opened to other users. The constructor makes the
 * folder, add fills it and remembers each successful copy, and sanitizerOptions uses add for
 * suppression files. whyUnreachable tests the folder and then the remembered copies as the
 * unprivileged user.
 */
#include "support/ReachableCopy.h"

#include "support/OtherUser.h"

#include <filesystem>
#include <stdexcept>

namespace olvane::test
{
namespace
{
    bool isExecutable (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
    }
} // namespace

ReachableCopy::ReachableCopy()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("olvane-reachable-XXXXXX").getFullPathName().toStdString();

    // mkdtemp replaces the XXXXXX in pattern with the chosen name, so pattern is the real path
    // from here on.
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder");

    // mkdtemp creates the folder with mode 0700; 0755 lets others enter and list it.
    folder = juce::File (pattern);
    ::chmod (pattern.c_str(), 0755);
}

ReachableCopy::~ReachableCopy()
{
    folder.deleteRecursively();
}

juce::File ReachableCopy::add (const juce::File& original)
{
    namespace fs = std::filesystem;
    auto copy = folder.getChildFile (original.getFileName());
    std::error_code error;

    // A failed copy yields a name ending in .missing and is not added to copies, so whyUnreachable
    // does not report it.
    if (! fs::copy_file (original.getFullPathName().toStdString(), copy.getFullPathName().toStdString(),
                         fs::copy_options::overwrite_existing, error))
        return folder.getChildFile (original.getFileName() + ".missing");

    ::chmod (copy.getFullPathName().toRawUTF8(), isExecutable (original) ? 0755 : 0644);
    copies.add (copy);
    return copy;
}

juce::StringPairArray ReachableCopy::sanitizerOptions()
{
    juce::StringPairArray options;

    for (auto* name : { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" })
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});

        if (value.isEmpty())
            continue;

        auto settings = juce::StringArray::fromTokens (value, ":", {});

        // For example, halt_on_error=1:suppressions=/src/tsan.supp keeps its first setting, and
        // the second then names tsan.supp in folder.
        for (auto& setting : settings)
            if (setting.startsWith ("suppressions="))
                setting = "suppressions=" + add (juce::File (setting.fromFirstOccurrenceOf ("=", false, false))).getFullPathName();

        options.set (name, settings.joinIntoString (":"));
    }

    return options;
}

juce::String ReachableCopy::whyUnreachable() const
{
    if (auto reason = whyUnprivilegedUserCannotEnter (folder); reason.isNotEmpty())
        return reason;

    for (auto& copy : copies)
        if (! unprivilegedUserCanAccess (copy, isExecutable (copy) ? R_OK | X_OK : R_OK))
            return "user " + juce::String (unprivilegedUser().first) + " cannot read " + copy.getFullPathName();

    return {};
}

} // namespace olvane::test
