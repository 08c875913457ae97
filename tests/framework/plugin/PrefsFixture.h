#pragma once

#include "PluginFixture.h"

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/PrefPage.h"
#include "framework/plugin/PrefsSeams.h"
#include "framework/plugin/ZTPreferencePanel.h"
#include "services/Events.h"
#include "support/EventRecorder.h"

namespace olvane::test
{
/** A plug-in instance (without a module unless a test loads one) whose window's preference panel
    and pages are driven directly; the notices the pages show are read from the window's message
    dialog. The framework switches a test changes are put back. */
struct PrefsFixture : PluginFixture
{
    /** beforeTheInstance runs in the temporary home before the instance is made. */
    explicit PrefsFixture (const std::function<void()>& beforeTheInstance = {})
    {
        if (beforeTheInstance != nullptr)
            beforeTheInstance();

        // The first instance of the process does the start-up of the preferences.
        makeProcessor();
        ZTPrefs::Retain();
        savedSwitches = ZTPrefs::getInstance()->GetFrameworkSwitches();
        ZTPrefs::getInstance()->addActionListener (&prefsEvents);
    }

    ~PrefsFixture() override
    {
        // The instances go first: their preset scanners read the switches on a thread of their own.
        ZTPrefs::getInstance()->removeActionListener (&prefsEvents);
        processors.clear();
        ZTPrefs::getInstance()->GetFrameworkSwitches() = savedSwitches;
        ZTPrefs::Release();
    }

    ZtpluginAudioProcessor& instance()  { return *processors.back(); }

    ZTCore& core()                  { return *instance().GetCore(); }
    GuiManager& gui()               { return *core().GetGuiManager(); }
    PluginWindowShell& shell()      { return *instance().GetWindowShell(); }
    ZTPreferencePanel& panel()      { return *shell().GetPreferencePanel(); }

    /** The dialog id of the notice on screen, empty when none shows. */
    juce::String noticeShowing()
    {
        auto& dialog = shell().GetMessageDialog();
        return dialog.IsShowing() && dialog.GetFrame() != nullptr ? dialog.GetFrame()->GetDialogId() : juce::String();
    }

    juce::String noticeText()       { return shell().GetMessageDialog().GetMessageLabel().getText(); }

    void closeNotice()
    {
        if (auto* frame = shell().GetMessageDialog().GetFrame())
            frame->CloseDialog();
    }

    /** The first direct child of that name, as the given kind. */
    template <typename Kind>
    static Kind& child (juce::Component& page, const juce::String& name)
    {
        for (auto* c : page.getChildren())
            if (c->getName() == name)
                if (auto* k = dynamic_cast<Kind*> (c))
                    return *k;

        ADD_FAILURE() << "no " << name;
        static Kind none;
        return none;
    }

    /** A user's click on a button or toggle: posted as JUCE posts it, and waited for. */
    static bool click (juce::Button& button)
    {
        struct Seen : juce::Button::Listener
        {
            void buttonClicked (juce::Button*) override { clicked = true; }
            bool clicked = false;
        } seen;

        button.addListener (&seen);
        button.triggerClick();
        const auto delivered = EventRecorder::pumpUntil ([&seen] { return seen.clicked; });
        button.removeListener (&seen);
        return delivered;
    }

    EventRecorder prefsEvents;
    ZTPrefs::FrameworkSwitches savedSwitches;
};

} // namespace olvane::test
