/*
 * Returns a worker to idle without touching its partial file or counts.
 */
#include "store/DownloadFile.h"

void DownloadFile::Reset()
{
    CancelBody();
    body.reset();
    stream.reset();
    ++generation;
    state = idle;
    reply = juce::var (juce::String());
    errorText.clear();
    currentDownloadData = {};
}
