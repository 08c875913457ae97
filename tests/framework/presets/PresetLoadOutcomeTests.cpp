// What a load leaves behind besides the sound: a preset whose file went says so and leaves the
// lists, and the preset the standalone opens next time is on disk as soon as it changes, together
// with the preset folder it belongs to.
#include "PresetManagerFixture.h"

using namespace olvane::test;

namespace
{
struct PresetLoadOutcome : PresetManagerFixture
{
    static juce::String shownId (SafeMsgDialog& dialog)
    {
        return dialog.IsShowing() ? dialog.GetFrame()->GetDialogId() : juce::String();
    }

    /** A value as the settings file on disk holds it now (not as the options in memory do). */
    juce::String stored (const juce::String& key) const
    {
        const auto xml = juce::XmlDocument::parse (prefsFile());

        if (xml == nullptr)
            return "<no settings file>";

        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");

        return {};
    }
};
} // namespace

TEST_F (PresetLoadOutcome, APresetDeletedElsewhereSaysSoWhenClickedAndLeavesTheList)
{
    writePreset (userRoot(), "User Presets/Leads/Bright");
    const auto gone = writePreset (userRoot(), "User Presets/Leads/Gone");
    scan();
    ASSERT_TRUE (loadListed ("Leads", "Bright"));

    // Another copy of the program deleted the file; this one still lists it.
    ASSERT_TRUE (gone.deleteFile());
    const auto index = manager().FindPresetIndexByDisplayName ("Gone");
    ASSERT_GE (index, 0);

    EXPECT_TRUE (manager().LoadPresetAtIndex (index));
    settle();
    deliverQueued();

    ASSERT_EQ (shownId (manager().GetMessageDialog()), "presetGone");
    EXPECT_EQ (manager().GetMessageDialog().GetFrame()->GetTitle(), "Preset Not Loaded");
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Bright") << "the current preset stays";
    EXPECT_EQ (listed ("Leads"), juce::StringArray ({ "Bright" }));
    EXPECT_EQ (manager().FindPresetIndexByDisplayName ("Gone"), -1);

    // The database's own next look at the folders agrees: a rebuild does not bring it back.
    manager().GetMessageDialog().GetFrame()->CloseDialog();
    scan();
    EXPECT_EQ (listed ("Leads"), juce::StringArray ({ "Bright" }));

    // Saved again under that name, it is listed again.
    PresetInfo again;
    again.collection = "User Presets";
    again.category = "Leads";
    again.name = again.displayName = "Gone";
    again.location = gone.getFullPathName();
    ASSERT_TRUE (manager().SavePreset (again, true, false));
    EXPECT_TRUE (listed ("Leads").contains ("Gone"));
}

TEST_F (PresetLoadOutcome, TheStandalonesNextPresetIsOnDiskAsItChangesAndLeavesWithItsFolder)
{
    options().loadLastPresetStandalone = true;
    const auto bright = writePreset (userRoot(), "User Presets/Leads/Bright");
    const auto soft = writePreset (userRoot(), "User Presets/Pads/Soft");
    scan();

    // Each load is in the settings file at once, not only at a quit that a crash never reaches,
    // with the record that names it.
    ASSERT_TRUE (loadListed ("Leads", "Bright"));
    EXPECT_EQ (stored ("LastPresetLoadedForStandalone"), bright.getFullPathName());
    ASSERT_TRUE (loadListed ("Pads", "Soft"));
    EXPECT_EQ (stored ("LastPresetLoadedForStandalone"), soft.getFullPathName());
    EXPECT_EQ (stored ("last-preset-location"), soft.getFullPathName());
    EXPECT_EQ (stored ("last-preset-displayName"), "Soft");
    EXPECT_EQ (stored ("last-preset-presetID"), manager().GetCurrentPreset().presetID);

    // Another preset folder: the preset of the folder left goes with it, in the same breath as
    // the folder setting.
    const auto local = userRoot().getSiblingFile ("Local Presets");
    ASSERT_TRUE (local.createDirectory().wasOk());
    ASSERT_TRUE (shared().SetUserPresetFolder (local.getFullPathName()));
    EXPECT_EQ (juce::File (stored ("UserPresetFolder")), local);
    EXPECT_EQ (stored ("LastPresetLoadedForStandalone"), "");
    EXPECT_TRUE (options().lastPresetLoadedForStandalone.isEmpty());
}
