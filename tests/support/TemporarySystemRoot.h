#pragma once

#include <juce_core/juce_core.h>

namespace olvane::test
{
/** A fresh temporary folder that stands for the whole machine while it lives: the system root
    ($OLVANE_SYSTEM_ROOT) and the user's home ($HOME, so ~/.config and JUCE's user folders) both
    point below it. The environment is restored and the folder deleted when it goes.

    root()/"system" is the system root, root()/"home" the home folder. */
class TemporarySystemRoot
{
public:
    TemporarySystemRoot();
    ~TemporarySystemRoot();

    juce::File root() const { return folder; }
    juce::File systemRoot() const { return folder.getChildFile ("system"); }
    juce::File home() const { return folder.getChildFile ("home"); }

    /** ~/.config of the temporary home: the user's application-data folder. */
    juce::File applicationData() const { return home().getChildFile (".config"); }

    /** Creates a file (and its folders) below the root with the given text. */
    juce::File makeFile (const juce::String& relativePath, const juce::String& content = {}) const;

private:
    bool joined = false;   // the root of the test process that started this one: left to it (before folder, which sets it)
    juce::File folder;
    juce::String previousRoot, previousHome;
    bool hadRoot = false, hadHome = false;

    JUCE_DECLARE_NON_COPYABLE (TemporarySystemRoot)
};

} // namespace olvane::test
