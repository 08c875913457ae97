#pragma once

#include <juce_core/juce_core.h>

/** Reading the replies of the download requests. */
namespace olvane::store
{
/** A header's value, the name compared without regard to case; empty when absent. */
juce::String HeaderValue (const juce::StringPairArray& headers, const juce::String& name);

/** The file name a Content-Disposition value gives: the text after `filename="` up to the next
    double quote, or to the end when none closes it. Only its last path component is kept, and
    nothing is left of a name that could not be one file name (empty, ".", ".."). */
juce::String FileNameFromContentDisposition (const juce::String& value);

/** The first byte position of a Content-Range value ("bytes 1000-1999/2000"); -1 when the value
    is not a byte range. */
juce::int64 ContentRangeStart (const juce::String& value);

/** The complete length a Content-Range value gives ("bytes 1000-1999/2000" gives 2000); -1 when
    the value is not a byte range or the length is unknown ("*"). */
juce::int64 ContentRangeTotal (const juce::String& value);

/** Reads until numBytes have arrived or the stream gives nothing more; returns how many came. */
int ReadFully (juce::InputStream& stream, void* destination, int numBytes);

/** The Content-Types a product file, an image and a sound may come as (compared exactly). */
bool IsProductContentType (const juce::String& contentType);
bool IsImageContentType (const juce::String& contentType);
bool IsSoundContentType (const juce::String& contentType);

} // namespace olvane::store
