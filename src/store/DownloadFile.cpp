#include "store/DownloadFile.h"

void DownloadFile::Reset()
{
    CancelStream();
    stream.reset();
    ++generation;
    state = idle;
    reply = juce::var (juce::String());
    errorText.clear();
    currentDownloadData = {};
}
