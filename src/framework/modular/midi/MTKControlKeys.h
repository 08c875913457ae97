#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The performance keyboard's control keys: the 22 key presses that bend, set the modulation,
    shift the octave, step the keys and hold the sustain, each matching only with exactly its
    Shift, Ctrl and Alt, and the down state last seen of each. Message thread. */
class MTKControlKeys
{
public:
    enum class Action { bendDown, bendUp, modulation, octaveDown, octaveUp, stepDown, stepUp, sustain, sustainLock };

    struct Key
    {
        juce::KeyPress key;
        Action action;
        float amount;   ///< the modulation of a number key
    };

    MTKControlKeys();

    /** Whether a key press is one of the control keys, modifiers included. */
    bool IsHandled (const juce::KeyPress&) const;

    /** Checks every key, last to first, against what is down now and the modifiers held; each
        key whose state differs from the last seen is updated and handed to `changed` with its new
        state. True when any changed. */
    bool Update (const std::function<bool (const juce::KeyPress&)>& isKeyDown, juce::ModifierKeys held,
                 const std::function<void (const Key&, bool isDown)>& changed);

    /** Every key counts as up again. */
    void Reset();

    int Size() const noexcept      { return (int) handledKeys.size(); }

private:
    static int modifierBits (juce::ModifierKeys) noexcept;

    std::vector<Key> handledKeys;
    std::vector<bool> handledKeyDown;
};
