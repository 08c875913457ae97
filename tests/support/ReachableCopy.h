#pragma once

#include <juce_core/juce_core.h>

namespace olvane::test
{
/** Copies of build outputs in a fresh temporary folder that the unprivileged user of OtherUser.h
    can enter and read. A test that runs something as that user runs the copy: the checkout, and
    so the build tree, may sit in a folder only its owner can enter. The folder goes with this. */
class ReachableCopy
{
public:
    ReachableCopy();
    ~ReachableCopy();

    /** Copies a file in under its own name, keeping it executable when it was; returns the copy,
        or a file that does not exist when the copy failed. */
    juce::File add (const juce::File& original);

    /** This process's sanitizer settings (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS,
        TSAN_OPTIONS) as a program started as the unprivileged user needs them: the files they
        name (suppressions) are copied in and named by their copies. A sanitizer reads those files
        when the program ends, and one it cannot read ends the program with status 1. Only the
        variables that are set are returned. */
    juce::StringPairArray sanitizerOptions();

    /** Empty when the unprivileged user can read and run every copy; otherwise why not, for a
        test to skip with (a temporary folder, $TMPDIR, that user cannot enter). */
    juce::String whyUnreachable() const;

    juce::File getFolder() const { return folder; }

private:
    juce::File folder;
    juce::Array<juce::File> copies;

    JUCE_DECLARE_NON_COPYABLE (ReachableCopy)
};

} // namespace olvane::test
