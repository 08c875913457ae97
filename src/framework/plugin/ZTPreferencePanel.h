#pragma once

#include "dialogs/SafeDialogListener.h"
#include "framework/plugin/PrefsSeams.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class PrefPage;
class SafeDialog;
class ZTCore;

/** The framework's "Settings" panel: a row of page buttons over the current page, shown in a
    modal frame over the plugin window. The plugin window makes one and keeps it; the buttons are
    made at the first opening, so a module registers its pages before that. A page component is
    made anew each time its page is selected and goes when another is.

    Closing lets the page that shows finish, remembers it as "lastPrefPage", broadcasts
    "Prefs_Changed" through the preferences and writes the preferences file.

    The module's pages are the module's: the panel never deletes or shows them, it shows a mirror
    of the one selected; a page the module deletes is skipped. A page the module takes back (removed, or gone with the module) takes its
    mirror with it, since the module may delete the page right after. Message thread only (the
    module's page calls come on it too). */
class ZTPreferencePanel : public juce::PreferencesPanel,
                          public SafeDialogListener
{
public:
    /** The core may be null (the frame is then not modal and has no window to centre over). */
    explicit ZTPreferencePanel (ZTCore* core, PrefsSeams seams = {});
    ~ZTPreferencePanel() override;

    /** Builds the buttons once, shows the frame and opens the page last shown (or "General"). */
    void ShowSettings();

    juce::Component* createComponentForPage (const juce::String& pageName) override;

    bool CanCloseDialog (const juce::String& dialogId) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

    /** A module's page, in registration order; the same page twice gives two buttons. */
    void AddModulePage (PrefPage* page);

    /** Takes out the first registration of that page; once none is left, a mirror of it that
        shows goes too. */
    void RemoveModulePage (PrefPage* page);

    /** Module buttons before the framework's: only before the first opening. */
    void SetModulePagesFirst (bool first) noexcept          { modulePagesFirst = first; }

    /** The module goes: its pages may go with it, so none is reached again, and a mirror that
        shows goes. Buttons already made stay and then show an empty page. */
    void ForgetModulePages();

    /** The registered pages that still exist, in order. */
    juce::Array<PrefPage*> GetModulePages() const;
    const juce::String& GetClosingPageName() const noexcept { return closingPageName; }
    const juce::String& GetCurrentPageName() const noexcept { return currentPageName; }
    bool ArePagesBuilt() const noexcept                     { return pagesBuilt; }

    /** The frame, null before the first opening. */
    SafeDialog* GetDialog() const noexcept                  { return dialog.get(); }

    /** The titles of the page buttons, in order. */
    juce::StringArray GetPageNames() const;

    /** The page component that shows, null when the page has none. */
    juce::Component* GetCurrentPage() const;

    /** The page-button of that title, null when there is none. */
    juce::Button* GetPageButton (const juce::String& title) const;

    PrefsSeams& GetSeams() noexcept                         { return seams; }
    bool IsStandalone() const;

    static constexpr int buttonSize = 64;
    static constexpr const char* audioPageName = "Audio/MIDI";

private:
    void buildPageButtons();
    void addFrameworkPage (const juce::String& title, bool downIsOver);
    void addModulePageButtons();

    /** Deletes the page that shows when it mirrors that page (any module page for null). */
    void dropMirrorOf (const PrefPage* page);

    juce::OwnedArray<juce::Drawable> icons;
    ZTCore* core;
    std::unique_ptr<SafeDialog> dialog;
    juce::String closingPageName, currentPageName;
    juce::Array<juce::Component::SafePointer<PrefPage>> modulePages;   // a page the module deletes reads null
    bool pagesBuilt = false;
    bool modulePagesFirst = false;
    bool droppingPage = false;
    PrefsSeams seams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTPreferencePanel)
};
