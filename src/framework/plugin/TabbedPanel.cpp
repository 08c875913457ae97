/*
 * Switches the side panel between a single mapping page and a set of tabs, and keeps the tab
 * selection in step with the preferences. A tab change arrives in changeListenerCallback, which
 * notifies the old page, stores the new index and notifies the new page. A selection that cannot
 * be made at once only sets a flag, which the async update and the visibility callbacks carry
 * until the panel is on screen.
 */
#include "framework/plugin/TabbedPanel.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/ControllerMapTab.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/modular/midi/MPETab.h"
#include "framework/modular/midi/TabPanelEvents.h"
#include "services/ZTPrefs.h"

namespace tabbedpanel
{
// Interface options are touched only while the preferences have a user. Without one, MPE counts as
// off, the remembered tab is 0 and nothing is stored.
bool mpeModeOn()
{
    return ZTPrefs::GetUserCount() > 0 && ZTPrefs::GetInterfaceOptions()->mpeMode;
}

int rememberedTab()
{
    return ZTPrefs::GetUserCount() > 0 ? ZTPrefs::GetInterfaceOptions()->lastTabShowing : 0;
}

void rememberTab (int index)
{
    if (ZTPrefs::GetUserCount() > 0)
        ZTPrefs::GetInterfaceOptions()->lastTabShowing = index;
}

ControlMappingManager* mappingOf (ZTCore* core)
{
    return core != nullptr ? dynamic_cast<ControlMappingManager*> (core->GetControlMapping()) : nullptr;
}

// Null for an index outside the tabs, such as -1, and for a page that does not take these events.
TabPanelEvents* pageEvents (MyTabbedComponent& tabs, int index)
{
    return dynamic_cast<TabPanelEvents*> (tabs.getTabContentComponent (index));
}
} // namespace tabbedpanel

//==============================================================================
TabbedPanel::TabbedPanel (ZTCore* owningCore)
    : core (owningCore)
{
    if (tabbedpanel::mpeModeOn())
        buildTabs();
    else
        buildMapOnly();

    setSize (600, 400);
}

TabbedPanel::~TabbedPanel()
{
    // The queued update and the listener go first, so neither can call into a half-destroyed
    // panel.
    cancelPendingUpdate();

    if (tabs != nullptr)
        tabs->removeChangeListener (this);

    auto* mapping = tabbedpanel::mappingOf (core);

    if (mapping != nullptr)
        mapping->SetLearning (false);

    // The MPE page's highlight must not outlive the panel on the module's controls.
    if (auto* mpe = core != nullptr ? dynamic_cast<MPEMappingManager*> (core->GetMPEMapping()) : nullptr)
    {
        if (mpe->GetHighlightControls())
        {
            mpe->SetHighlightControls (false);

            if (auto* container = core->GetContainer())
                container->RepaintAll();
        }
    }

    if (mapping != nullptr)
        mapping->stopTimer();

    tabs.reset();
    mapTab.reset();
}

void TabbedPanel::buildMapOnly()
{
    mapOnly = true;
    mapTab = std::make_unique<ControllerMapTab> (core);
    addAndMakeVisible (*mapTab);

    // The mapping meters run while the page shows.
    if (auto* mapping = tabbedpanel::mappingOf (core))
        mapping->startTimer (20);
}

void TabbedPanel::buildTabs()
{
    tabs = std::make_unique<MyTabbedComponent>();
    addAndMakeVisible (*tabs);
    tabs->setTabBarDepth (tabBarDepth);
    tabs->addTab (TRANS ("MIDI"), juce::Colour (tabColour), new ControllerMapTab (core), true);

    if (tabbedpanel::mpeModeOn())
        tabs->addTab (TRANS ("MPE"), juce::Colour (tabColour), new MPETab (core), true);

    // Adding the first tab selects it. Clearing that leaves no current tab, so a later selection
    // of 0 or 1 counts as a change.
    tabs->getTabbedButtonBar().setCurrentTabIndex (-1);
    tabs->setBounds (0, 0, 200, 837);
    tabs->addChangeListener (this);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (backgroundColour));
}

void TabbedPanel::dropPages()
{
    if (tabs != nullptr)
        tabs->removeChangeListener (this);

    tabs.reset();
    mapTab.reset();
    mapOnly = false;
}

void TabbedPanel::RebuildTabs (bool withMPE)
{
    dropPages();

    if (! withMPE)
    {
        buildMapOnly();
    }
    else
    {
        buildTabs();

        // On screen the MPE tab is chosen directly; off screen the request selects the remembered
        // tab when it is served.
        if (tabs->getCurrentTabIndex() != 1)
        {
            if (! isShowing())
                requestSelection();
            else
                tabs->setCurrentTabIndex (1);
        }
    }

    resized();
}

void TabbedPanel::requestSelection()
{
    selectTabPending = true;
    triggerAsyncUpdate();
}

// The index is not kept when the call falls through to a request, which later selects the
// remembered tab. Asking for the tab that is already current takes that path too.
void TabbedPanel::SetCurrentTab (int index)
{
    if (tabs != nullptr && index != tabs->getCurrentTabIndex() && isShowing())
        tabs->setCurrentTabIndex (index);
    else
        requestSelection();
}

int TabbedPanel::GetCurrentTab() const
{
    return tabs != nullptr ? tabs->getCurrentTabIndex() : 0;
}

void TabbedPanel::UpdateMPETab()
{
    if (tabs == nullptr)
        return;

    if (auto* page = dynamic_cast<MPETab*> (tabs->getTabContentComponent (1)))
        page->Refresh();
}

void TabbedPanel::handleAsyncUpdate()
{
    // A hidden panel keeps its selection pending until it shows.
    if (isShowing())
        ServePendingSelection();
}

void TabbedPanel::ServePendingSelection()
{
    // Clearing the flag first makes a second call do nothing. In single-page mode the request is
    // used up without a selection.
    if (! std::exchange (selectTabPending, false))
        return;

    if (tabs != nullptr)
        tabs->setCurrentTabIndex (tabbedpanel::rememberedTab());
}

void TabbedPanel::visibilityChanged()
{
    if (selectTabPending && isShowing())
        triggerAsyncUpdate();
}

// A parent coming on screen can make the panel show without its own visible flag changing.
void TabbedPanel::parentHierarchyChanged()
{
    visibilityChanged();
}

void TabbedPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (tabs == nullptr || source != tabs.get())
        return;

    // The component has already switched, so the old page is found through the remembered index,
    // which may be overwritten only afterwards. Going from tab 0 to tab 1: page 0 is told it is
    // hidden, 1 is stored, page 1 is told it is shown.
    if (auto* previous = tabbedpanel::pageEvents (*tabs, tabbedpanel::rememberedTab()))
        previous->TabHidden();

    const int current = tabs->getCurrentTabIndex();
    tabbedpanel::rememberTab (current);

    if (auto* page = tabbedpanel::pageEvents (*tabs, current))
        page->TabShown();
}

void TabbedPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void TabbedPanel::resized()
{
    if (tabs != nullptr)
        tabs->setBounds (getLocalBounds());
    else if (mapTab != nullptr)
        mapTab->setBounds (getLocalBounds());
}
