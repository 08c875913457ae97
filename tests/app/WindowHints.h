#pragma once

#include <juce_core/juce_core.h>

namespace olvane::test
{
/** The size limits in a window's size hints (WM_NORMAL_HINTS), as the window manager reads them:
    "min 1024x830 max 2000x2000", with "none" for a limit the hints do not carry, or "no hints". */
juce::String sizeHintLimits (unsigned long windowId);

/** Another client writes the window's size hints with its place and size alone, as JUCE's own
    request for a place and size does; false without a display. */
bool writeHintsWithoutLimits (unsigned long windowId);

/** Another client tells the window its place and size in a ConfigureNotify, as a window manager
    does after any request to configure it, also one that changed nothing; JUCE answers every such
    event with hints of its own. False without a display. */
bool sendConfigureNotify (unsigned long windowId);

/** Counts the writes of a window's size hints, heard as another client hears them. Its own
    connection; the count reads whatever arrived so far, without waiting. */
class HintsWrites
{
public:
    explicit HintsWrites (unsigned long windowId);
    ~HintsWrites();

    int count();

private:
    void* display = nullptr;
    unsigned long window = 0;
    int writes = 0;

    JUCE_DECLARE_NON_COPYABLE (HintsWrites)
};
/** Another client that wants the window freely sized: it takes the size limits out of the
    window's size hints, and again after every write it hears that put them back. Its own
    connection; it acts only when asked to read what it heard, so a test decides its pace. */
class HintsStripper
{
public:
    explicit HintsStripper (unsigned long windowId);
    ~HintsStripper();

    /** Takes the limits out once; false without a display. */
    bool strip();

    /** Reads the writes of the hints heard so far: when the hints carry limits again, counts
        that and takes them out once more. */
    void answerWrites();

    /** How often it found the limits put back. */
    int restorationsHeard() const noexcept    { return restorations; }

private:
    void* display = nullptr;
    unsigned long window = 0;
    int restorations = 0;

    JUCE_DECLARE_NON_COPYABLE (HintsStripper)
};
/** A window manager that places a window again whenever its hints are written: at each write
    that carries size limits it moves the window by one pixel. Its own connection; it acts only
    when asked to read what it heard, so a test decides its pace. */
class HintsPlacer
{
public:
    explicit HintsPlacer (unsigned long windowId);
    ~HintsPlacer();

    /** Whether a write of the hints that carries limits came since the last call. */
    bool heardWrite();

    /** Moves the window one pixel to the right, as the window manager places it again after
        such a write. */
    void move();

    int moves() const noexcept    { return moveCount; }

private:
    void* display = nullptr;
    unsigned long window = 0;
    int moveCount = 0;

    JUCE_DECLARE_NON_COPYABLE (HintsPlacer)
};
} // namespace olvane::test
