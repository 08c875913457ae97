/*
 * Writes version records to files and reads them back, then checks that unsuitable targets and
 * texts are refused. The record is stored in the file after its content, so the tests also compare
 * the leading bytes and the total size.
 */
#include "platform/FileVersion.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

using namespace olvane::platform;

TEST (FileVersion, ARecordWrittenIsReadBackAndReplacedWithoutTouchingTheContent)
{
    olvane::test::TemporarySystemRoot root;
    auto file = root.makeFile ("Synth.so", "payload bytes");

    EXPECT_EQ (readFileVersion (file), "");
    ASSERT_TRUE (writeFileVersion (file, "1.2.3.4"));
    EXPECT_EQ (readFileVersion (file), "1.2.3.4");

    ASSERT_TRUE (writeFileVersion (file, "1.10"));
    EXPECT_EQ (readFileVersion (file), "1.10");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes.getData(), 13), "payload bytes");
    EXPECT_EQ ((int) bytes.getSize(), 13 + 4 + 1 + 8);
}

TEST (FileVersion, FoldersMissingFilesAndBadTextsHaveNoVersion)
{
    olvane::test::TemporarySystemRoot root;
    auto bundle = root.root().getChildFile ("Synth.vst3");
    ASSERT_TRUE (bundle.createDirectory().wasOk());
    // A single byte is less than the fixed part of a record, so reading has to cope with a file
    // too short to hold one.
    auto file = root.makeFile ("tiny", "x");

    EXPECT_EQ (readFileVersion (bundle), "");
    EXPECT_EQ (readFileVersion (root.root().getChildFile ("absent")), "");
    EXPECT_FALSE (writeFileVersion (bundle, "1.0"));
    EXPECT_FALSE (writeFileVersion (file, ""));
    // One character beyond the longest text allowed.
    EXPECT_FALSE (writeFileVersion (file, juce::String::repeatedString ("9", maxFileVersionLength + 1)));
    EXPECT_FALSE (writeFileVersion (file, "1.0\n"));
    EXPECT_EQ (readFileVersion (file), "");
}
