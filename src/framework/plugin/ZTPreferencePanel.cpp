/*
 * Builds a row of page buttons on the first opening, makes the component behind a button when JUCE
 * asks for it, and writes the preferences when the frame closes. ShowSettings drives the opening:
 * buttons first, then the frame, then the page remembered in the interface options.
 * createComponentForPage turns a translated title into a framework page, a mirror of a module's
 * page or the audio page, in that order. currentPageName is this class's own record of what was
 * asked for; closing the frame and dropping a mirror both rely on it.
 */
#include "framework/plugin/ZTPreferencePanel.h"

#include "dialogs/SafeDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/plugin/AccountPrefs.h"
#include "framework/plugin/AudioPrefs.h"
#include "framework/plugin/CablePrefPage.h"
#include "framework/plugin/GeneralPrefs.h"
#include "framework/plugin/InterfacePrefs.h"
#include "framework/plugin/PluginPrefsPage.h"
#include "framework/plugin/PrefIcons.h"
#include "framework/plugin/PrefPage.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"

ZTPreferencePanel::ZTPreferencePanel (ZTCore* instanceCore, PrefsSeams panelSeams)
    : core (instanceCore), seams (std::move (panelSeams))
{
    setButtonSize (buttonSize);
}

ZTPreferencePanel::~ZTPreferencePanel()
{
    // The frame is closed while the panel's members still exist, because this panel is its
    // listener and its content.
    if (dialog != nullptr)
        dialog->CloseDialog();

    dialog.reset();
    modulePages.clear();
}

bool ZTPreferencePanel::IsStandalone() const
{
    // A seam that is set decides alone; the component's own answer counts only without one.
    return seams.isStandalone != nullptr ? seams.isStandalone() : ZTComponent::IsStandalone();
}

//==============================================================================
void ZTPreferencePanel::AddModulePage (PrefPage* page)
{
    modulePages.add (page);
}

void ZTPreferencePanel::RemoveModulePage (PrefPage* page)
{
    for (int i = 0; i < modulePages.size(); ++i)
    {
        // Stops at the first match, so a page registered twice keeps its second entry.
        if (modulePages.getReference (i) == page)
        {
            modulePages.remove (i);
            break;
        }
    }

    // With a second registration left, the page still belongs to the panel and its mirror may stay
    // on show.
    if (page != nullptr && ! GetModulePages().contains (page))
        dropMirrorOf (page);
}

juce::Array<PrefPage*> ZTPreferencePanel::GetModulePages() const
{
    juce::Array<PrefPage*> pages;

    // Entries whose page was deleted are skipped but not taken out, so an index in the result need
    // not match one in modulePages.
    for (auto& page : modulePages)
        if (page != nullptr)
            pages.add (page.getComponent());

    return pages;
}

void ZTPreferencePanel::ForgetModulePages()
{
    modulePages.clear();
    dropMirrorOf (nullptr);
}

void ZTPreferencePanel::dropMirrorOf (const PrefPage* page)
{
    // Only a mirror is dropped: when a framework page shows, the module's pages can go without
    // touching it.
    auto* mirror = dynamic_cast<PluginPrefsPage*> (GetCurrentPage());

    if (mirror == nullptr || (page != nullptr && ! mirror->Mirrors (page)))
        return;

    // JUCE's panel deletes its page only to make the next one: a name no page has makes none.
    droppingPage = true;
    // JUCE ignores a request for the page it already shows, so the name must differ from the
    // current one as well as match no page. While droppingPage is set, createComponentForPage
    // returns null before it records this made-up name.
    setCurrentPage (juce::String::charToString (1) + currentPageName);
    droppingPage = false;
    currentPageName.clear();
}

//==============================================================================
void ZTPreferencePanel::addFrameworkPage (const juce::String& title, bool downIsOver)
{
    auto* normal = icons.add (PrefIcons::Create (title, PrefIcons::normal));
    auto* over = icons.add (PrefIcons::Create (title, PrefIcons::over));
    // The same drawable serves for over and down here. It is added to icons once, since the array
    // owns its entries and would delete a second entry again.
    auto* down = downIsOver ? over : icons.add (PrefIcons::Create (title, PrefIcons::down));
    addSettingsPage (juce::translate (title), normal, over, down);
}

void ZTPreferencePanel::addModulePageButtons()
{
    for (auto* page : GetModulePages())
    {
        // A state without a readable image stays null, and the button is added all the same.
        juce::Drawable* images[3] {};

        for (int state = 0; state < 3; ++state)
        {
            const auto* data = page->GetIconData (state);
            const auto size = page->GetIconDataSize (state);

            // The module's bytes are checked by JUCE's image readers, which refuse what they
            // cannot read; only a positive size with data is handed over.
            if (data != nullptr && size > 0)
                images[state] = icons.add (juce::Drawable::createFromImageData (data, (size_t) size));
        }

        // A page without a name still gets its button, with an empty title, but
        // createComponentForPage cannot match it to a page.
        const auto* name = page->GetPageName();
        addSettingsPage (name != nullptr ? juce::String::fromUTF8 (name) : juce::String(),
                         images[0], images[1], images[2]);
    }
}

void ZTPreferencePanel::buildPageButtons()
{
    // Sets the flag and reads its old value in one step. Later openings return here, so a module
    // page registered after the first opening gets no button.
    if (std::exchange (pagesBuilt, true))
        return;

    if (modulePagesFirst)
        addModulePageButtons();

    addFrameworkPage ("General", false);
    addFrameworkPage ("Interface", false);
    addFrameworkPage ("Account", false);

    if (ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables)
        addFrameworkPage ("Cables", false);

    if (IsStandalone())
        addFrameworkPage (audioPageName, true);

    if (! modulePagesFirst)
        addModulePageButtons();
}

void ZTPreferencePanel::ShowSettings()
{
    buildPageButtons();
    setSize (500, 400);

    if (dialog == nullptr)
    {
        dialog = std::make_unique<SafeDialog> (core != nullptr, false, false);
        dialog->listener = this;
        dialog->scaleToFit = true;
    }

    auto* window = core != nullptr ? core->GetGuiManager() : nullptr;
    dialog->ShowCentred (window, this, juce::translate ("Settings"), "Settings");

    // JUCE keeps the page of the last opening and does not make it again when the same name is
    // selected. Its controls are therefore refreshed here, before the remembered page is chosen.
    for (auto* child : getChildren())
        if (auto* page = dynamic_cast<PrefPage*> (child))
            page->RefreshControls();

    auto page = ZTPrefs::GetInterfaceOptions()->lastPrefPage;

    // The remembered page may have no place this time: the audio page outside the standalone
    // program, or the cables page with its switch off. Those cases, and nothing remembered, are
    // replaced by "General".
    if (page.isEmpty()
        || (page == audioPageName && ! IsStandalone())
        || (page == "Cables" && ! ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables))
        page = "General";

    setCurrentPage (page);
}

//==============================================================================
juce::Component* ZTPreferencePanel::createComponentForPage (const juce::String& pageName)
{
    // JUCE asks for a page only when it becomes the current one, and keeps its name to itself.
    if (droppingPage)
        return nullptr;

    // Recorded before a page is found, so a title whose page cannot be made still counts as the
    // current one.
    currentPageName = pageName;
    std::unique_ptr<juce::Component> page;

    // The framework's pages need the core. Without it, only mirrors and the audio page can be
    // made.
    if (core != nullptr)
    {
        if (pageName == juce::translate ("General"))
            page = std::make_unique<GeneralPrefs> (*core, seams);
        else if (pageName == juce::translate ("Cables"))
            page = std::make_unique<CablePrefPage> (*core);
        else if (pageName == juce::translate ("Interface"))
            page = std::make_unique<InterfacePrefs> (*core);
        else if (pageName == juce::translate ("Account"))
            page = std::make_unique<AccountPrefs> (core->GetGuiManager(), *core,
                                                   seams.updater != nullptr ? seams.updater() : nullptr, seams);

        // A framework page returns here, ahead of the module's pages, so a module page with the
        // same title is not reached. The caller takes ownership.
        if (page != nullptr)
        {
            page->setName (pageName);
            page->setComponentID (pageName);
            return page.release();
        }
    }

    for (auto* source : GetModulePages())
    {
        const auto* name = source->GetPageName();

        // The first registered page of that name wins. The mirror belongs to JUCE's panel, while
        // the source stays the module's.
        if (name != nullptr && juce::String::fromUTF8 (name) == pageName)
            return new PluginPrefsPage (*source);
    }

    // A module page of that name wins; otherwise the standalone program's devices.
    if (pageName == juce::translate (audioPageName) && IsStandalone() && seams.deviceManager != nullptr)
    {
        // The seam may be set and still give no manager; the title then has no page.
        if (auto* devices = seams.deviceManager())
        {
            auto audio = std::make_unique<AudioPrefs> (*devices, seams.deviceManager);
            audio->setName (pageName);
            audio->setComponentID (pageName);
            return audio.release();
        }
    }

    return nullptr;
}

//==============================================================================
bool ZTPreferencePanel::CanCloseDialog (const juce::String&)
{
    auto* prefs = ZTPrefs::getInstance();

    if (dialog != nullptr)
    {
        // The page finishes before the broadcast and the save below, so what it stores on closing
        // is part of both.
        for (auto* child : getChildren())
            if (auto* page = dynamic_cast<PrefPage*> (child))
                page->PageClosing();

        closingPageName = currentPageName;
        ZTPrefs::GetInterfaceOptions()->lastPrefPage = closingPageName;
        prefs->sendActionMessage (Events::prefsChanged);
    }

    // Comes after lastPrefPage is set, so the file holds the page to open next time. It is written
    // even without a frame, and the closing is not refused.
    prefs->SavePrefs();
    return true;
}

bool ZTPreferencePanel::DialogResult (const juce::String&, int, juce::var)
{
    return true;
}

//==============================================================================
juce::StringArray ZTPreferencePanel::GetPageNames() const
{
    juce::StringArray names;

    // Buttons are told from the page by their type alone, here and in the two lookups below.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::DrawableButton*> (child) != nullptr)
            names.add (child->getName());

    return names;
}

juce::Component* ZTPreferencePanel::GetCurrentPage() const
{
    // The first child that is not a page button counts as the page, so another kind of child added
    // to the panel would be mistaken for it.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::DrawableButton*> (child) == nullptr)
            return child;

    return nullptr;
}

juce::Button* ZTPreferencePanel::GetPageButton (const juce::String& title) const
{
    // With two buttons of the same title, the first is returned.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::DrawableButton*> (child); button != nullptr && button->getName() == title)
            return button;

    return nullptr;
}
