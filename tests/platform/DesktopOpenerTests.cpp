/*
 * Checks which addresses and files the desktop opener accepts and what exactly it passes on. With
 * OLVANE_OPEN_LOG set, openings are recorded as lines in a file, which the fixture reads back. The
 * last test unsets that variable and puts its own xdg-open first on the PATH, so the real
 * launching path runs without a desktop.
 */
#include "platform/DesktopOpener.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace olvane::platform;

namespace
{
    /** Points $OLVANE_OPEN_LOG (or $PATH) at a temporary place while it lives. */
    struct ScopedEnvironment
    {
        // Only the pointer to the name is kept, so the name must outlive this object; the callers
        // pass string literals.
        ScopedEnvironment (const char* name, const juce::String& value) : variable (name)
        {
            // The old value is copied before setenv, which may invalidate the pointer that getenv
            // returned.
            if (auto* old = std::getenv (name))
                previous = juce::String::fromUTF8 (old);

            ::setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedEnvironment()
        {
            // A variable that was not set before is removed again rather than left empty, since
            // the two are different states.
            if (previous.has_value())
                ::setenv (variable, previous->toRawUTF8(), 1);
            else
                ::unsetenv (variable);
        }

        const char* variable;
        std::optional<juce::String> previous;
    };

    struct DesktopOpenerTest : ::testing::Test
    {
        juce::TemporaryFile folder;
        // Built from folder, so it has to be declared after it: members are initialised in the
        // order of declaration.
        juce::File log = folder.getFile().getChildFile ("opened.txt");
        olvane::test::CapturingLogger logger;

        DesktopOpenerTest()     { folder.getFile().createDirectory(); }
        // TemporaryFile's own destructor deletes a plain file or an empty folder only, so the
        // contents must go here first.
        ~DesktopOpenerTest()    { folder.getFile().deleteRecursively(); }

        juce::StringArray opened() const
        {
            // A log that was never created loads as an empty string and gives an empty list, so
            // "nothing opened" needs no case of its own.
            juce::StringArray lines;
            lines.addLines (log.loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }
    };
} // namespace

TEST_F (DesktopOpenerTest, OnlyWebAddressesAreOpened)
{
    ScopedEnvironment env ("OLVANE_OPEN_LOG", log.getFullPathName());

    struct Case { const char* address; bool opened; };
    const Case cases[] = {
        { "https://store.vaskel.audio/register",         true },
        { "HTTP://127.0.0.1:8080/my/cart",                true },
        { "file:///etc/passwd",                           false },
        { "javascript:alert(1)",                          false },
        { "ftp://example.com/x",                          false },
        { "/usr/bin/xterm",                               false },
        { "https://",                                     false },
        { "",                                             false },
    };

    juce::StringArray expected;

    for (auto& c : cases)
    {
        EXPECT_EQ (openWebAddress (c.address), c.opened) << c.address;

        if (c.opened)
            expected.add (c.address);
    }

    // Compares the whole list, so a refused address that was recorded all the same, or a changed
    // order, fails as well.
    EXPECT_EQ (opened(), expected);
    EXPECT_TRUE (logger.containsSubstring ("Refused to open an address that is not http or https: \"file:///etc/passwd\""));
}

TEST_F (DesktopOpenerTest, RevealingRecordsTheFullPath)
{
    ScopedEnvironment env ("OLVANE_OPEN_LOG", log.getFullPathName());
    auto logs = folder.getFile().getChildFile ("Logs");
    logs.createDirectory();

    EXPECT_TRUE (revealFile (logs));
    EXPECT_FALSE (revealFile (folder.getFile().getChildFile ("missing")));
    EXPECT_EQ (opened(), juce::StringArray (logs.getFullPathName()));
}

TEST_F (DesktopOpenerTest, TheOpenerGetsTheAddressAsOneArgumentWithoutAShell)
{
    // A stand-in "xdg-open" early on the path writes down the arguments it was given.
    auto bin = folder.getFile().getChildFile ("bin");
    bin.createDirectory();
    auto fake = bin.getChildFile ("xdg-open");
    auto received = folder.getFile().getChildFile ("received.txt");
    // printf repeats its format for each argument, so the file holds the argument count and then
    // the arguments, each followed by a bar.
    fake.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + received.getFullPathName() + "'\n",
                       false, false, "\n");
    fake.setExecutePermission (true);

    ScopedEnvironment path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");
    ::unsetenv ("OLVANE_OPEN_LOG");

    // A shell would act on the quotes, $(...), the ampersand and the backticks; the opener has to
    // deliver them as plain characters.
    const juce::String address = "https://example.com/a?q=\"$(touch pwned)\"&x=`id`";
    ASSERT_TRUE (openWebAddress (address)) << logger.getLines().joinIntoString ("\n");

    // The opener runs as a separate process, so its output is awaited for up to 200 * 10 ms = 2
    // seconds. A missing file has size 0 too.
    for (int i = 0; i < 200 && received.getSize() == 0; ++i)
        juce::Thread::sleep (10);

    EXPECT_EQ (received.loadFileAsString(), "1|" + address + "|");
    // Had a shell expanded the address, touch would have left this file in the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}
