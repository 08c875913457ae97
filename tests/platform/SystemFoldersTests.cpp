/*
 * Checks where the special folders land under a temporary system root, how a Windows path is
 * joined onto a base folder, which names the scan codes give and which connection limits are
 * taken. The tests share no state, and the first alone builds a temporary root.
 */
#include "platform/ConnectionLimit.h"
#include "platform/KeyNames.h"
#include "platform/SystemRoot.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

using namespace olvane::platform;

TEST (SystemRoot, SpecialFoldersLieBelowTheRootOrTheHome)
{
    olvane::test::TemporarySystemRoot root;

    EXPECT_EQ (getSystemRoot(), root.systemRoot());
    EXPECT_EQ (getSpecialFolder (SpecialFolder::programFiles), root.systemRoot().getChildFile ("Program Files"));
    EXPECT_EQ (getSpecialFolder (SpecialFolder::commonFiles),
               root.systemRoot().getChildFile ("Program Files").getChildFile ("Common Files"));
    EXPECT_TRUE (getSpecialFolder (SpecialFolder::commonDocuments).isAChildOf (root.systemRoot()));
    EXPECT_TRUE (getSpecialFolder (SpecialFolder::desktop).isAChildOf (root.systemRoot()));
    EXPECT_EQ (getSpecialFolder (SpecialFolder::applicationData), root.applicationData());
}

TEST (SystemRoot, WindowsPathsJoinOneComponentAtATime)
{
    juce::File base ("/root");
    EXPECT_EQ (joinWindowsPath (base, "Common Files\\Avid\\Audio/Plug-Ins"),
               juce::File ("/root/Common Files/Avid/Audio/Plug-Ins"));
    EXPECT_EQ (joinWindowsPath (base, ""), base);
    // The text is a, two backslashes, b and one more backslash. Doubled and trailing separators
    // add no empty component, so the result is /root/a/b.
    EXPECT_EQ (joinWindowsPath (base, "a\\\\b\\"), juce::File ("/root/a/b"));
}

TEST (KeyNames, ScanCodesGiveTheKeyNames)
{
    struct Case { juce::uint32 code; const char* name; };
    // 0x100 on top of a code selects another key: 0x47 is "Num 7" but 0x147 is "Home". A code with
    // no name gives empty text.
    const Case cases[] = {
        { 0x01, "Esc" }, { 0x1e, "A" }, { 0x02, "1" }, { 0x1c, "Enter" }, { 0x39, "Space" },
        { 0x47, "Num 7" }, { 0x147, "Home" }, { 0x11c, "Num Enter" }, { 0x58, "F12" },
        { 0x00, "" }, { 0x7f, "" }, { 0x1ff, "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (getScanCodeName (c.code), c.name) << c.code;
}

TEST (ConnectionLimit, ReportsEightAndAcceptsSettings)
{
    EXPECT_EQ (getMaxConnectionsPerServer(), 8);
    EXPECT_TRUE (setMaxConnectionsPerServer (8));
    // Zero is refused.
    EXPECT_FALSE (setMaxConnectionsPerServer (0));
}
