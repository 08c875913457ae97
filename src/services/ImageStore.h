#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decoded pictures kept for reuse across the process, looked up by a key the caller makes (as
    juce::ImageCache keys them), without a timer.

    In place of juce::ImageCache: its purge timer runs as long as it holds a picture, and JUCE
    destroys it, timer and all, when the last user of JUCE goes, which in a plug-in is a host's
    thread that holds no message lock while the message thread may be calling the timer. Here a
    picture that only the store still holds is dropped whenever another is added, and everything
    is let go at JUCE's shutdown (the store is deleted with JUCE's other singletons); nothing runs
    on its own.

    Threads: any; one mutex guards the entries and is held only to look up, add and drop them. */
namespace olvane::services::ImageStore
{
/** The picture stored under key, or an invalid one. */
juce::Image Find (juce::int64 key);

/** Stores a valid picture under key (one stored there before is replaced). */
void Add (const juce::Image& picture, juce::int64 key);

/** The picture in memory that the program itself carries (its artwork), decoded once and then
    kept while anyone uses it: keyed by the data's address, as juce::ImageCache::getFromMemory. */
juce::Image FromMemory (const void* data, int size);

/** How many pictures are stored now. */
int Size();
} // namespace olvane::services::ImageStore
