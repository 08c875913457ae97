#pragma once

/** How the MIDI side panel tells a tab that it became, or stopped being, the shown tab.
    Message thread. */
class TabPanelEvents
{
public:
    virtual ~TabPanelEvents() = default;

    virtual void TabShown()                                  {}
    virtual void TabHidden()                                 {}
};
