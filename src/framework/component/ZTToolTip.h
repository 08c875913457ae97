#pragma once

#include "framework/component/ZTTooltipLabel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class ZTComponent;
class ZTToolTipManager;

/** The value bubble of one widget: a speech bubble beside the widget with its display name and
    the value as the module formats it, following the value while it changes. It shows in one of
    three modes (held: a mouse button is held on the widget; hover: the mouse rests on it; plain:
    the value is being adjusted) or as an entry field for a new value, and fades away when the
    mode says it is no longer wanted.

    Made and deleted by its ZTToolTipManager; a child of the GUI manager (or of the widget's
    top-level component) while active. It keeps the widget by weak reference and tolerates its
    going. Threads: message thread only; no locks. */
class ZTToolTip : public juce::BubbleMessageComponent,
                  public juce::MultiTimer,
                  public juce::Label::Listener
{
public:
    /** Shows at once, in the given mode. */
    ZTToolTip (ZTToolTipManager& manager, ZTComponent* component, juce::Component* parent, bool held, bool hover);
    ~ZTToolTip() override;

    /** Becomes a polling child of its parent in the given mode, or leaves it. Asking for the
        state it is in already does nothing. */
    void SetActive (bool on, bool held, bool hover);

    /** Re-shows in another mode, unless it is editing. */
    void SetMode (bool held, bool hover);

    /** False once inactive; a bubble whose widget went deactivates here. */
    bool IsActive();

    bool IsHeld() const noexcept                    { return held; }
    bool IsHover() const noexcept                   { return hover; }
    bool IsEditing() const noexcept                 { return editing; }
    ZTComponent* GetComponent() const noexcept      { return component.get(); }
    const juce::String& GetShownText() const noexcept { return lastText; }
    const juce::AttributedString& GetAttributedText() const noexcept { return text; }

    /** Lays the current text out and points the bubble at the widget. */
    void UpdateBubble();

    /** Turns the bubble into an entry field holding the value text. */
    void EditValue();

    /** The entry field while editing (kept until the next edit), null before the first. */
    ZTTooltipLabel* GetLabel() const noexcept       { return label.get(); }

    static constexpr int pollTimerId = 1, hideTimerId = 2, fadeTimerId = 4;
    static constexpr int pollIntervalMs = 100, hideDelayMs = 250, fadeDelayMs = 250, fadeLengthMs = 250;

    // The bubble's own timer only watches for expiry, which this bubble never has.
    using juce::MultiTimer::startTimer;
    using juce::MultiTimer::stopTimer;
    using juce::MultiTimer::isTimerRunning;
    using juce::MultiTimer::getTimerInterval;
    using juce::BubbleMessageComponent::timerCallback;
    void timerCallback (int timerId) override;

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;

    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void labelTextChanged (juce::Label* changed) override;
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

private:
    void poll();
    void fadeOut();
    void startHide();
    bool referencesAlive() const;
    void commit (const juce::String& typed);

    ZTToolTipManager& manager;
    juce::WeakReference<ZTComponent> component;
    juce::Component::SafePointer<juce::Component> componentView;
    double lastValue = -1.0;
    juce::String lastText;
    juce::AttributedString text;
    juce::TextLayout layout;
    std::unique_ptr<ZTTooltipLabel> label;
    bool active = false, held = false, editing = false, hover = false;
    bool hoverPositionTaken = false;
    juce::Point<int> hoverPosition;
    juce::Component::SafePointer<juce::Component> parent;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTToolTip)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTToolTip)
};
