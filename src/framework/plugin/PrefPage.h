#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The base of every page of the preference panel: the framework's own pages and the pages a
    module registers. A module's page crosses a library boundary, so texts arrive as plain
    zero-terminated UTF-8 and the table of virtual operations keeps its order.

    The four set-by-name operations look at direct children only and act on the first child of
    that name, whatever its kind: a second control with the same name is never reached. Clicks and
    combo-box changes are posted, so their listeners run after the call has returned.

    Message thread only. */
class PrefPage : public juce::Component
{
public:
    /** Re-reads the preferences into the controls without change notifications. */
    virtual void RefreshControls() {}

    /** The panel is about to close while this page shows. */
    virtual void PageClosing() {}

    /** A module page's button title; null for the framework's pages. */
    virtual const char* GetPageName()                       { return nullptr; }

    /** Image data of a module page's button for state 0 (normal), 1 (over) or 2 (down). */
    virtual const void* GetIconData (int /*state*/)         { return nullptr; }
    virtual int GetIconDataSize (int /*state*/)             { return 0; }

    virtual void SetControlText (const char* name, const char* text);
    virtual void SetControlValue (const char* name, double value);
    virtual void ClickControl (const char* name);
    virtual void SetControlSelectedId (const char* name, int id);

    /** The first direct child with exactly that component name, or null. */
    juce::Component* FindDirectChild (const juce::String& name) const;

    /** What every framework page paints behind its controls. */
    static constexpr juce::uint32 backgroundColour = 0xFF282828;

    /** The look of the captions and notes on the framework's pages. */
    static void StyleLabel (juce::Label& label, juce::Justification justification, bool bold = false);
};
