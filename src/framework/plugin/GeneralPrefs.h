#pragma once

#include "framework/plugin/PrefPage.h"
#include "framework/plugin/PrefsSeams.h"

#include <memory>

class ZTCore;

/** The "General" page: undo for mouse edits, the usage log and its folder, the last preset at
    start-up (standalone only), the user preset folder and clearing the caches. The log, the caches
    and the folder act on their services at once; the other options go into the preferences.

    A typed folder must be an absolute path outside the factory preset folder before anything is
    created on disk. The folder chosen is made and looked at off the message thread (the label
    says "(checking...)" meanwhile). The folder chooser is modal and blocks the message thread
    while it is open.
    Message thread only. */
class GeneralPrefs : public PrefPage,
                     public juce::Button::Listener,
                     public juce::Label::Listener
{
public:
    /** The seams are the panel's and outlive the page. */
    GeneralPrefs (ZTCore& core, const PrefsSeams& seams);
    ~GeneralPrefs() override;

    void RefreshControls() override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;

    /** The chosen existing folder's full path, or empty when none was chosen. */
    juce::String ChoosePresetFolder();

    static constexpr int pageWidth = 600, pageHeight = 400;
    static constexpr const char* checkingSuffix = "  (checking...)";

private:
    /** The user preset folder, or the default one when none is set. */
    static juce::String currentFolder();
    bool isStandalone() const;
    void showInvalidFolder();
    void clearCaches();
    void useTypedFolder (const juce::String& text);

    /** Asks the database for that folder (made first when create) without waiting; the label
        shows the path with checkingSuffix until it answered, then the folder in use. */
    void useFolder (const juce::String& path, bool create);

    ZTCore& core;
    const PrefsSeams& seams;

    std::unique_ptr<juce::GroupComponent> presetGroup;
    std::unique_ptr<juce::ToggleButton> addUndo;
    std::unique_ptr<juce::TextButton> clearCache;
    std::unique_ptr<juce::ToggleButton> logFile;
    std::unique_ptr<juce::TextButton> showLogFolder;
    std::unique_ptr<juce::Label> presetFolder;
    std::unique_ptr<juce::TextButton> chooseFolder, setDefaultFolder;
    std::unique_ptr<juce::ToggleButton> loadLastPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralPrefs)
};
