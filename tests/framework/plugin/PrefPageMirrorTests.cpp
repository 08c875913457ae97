// The page base's set-by-name operations and the mirror of a module's page: what is copied, how it
// looks, and how the user's changes reach the module's own controls.
#include "framework/plugin/PluginPrefsPage.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
/** A module's page with its own listeners, which record what reached them. */
struct PrefMirrorSourcePage : PrefPage,
                              juce::Button::Listener,
                              juce::Slider::Listener,
                              juce::ComboBox::Listener,
                              juce::TextEditor::Listener
{
    // The order of the add calls is what the tests lean on: the editor precedes the label sharing
    // its name, a label precedes the slider sharing its name, and the slider's copy is expected at
    // index 3. A control inserted earlier shifts that index, and one more direct child breaks the
    // expected count of 8.
    PrefMirrorSourcePage()
    {
        add (editor, "text", { 0, 0, 100, 20 });
        add (sameNameLabel, "text", { 0, 20, 100, 20 });
        add (labelBeforeSlider, "value", { 0, 40, 100, 20 });
        add (slider, "value", { 0, 60, 100, 20 });
        add (toggle, "toggle", { 0, 80, 100, 20 });
        add (combo, "combo", { 0, 100, 100, 20 });
        add (group, "group", { 0, 120, 200, 80 });
        add (disabledSlider, "disabledSlider", { 0, 200, 100, 20 });

        // Being a child of the group and not of the page, this toggle is out of reach for the
        // by-name calls and is not mirrored, although the page listens to it.
        group.addAndMakeVisible (nestedToggle);
        nestedToggle.setName ("nested");

        toggle.setButtonText ("Toggle Text");
        toggle.setRadioGroupId (5);
        toggle.setHelpText ("helps");
        // The range goes in before the value because JUCE fits a value to the range in force. 2.5
        // is five steps of 0.5, so it is kept exactly.
        slider.setRange (0.0, 10.0, 0.5);
        slider.setValue (2.5, juce::dontSendNotification);
        slider.setColour (juce::Slider::thumbColourId, juce::Colours::red);
        // The heading and the separator carry no item id, so JUCE counts two items here, not four.
        combo.addSectionHeading ("Heading");
        combo.addItem ("One", 1);
        combo.addSeparator();
        combo.addItem ("Two", 2);
        combo.setSelectedId (2, juce::dontSendNotification);
        group.setText ("Caption");
        disabledSlider.setEnabled (false);
        editor.setText ("start", false);

        // Listeners are attached once the starting state is set, so heard holds nothing from the
        // setup. The labels and disabledSlider have none; tests must read those controls directly.
        toggle.addListener (this);
        slider.addListener (this);
        combo.addListener (this);
        editor.addListener (this);
        nestedToggle.addListener (this);
        setSize (320, 240);
    }

    void add (juce::Component& c, const juce::String& name, juce::Rectangle<int> bounds)
    {
        c.setName (name);
        addAndMakeVisible (c);
        c.setBounds (bounds);
    }

    // The callbacks record name=value, which the tests match as whole strings: a toggle switched
    // on is "toggle=1", the combo with id 1 chosen is "combo=1".
    void buttonClicked (juce::Button* b) override             { heard.add (b->getName() + "=" + juce::String ((int) b->getToggleState())); }
    void sliderValueChanged (juce::Slider* s) override        { heard.add (s->getName() + "=" + juce::String (s->getValue())); }
    void comboBoxChanged (juce::ComboBox* c) override         { heard.add (c->getName() + "=" + juce::String (c->getSelectedId())); }
    void textEditorTextChanged (juce::TextEditor& e) override { heard.add (e.getName() + "=" + e.getText()); }

    juce::TextEditor editor;
    juce::Label sameNameLabel, labelBeforeSlider;
    juce::Slider slider, disabledSlider;
    juce::ToggleButton toggle, nestedToggle;
    juce::ComboBox combo;
    juce::GroupComponent group;
    juce::StringArray heard;
};

// Gives the first copy of that name in GetCopies() order, or null. With a shared name the later
// copy stays hidden: "value" yields the label's copy, so the tests take the slider's copy by index
// instead.
juce::Component* mirrorCopyNamed (PluginPrefsPage& mirror, const juce::String& name)
{
    for (auto* copy : mirror.GetCopies())
        if (copy->getName() == name)
            return copy;

    return nullptr;
}
} // namespace

TEST (FrameworkPrefPage, SettingByNameActsOnTheFirstDirectChildOfThatNameOnly)
{
    PrefMirrorSourcePage page;

    // The editor comes first: its listeners are told (JUCE posts that), the label of the same
    // name is not reached.
    page.SetControlText ("text", "typed");
    EXPECT_EQ (page.editor.getText(), "typed");
    EXPECT_TRUE (page.sameNameLabel.getText().isEmpty());
    EXPECT_TRUE (EventRecorder::pumpUntil ([&page] { return page.heard.contains ("text=typed"); }));

    // The first "value" is a label: the slider behind it is never tried.
    page.SetControlValue ("value", 7.0);
    EXPECT_DOUBLE_EQ (page.slider.getValue(), 2.5);

    // A control inside a group, an unknown name and a null name do nothing.
    page.ClickControl ("nested");
    page.SetControlValue ("missing", 1.0);
    page.SetControlText (nullptr, "x");

    // Clicks and selections arrive after the call has returned.
    page.heard.clear();
    page.ClickControl ("toggle");
    page.SetControlSelectedId ("combo", 1);
    EXPECT_FALSE (page.toggle.getToggleState());
    EXPECT_TRUE (page.heard.isEmpty());
    ASSERT_TRUE (EventRecorder::pumpUntil ([&page] { return page.heard.contains ("toggle=1") && page.heard.contains ("combo=1"); }));
    EXPECT_TRUE (page.toggle.getToggleState());
    // Checked only now because a click posted to the nested toggle would have shown nothing before
    // the queue ran.
    EXPECT_FALSE (page.nestedToggle.getToggleState());
}

// No messages are pumped in this test, so all it looks at has to be in place when the mirror's
// constructor returns.
TEST (FrameworkPrefPage, TheMirrorCopiesDirectChildrenWithTheirStateAndLook)
{
    PrefMirrorSourcePage source;
    source.setName ("Module Page");
    PluginPrefsPage mirror (source);

    EXPECT_EQ (mirror.getName(), "Module Page");
    EXPECT_EQ (mirror.getComponentID(), "Module Page");
    EXPECT_EQ (mirror.getWidth(), 320);
    EXPECT_EQ (mirror.GetCopies().size(), 8);   // the nested toggle is not among them
    EXPECT_EQ (mirrorCopyNamed (mirror, "nested"), nullptr);

    auto* toggle = dynamic_cast<juce::ToggleButton*> (mirrorCopyNamed (mirror, "toggle"));
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getButtonText(), "Toggle Text");
    EXPECT_EQ (toggle->getRadioGroupId(), 5);
    EXPECT_EQ (toggle->getHelpText(), "helps");
    EXPECT_EQ (toggle->getBounds(), source.toggle.getBounds());

    // Index 3 follows the source's child order: editor 0, the two labels 1 and 2, then the slider.
    auto* slider = dynamic_cast<juce::Slider*> (mirror.GetCopies()[3]);
    ASSERT_NE (slider, nullptr);
    EXPECT_DOUBLE_EQ (slider->getValue(), 2.5);
    EXPECT_DOUBLE_EQ (slider->getInterval(), 0.5);
    EXPECT_EQ (slider->findColour (juce::Slider::thumbColourId), juce::Colours::red);

    auto* combo = dynamic_cast<juce::ComboBox*> (mirrorCopyNamed (mirror, "combo"));
    ASSERT_NE (combo, nullptr);
    ASSERT_EQ (combo->getNumItems(), 2);
    EXPECT_EQ (combo->getItemText (0), "One");
    EXPECT_EQ (combo->getItemId (1), 2);

    auto* group = dynamic_cast<juce::GroupComponent*> (mirrorCopyNamed (mirror, "group"));
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getText(), "Caption");
    EXPECT_FALSE (mirrorCopyNamed (mirror, "disabledSlider")->isEnabled());
    EXPECT_TRUE (toggle->isEnabled());

    // A disabled page disables every copy, as its children read disabled.
    source.setEnabled (false);
    PluginPrefsPage disabled (source);
    for (auto* copy : disabled.GetCopies())
        EXPECT_FALSE (copy->isEnabled()) << copy->getName();
}

TEST (FrameworkPrefPage, ChangesToACopyReachTheModulesControlOfThatName)
{
    PrefMirrorSourcePage source;
    PluginPrefsPage mirror (source);

    // The combo copy hands its unchanged selection back once, which tells nobody.
    struct Posted : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override { ++count; }
        int count = 0;
    } posted;

    auto* comboCopy = dynamic_cast<juce::ComboBox*> (mirrorCopyNamed (mirror, "combo"));
    ASSERT_NE (comboCopy, nullptr);
    // Attached after the mirror was built, this listener is still called, because the copy's first
    // notification is posted rather than sent from the constructor. Waiting for it keeps it apart
    // from the changes made below.
    comboCopy->addListener (&posted);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&posted] { return posted.count > 0; }));
    EXPECT_TRUE (source.heard.isEmpty());

    auto* toggle = dynamic_cast<juce::ToggleButton*> (mirrorCopyNamed (mirror, "toggle"));
    // The copied radio group id matters here: a JUCE toggle in a radio group is switched on by a
    // click and not off again by a second one.
    toggle->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&source] { return source.heard.contains ("toggle=1"); }));
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_TRUE (source.toggle.getToggleState());

    // Of two source controls named alike only the first is reached: here a label.
    dynamic_cast<juce::Slider*> (mirror.GetCopies()[3])->setValue (4.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (source.slider.getValue(), 2.5);
    // The copy is disabled, yet a value set from code goes through, as JUCE's enabled state holds
    // back user input only. 0.7 survives unrounded since this slider was given no step.
    dynamic_cast<juce::Slider*> (mirrorCopyNamed (mirror, "disabledSlider"))->setValue (0.7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (source.disabledSlider.getValue(), 0.7);

    dynamic_cast<juce::TextEditor*> (mirrorCopyNamed (mirror, "text"))->setText ("from copy", true);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&source] { return source.editor.getText() == "from copy"; }));

    // The copy's own change is synchronous, but the source's combo is told through a posted
    // message, hence the wait.
    comboCopy->setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&source] { return source.heard.contains ("combo=1"); }));
    EXPECT_EQ (source.combo.getSelectedId(), 1);
    // posted is declared after the mirror and so is destroyed before it; left registered, the copy
    // would keep a pointer to a dead listener.
    comboCopy->removeListener (&posted);
}

} // namespace olvane::test
