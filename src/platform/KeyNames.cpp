/*
 * Turns a scan code into a US-layout key name from two constant tables: bit 8 of the code picks
 * between a direct index for the plain keys and a search by code for the extended ones.
 */
#include "platform/KeyNames.h"

namespace olvane::platform
{
namespace
{
    // The names of the US layout, main block and keypad, indexed by scan code.
    constexpr const char* plainKeys[] = {
        "",       "Esc",    "1",      "2",      "3",     "4",      "5",     "6",          // 0x00
        "7",      "8",      "9",      "0",      "-",     "=",      "Backspace", "Tab",    // 0x08
        "Q",      "W",      "E",      "R",      "T",     "Y",      "U",     "I",          // 0x10
        "O",      "P",      "[",      "]",      "Enter", "Ctrl",   "A",     "S",          // 0x18
        "D",      "F",      "G",      "H",      "J",     "K",      "L",     ";",          // 0x20
        "'",      "`",      "Shift",  "\\",     "Z",     "X",      "C",     "V",          // 0x28
        "B",      "N",      "M",      ",",      ".",     "/",      "Right Shift", "Num *", // 0x30
        "Alt",    "Space",  "Caps Lock", "F1",  "F2",    "F3",     "F4",    "F5",         // 0x38
        "F6",     "F7",     "F8",     "F9",     "F10",   "Pause",  "Scroll Lock", "Num 7", // 0x40
        "Num 8",  "Num 9",  "Num -",  "Num 4",  "Num 5", "Num 6",  "Num +", "Num 1",      // 0x48
        "Num 2",  "Num 3",  "Num 0",  "Num Del", "Sys Req", "",    "",      "F11",        // 0x50
        "F12"                                                                              // 0x58
    };

    struct ExtendedKey { juce::uint32 code; const char* name; };

    // Codes are stored without the 0x100 bit, since the lookup compares them after masking. The
    // same low byte can name another key in the plain table: 0x47 is "Home" here and "Num 7"
    // there.
    constexpr ExtendedKey extendedKeys[] = {
        { 0x1c, "Num Enter" }, { 0x1d, "Right Ctrl" }, { 0x35, "Num /" },   { 0x37, "Prnt Scrn" },
        { 0x38, "Right Alt" }, { 0x45, "Num Lock" },   { 0x47, "Home" },    { 0x48, "Up" },
        { 0x49, "Page Up" },   { 0x4b, "Left" },       { 0x4d, "Right" },   { 0x4f, "End" },
        { 0x50, "Down" },      { 0x51, "Page Down" },  { 0x52, "Insert" },  { 0x53, "Delete" },
        { 0x5b, "Left Windows" }, { 0x5c, "Right Windows" }, { 0x5d, "Application" },
    };
} // namespace

juce::String getScanCodeName (juce::uint32 scanCode)
{
    // Drops the extended bit and everything above it, so 0x11d becomes 0x1d.
    auto code = scanCode & 0xff;

    if ((scanCode & 0x100) != 0)
    {
        for (auto& key : extendedKeys)
            if (key.code == code)
                return key.name;

        // No fallback to the plain table: 0x11e would otherwise come out as "A".
        return {};
    }

    // The masked code can reach 0xff while the table ends at 0x58, so the bound must be checked
    // before indexing.
    if (code < std::size (plainKeys))
        return plainKeys[code];

    return {};
}

} // namespace olvane::platform
