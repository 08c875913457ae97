#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The lowest checks of bytes from outside (files other programs or users wrote, a server's
    replies), kept here so that every library, this one included, checks them the same way before
    JUCE reads them. olvane::services re-exports them beside its other checks of outside input. */
namespace olvane::platform
{
/** Whether the bytes are well-formed UTF-8 in the strict sense: no overlong form, no surrogate
    half, nothing above U+10FFFF, no sequence cut short. JUCE's own test lets those through, and
    its strings then size a copy by one reading of the bytes and copy by another. Zero bytes are
    characters here; callers decide whether they may stand in the text. */
bool IsStrictUTF8 (const void* data, size_t size);

/** How deep JSON from outside may nest: JUCE's parser recurses once per bracket. */
constexpr int maxJsonDepth = 64;

/** Whether JUCE's JSON parser may read the bytes: strict UTF-8, holding one object or array as
    JSON writes it (between whitespace), nested at most maxJsonDepth deep, with at most 18 digits
    before a number's point and 9 in its exponent (JUCE adds the digits up in 64-bit and 32-bit
    integers, which overflow beyond that), and strings with no raw control character. Besides
    JSON's escapes, "\a" is taken, since JUCE's writer uses it. Linear in the bytes. */
bool IsParsableJson (const void* data, size_t size);

/** The value the bytes hold, in the kinds JUCE's parser builds (an integer of up to 31 bits is an
    int, a longer one an int64, one with a fraction or exponent a double), when IsParsableJson
    allows them; void otherwise. Unlike JUCE's parser it reads what JSON means: a double is
    correctly rounded (one beyond what a double holds is never an infinity: a member holding it
    is left out, so that its reader takes its default, and an item of an array is void), an
    escaped pair of UTF-16 halves is the one character they encode, and a half without its partner
    is U+FFFD. One pass over the bytes checks them and builds the value, reading none past the
    end and making no copy of them as text: a store page is read once, not checked, copied and
    parsed. Linear in the bytes. */
juce::var ParseOutsideJson (const void* data, size_t size);

} // namespace olvane::platform
