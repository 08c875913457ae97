/*
 * Checks what the product code answers about names, progress and programs on disk. The path and
 * progress tests call their functions directly, the first with a temporary root for its folders
 * and link. The standalone test takes a product from the shared fixture, puts a shell script where
 * the program belongs and reads back the argument the script was started with.
 */
#include "ProductFixture.h"
#include "catalog/JucePrinters.h"

#include "products/SafePathComponent.h"

using namespace olvane::test;

using ProductQueries = ProductTest;

TEST (ProductPaths, OnlyOneHarmlessComponentIsAccepted)
{
    // Only "." and ".." are refused for their dots, so "..." passes as an ordinary name.
    // Separators of both kinds, a colon and control characters are refused wherever they stand.
    const std::pair<const char*, bool> cases[] = {
        { "Glasswing Reverb", true }, { "A-B_c (x64) 2.0", true }, { "", false }, { ".", false }, { "..", false },
        { "../x", false }, { "a/b", false }, { "a\\b", false }, { "c:", false }, { "tab\there", false }, { "...", true },
    };

    for (auto [name, safe] : cases)
        EXPECT_EQ (olvane::products::IsSafePathComponent (name), safe) << name;

    EXPECT_FALSE (olvane::products::IsSafePathComponent (juce::String::charToString (0x7f)));

    TemporarySystemRoot root;
    auto parent = root.root().getChildFile ("parent");
    // The test has not created parent yet, so a plain child is answered from the path alone. A
    // refusal is an empty File, which callers have to test for.
    EXPECT_EQ (olvane::products::ChildInside (parent, "x"), parent.getChildFile ("x"));
    EXPECT_EQ (olvane::products::ChildInside (parent, "../x"), juce::File());

    // A link inside the parent that leads out of it is refused.
    ASSERT_TRUE (parent.createDirectory().wasOk());
    ASSERT_TRUE (root.root().getChildFile ("outside").createDirectory().wasOk());
    // JUCE calls this on the target and passes the link to create, so parent/link points to
    // outside. The name itself is a plain component; only following the link shows that it leaves
    // parent.
    ASSERT_TRUE (root.root().getChildFile ("outside").createSymbolicLink (parent.getChildFile ("link"), true));
    EXPECT_EQ (olvane::products::ChildInside (parent, "link"), juce::File());
}

TEST (ProductProgress, EachDownloadWeighsByItsSize)
{
    auto sized = [] (const char* id, juce::int64 size)
    {
        auto r = makeRecord (id, "plugins", id);
        r.download_size = size;
        return r;
    };

    auto percent = [] (const juce::String& id) { return id == "a" ? 50 : 100; };

    struct Case { juce::Array<ProductRecord> records; double expected; };
    // In the first case (100 * 50 + 300 * 100) / 400 gives 87.5, where a plain mean would give 75.
    // An empty list and a total size of zero both answer 0 instead of dividing by zero.
    const Case cases[] = {
        { { sized ("a", 100), sized ("b", 300) }, 87.5 },
        { {}, 0.0 },
        { { sized ("a", 0), sized ("b", 0) }, 0.0 },
        { { sized ("a", (juce::int64) 3 << 40) }, 50.0 },      // sizes past 32 bits stay exact
    };

    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (VaskelProduct::CombineDownloadProgress (c.records, percent), c.expected);
}

TEST_F (ProductQueries, AStandaloneStartsWithItsFolderAndNothingElseStarts)
{
    auto exe = installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "");
    // Plain line feeds are asked for because a carriage return after /bin/sh would become part of
    // the interpreter's name. The script writes each argument on a line of its own to a file
    // beside itself.
    exe.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit 0\n", false, false, "\n");
    olvane::platform::writeFileVersion (exe, "2.1.0.0");
    ASSERT_TRUE (exe.setExecutePermission (true));

    auto product = glasswing();
    ASSERT_EQ (product->GetStandaloneExecutables(), juce::StringArray (exe.getFullPathName()));
    EXPECT_TRUE (product->StandaloneExeExists());

    // With one executable only index 0 is valid; -1 and 1 are the nearest values outside the
    // range.
    EXPECT_FALSE (product->RunStandalone (-1));
    EXPECT_FALSE (product->RunStandalone (1));
    ASSERT_TRUE (product->RunStandalone (0));

    auto args = exe.getSiblingFile (exe.getFileName() + ".args");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return args.loadFileAsString().isNotEmpty(); }));
    EXPECT_EQ (args.loadFileAsString().trimEnd(), exe.getParentDirectory().getFullPathName());

    // Without the execute permission it is not started, and the caller hears so.
    args.deleteFile();
    ASSERT_TRUE (exe.setExecutePermission (false));
    // Shared with the callback, so an answer after a failed wait still has somewhere to go. The
    // optional keeps "no answer yet" apart from "not started".
    auto answer = std::make_shared<std::optional<bool>>();
    // RunStandalone returns true here although the program cannot start: the return value covers
    // the index, and the failure arrives later through the callback.
    ASSERT_TRUE (product->RunStandalone (0, [answer] (bool started) { *answer = started; }));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return answer->has_value(); }));
    EXPECT_FALSE (answer->value());
    EXPECT_FALSE (args.exists());
}
