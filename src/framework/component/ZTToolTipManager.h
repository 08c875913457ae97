#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZTComponent;
class ZTToolTip;

/** The value bubbles of one plugin instance: waits for the mouse to rest on a value widget,
    keeps at most one bubble per widget (and owns them), opens a bubble's entry field, and
    deletes bubbles that went inactive on a periodic clean-up.

    Threads: message thread only (its timers, the tooltip window's polls and the widgets' calls);
    no locks. Bubbles are children of the owner component, which must outlive the manager or be
    watched through its weak reference. */
class ZTToolTipManager : public juce::MultiTimer
{
public:
    explicit ZTToolTipManager (juce::Component& owner);

    /** Deletes every bubble. */
    ~ZTToolTipManager() override;

    /** The tooltip window found a value widget under the mouse (or nothing, with null). The
        bubble shows once the mouse has rested within 2 pixels for the hover delay. */
    void ComponentHovered (ZTComponent* component);

    /** Shows the widget's bubble: held while a mouse button is held on it, hover for a resting
        mouse, plain while the value changes. Nothing while suspended or a bubble edits. */
    void ShowValueTip (ZTComponent* component, bool held, bool hover);

    /** Opens the widget's bubble as an entry field for a new value. */
    void EditValue (ZTComponent* component);

    /** While suspended no bubble shows and the clean-up rests. */
    void SetSuspended (bool shouldBeSuspended);
    bool IsSuspended() const noexcept                          { return suspended; }

    void DeleteAllTips();

    void SetHoverDelay (int milliseconds) noexcept             { hoverDelayMs = milliseconds; }
    int GetHoverDelay() const noexcept                         { return hoverDelayMs; }

    /** Set while some bubble is an entry field; widgets then draw no hover look. */
    bool IsEditing() const noexcept                            { return editing; }
    void SetEditing (bool isEditing) noexcept                  { editing = isEditing; }

    /** The widget's bubble, or null. */
    ZTToolTip* FindTip (ZTComponent* component) const;
    int GetNumTips() const noexcept                            { return tips.size(); }

    /** The widget waiting for its hover bubble, null when none. */
    ZTComponent* GetHovered() const noexcept                   { return hovered.get(); }

    /** Where the mouse is on screen; the desktop's mouse unless replaced (tests). Bubbles made
        afterwards read it too. */
    using MousePosition = std::function<juce::Point<int>()>;
    void SetMousePositionSource (MousePosition source);
    juce::Point<int> GetMousePosition() const;

    static constexpr int cleanupTimerId = 1, hoverTimerId = 2;
    static constexpr int cleanupIntervalMs = 5000;

    void timerCallback (int timerId) override;

private:
    ZTToolTip* findTipPruning (ZTComponent* component);
    ZTToolTip* makeTip (ZTComponent* component, bool held, bool hover);
    void cleanUp();
    void startCleanup();

    bool suspended = false;
    juce::Array<juce::WeakReference<ZTToolTip>> tips;
    juce::Component::SafePointer<juce::Component> owner;
    juce::WeakReference<ZTComponent> hovered;
    juce::Point<int> hoverPosition;
    int hoverDelayMs = 700;
    bool editing = false;
    MousePosition mousePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTToolTipManager)
};
