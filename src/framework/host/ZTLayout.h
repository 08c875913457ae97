#pragma once

#include "framework/component/ContainerLayout.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

class ModuleHost;
class ZTComponent;

/** One named arrangement of a module's widgets: a content size and the position each widget of
    the arrangement takes. Applying it hides every other widget of the module (those inside
    component containers excepted: their groups decide), moves and shows its own, and resizes the
    module container, the GUI manager and the plugin editor to its size.

    A layout is applied when the message "UpdateControls", which it posts to itself through its
    own broadcaster, arrives; a module selecting a layout sees the new arrangement after the slot
    has returned. Entries hold their widgets weakly and are dropped when a widget goes.

    Threads: message thread only. */
class ZTLayout : public ContainerLayout,
                 public juce::ActionBroadcaster,
                 public juce::ActionListener
{
public:
    static constexpr const char* updateMessage = "UpdateControls";
    static constexpr const char* secondPassMessage = "UpdateControlsForAAXPlugin";

    /** The host gives the layout its instance, the selected layout's name and the module file. */
    explicit ZTLayout (ModuleHost& host);
    ~ZTLayout() override;

    void SetName (const juce::String& newName)                { name = newName; }
    juce::String GetName() const override                     { return name; }
    void SetContentSize (int w, int h) noexcept               { width = w; height = h; }
    int GetWidth() const noexcept                             { return width; }
    int GetHeight() const noexcept                            { return height; }

    /** Nothing for a null widget, one already held, or one inside a component container. */
    virtual void AddComponent (ZTComponent* component, int x, int y);

    /** Looks the id up in the module container; false when nothing is found. */
    bool AddComponentById (int id, int x, int y);

    bool ContainsComponent (const ZTComponent* component) const;
    int GetNumEntries() const noexcept                        { return entries.size(); }

    /** Forgets the first entry that names this widget. */
    void RemoveComponent (const ZTComponent* component) override;

    /** Hides the module's other widgets, then moves and shows this layout's, last entry first.
        Unless forced, only while this is the host's selected layout. */
    void Apply (bool force);

    /** Posts "UpdateControls" to this layout and its other listeners. */
    void BroadcastUpdateControls() override;

    void actionListenerCallback (const juce::String& message) override;

private:
    struct Entry
    {
        juce::WeakReference<ZTComponent> component;
        const ZTComponent* key = nullptr;   // tells the entry apart once the widget has gone
        int x = 0, y = 0;
    };

    void update();

    ModuleHost& host;
    juce::Array<Entry> entries;
    juce::String name;
    int width = 0, height = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTLayout)
};
