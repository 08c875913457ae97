// What the window root does with each message of the dialog manager, the store client, its
// catalog and the preferences, on a bare core with a shell that records what reaches it.
#include "framework/component/GuiManager.h"
#include "framework/component/PluginShell.h"
#include "framework/component/ZTCore.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "support/EventRecorder.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
// Stands in for the window when the routing is tested. Messages posted by the preferences, the
// store client and its catalog pass through the core's GuiManager, and the five calls that matter
// here each leave a word in `calls`. The other overrides do nothing or return a fixed value, so
// they leave no trace in the test.
struct EventShell : PluginShell
{
    void ShowMessageDialog (const juce::String&, const juce::String&, const juce::String&, int, bool,
                            const juce::String&, bool, const juce::String&) override {}
    void ShowTextInputDialog (const juce::String&, int, const juce::String&, const juce::String&,
                              const juce::String&, const juce::String&) override {}
    bool HasToolbar() override                          { return false; }
    void RefreshToolbar() override                      {}
    void ShowViewport (bool) override                   {}
    void SetZoom (double) override                      {}
    int GetCurrentTab() override                        { return 2; }
    void ShowTabWindow (bool, int, bool) override       {}
    bool IsComputerKeyboardShowing() override           { return false; }
    void ShowComputerKeyboard (bool) override           {}
    void ShowAboutBox() override                        {}
    void ShowSettings() override                        {}
    void NewPreset (bool) override                      {}
    // No case expects "ask", so a message that led to this call would fail the comparison.
    void AskToInstallUpdates() override                 { calls.add ("ask"); }

    void CheckForUpdates() override                     { calls.add ("check"); }
    void ShowNotifications() override                   { calls.add ("notifications"); }
    void AllProductDownloadsDone() override             { calls.add ("downloads done"); }
    void ApplyCablePrefs() override                     { calls.add ("cables"); }

    juce::StringArray calls;
};

struct WindowEventRouting : ::testing::Test
{
    // The order counts: gui() reaches through `core`, so the core must exist first, and the shell
    // is in place before any service message can arrive.
    WindowEventRouting()
    {
        ZTPrefs::Retain();
        core = std::make_unique<ZTCore>();
        gui().SetShell (&shell);
        gui().addActionListener (&relayed);
        gui().ListenToServices (true);
    }

    // Undone in reverse while every member is still alive. Resetting the core by hand destroys it
    // before the preferences are released; left to the member's own destructor it would go after
    // them.
    ~WindowEventRouting() override
    {
        gui().removeActionListener (&relayed);
        gui().SetShell (nullptr);
        core.reset();
        ZTPrefs::Release();
    }

    GuiManager& gui()   { return *core->GetGuiManager(); }

    // Declared first, so it is built before the other members and destroyed after them.
    TemporarySystemRoot root;
    EventShell shell;
    EventRecorder relayed;
    std::unique_ptr<ZTCore> core;
};
} // namespace

TEST_F (WindowEventRouting, EachMessageReachesItsHandlerAndNoOtherOne)
{
    auto* store = ZTInternet::getInstance();
    auto& catalog = store->GetCatalog();

    // An empty `call` means that the message must reach none of the recording calls.
    struct Case { juce::ActionBroadcaster* from; const char* message; const char* call; };
    const Case cases[] = {
        { ZTPrefs::getInstance(), Events::prefsChanged, "cables" },
        { store, Events::allProductDownloadsDone, "downloads done" },
        { &catalog, Events::fullUserCatalogReceived, "check" },
        { store, Events::notificationsReceived, "" },      // the window is not on screen
        { &catalog, Events::installerDownloaded, "" },
        { store, "something_else", "" },
    };

    for (const auto& c : cases)
    {
        shell.calls.clear();
        // An ActionBroadcaster delivers asynchronously on the message thread, so nothing is
        // recorded until the loop is pumped. The wait is a fixed one because the cases that expect
        // silence have no event to wait for.
        c.from->sendActionMessage (c.message);
        EventRecorder::pump (50);
        // The whole list is compared, so a second or a stray call fails too. StringArray ("")
        // would hold one empty string and never equal an empty list, hence the separate branch.
        EXPECT_EQ (shell.calls, c.call[0] != 0 ? juce::StringArray (c.call) : juce::StringArray()) << c.message;
    }

    // Stopped listening: nothing arrives any more.
    gui().ListenToServices (false);
    shell.calls.clear();
    // These two messages gave "cables" and "check" above, so silence now comes from the listening
    // having stopped.
    ZTPrefs::getInstance()->sendActionMessage (Events::prefsChanged);
    catalog.sendActionMessage (Events::fullUserCatalogReceived);
    EventRecorder::pump (100);
    EXPECT_TRUE (shell.calls.isEmpty());
}
} // namespace olvane::test
