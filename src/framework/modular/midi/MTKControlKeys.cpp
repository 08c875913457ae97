/*
 * Turns polled key states into press and release reports. The constructor fills a table that pairs
 * key presses with an action and an amount; Update checks that table against a caller's key-down
 * test and calls back where the answer differs from the state last seen. The table and the state
 * list share their indexes, so they must stay the same length. IsHandled searches the same table
 * but leaves the states alone.
 */
#include "framework/modular/midi/MTKControlKeys.h"

MTKControlKeys::MTKControlKeys()
{
    const auto none = juce::ModifierKeys();
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    // "+" and "_" are the shifted characters of the "=" and "-" keys: each physical key bends
    // with or without Shift.
    handledKeys = {
        { juce::KeyPress ('-', none, 0), Action::bendDown, 0.0f },
        { juce::KeyPress ('+', shift, 0), Action::bendUp, 0.0f },
        { juce::KeyPress ('_', shift, 0), Action::bendDown, 0.0f },
        { juce::KeyPress ('=', none, 0), Action::bendUp, 0.0f },
        { juce::KeyPress (juce::KeyPress::numberPadSubtract, none, 0), Action::bendDown, 0.0f },
        { juce::KeyPress (juce::KeyPress::numberPadAdd, none, 0), Action::bendUp, 0.0f },
    };

    // Digits 0 to 8 rise in steps of 0.11, so 5 gives 0.55 and 8 gives 0.88; 9 is set to 1.0
    // outright, as 0.99 would miss the top.
    for (int digit = 0; digit <= 9; ++digit)
        handledKeys.push_back ({ juce::KeyPress ('0' + digit, none, 0), Action::modulation,
                                 digit == 9 ? 1.0f : 0.11f * (float) digit });

    handledKeys.push_back ({ juce::KeyPress ('z', none, 0), Action::octaveDown, 0.0f });
    handledKeys.push_back ({ juce::KeyPress ('x', none, 0), Action::octaveUp, 0.0f });
    handledKeys.push_back ({ juce::KeyPress ('c', none, 0), Action::stepDown, 0.0f });
    handledKeys.push_back ({ juce::KeyPress ('v', none, 0), Action::stepUp, 0.0f });
    handledKeys.push_back ({ juce::KeyPress (juce::KeyPress::tabKey, none, 0), Action::sustain, 0.0f });
    handledKeys.push_back ({ juce::KeyPress (juce::KeyPress::tabKey, shift, 0), Action::sustainLock, 0.0f });
    // Must follow the last push_back: it sizes the state list that Update indexes alongside the
    // table.
    Reset();
}

int MTKControlKeys::modifierBits (juce::ModifierKeys mods) noexcept
{
    // Mouse button flags are dropped, so a button held on the mouse doesn't stop a key from
    // matching.
    return mods.getRawFlags() & (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                                 | juce::ModifierKeys::altModifier);
}

bool MTKControlKeys::IsHandled (const juce::KeyPress& key) const
{
    const auto lower = [] (int code)
    {
        return code < 256 ? (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) : code;
    };

    // Letters come in either case.
    for (const auto& handled : handledKeys)
        if (lower (handled.key.getKeyCode()) == lower (key.getKeyCode())
            && modifierBits (handled.key.getModifiers()) == modifierBits (key.getModifiers()))
            return true;

    return false;
}

bool MTKControlKeys::Update (const std::function<bool (const juce::KeyPress&)>& isKeyDown, juce::ModifierKeys held,
                             const std::function<void (const Key&, bool)>& changed)
{
    const int heldBits = modifierBits (held);
    bool any = false;

    for (size_t i = handledKeys.size(); i-- > 0;)
    {
        const auto& handled = handledKeys[i];
        // Modifiers are part of the state: adding Shift while Tab is down reports sustainLock
        // pressed and then sustain released in one pass, as the loop runs backwards.
        const bool down = isKeyDown (handled.key) && heldBits == modifierBits (handled.key.getModifiers());

        if (down != handledKeyDown[i])
        {
            // Stored before the callback, so a Reset made inside it isn't overwritten.
            handledKeyDown[i] = down;
            any = true;
            changed (handled, down);
        }
    }

    return any;
}

void MTKControlKeys::Reset()
{
    handledKeyDown.assign (handledKeys.size(), false);
}
