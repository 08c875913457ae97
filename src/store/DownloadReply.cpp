/*
 * Takes apart what a server's reply says about a download, and fills a caller's buffer from a
 * stream. The functions keep no state between calls; ContentRangeTotal relies on ContentRangeStart
 * to reject a value that is not a byte range.
 */
#include "store/DownloadReply.h"

#include "catalog/SafeFileName.h"

namespace olvane::store
{
juce::String HeaderValue (const juce::StringPairArray& headers, const juce::String& name)
{
    auto& keys = headers.getAllKeys();

    // Keys and values run in parallel by index; the first matching name wins.
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].equalsIgnoreCase (name))
            return headers.getAllValues()[i];

    return {};
}

juce::String FileNameFromContentDisposition (const juce::String& value)
{
    static const juce::String parameter ("filename=\"");
    auto start = value.indexOf (parameter);

    if (start < 0)
        return {};

    auto name = value.substring (start + parameter.length()).upToFirstOccurrenceOf ("\"", false, false);
    return olvane::catalog::SafeFileName (name);
}

juce::int64 ContentRangeStart (const juce::String& value)
{
    auto text = value.trim();

    if (! text.startsWithIgnoreCase ("bytes "))
        return -1;

    auto first = text.substring (6).trimStart().upToFirstOccurrenceOf ("-", false, false).trim();

    if (first.isEmpty() || ! first.containsOnly ("0123456789") || first.length() > 18)
        return -1;

    return first.getLargeIntValue();
}

juce::int64 ContentRangeTotal (const juce::String& value)
{
    if (ContentRangeStart (value) < 0)
        return -1;

    auto total = value.fromLastOccurrenceOf ("/", false, false).trim();

    // Without a slash the whole value is left, and its letters fail the digit test.
    if (total.isEmpty() || ! total.containsOnly ("0123456789") || total.length() > 18)
        return -1;

    return total.getLargeIntValue();
}

int ReadFully (juce::InputStream& stream, void* destination, int numBytes)
{
    int total = 0;

    while (total < numBytes)
    {
        auto numRead = stream.read (static_cast<char*> (destination) + total, numBytes - total);

        // One read may bring fewer bytes than asked, so only zero or a negative count ends the
        // loop.
        if (numRead <= 0)
            break;

        total += numRead;
    }

    return total;
}

bool IsProductContentType (const juce::String& contentType)
{
    // A value with a parameter added, such as "application/zip; x=1", does not match.
    return contentType == "application/octet-stream" || contentType == "application/zip"
        || contentType == "application/x-dosexec" || contentType == "application/x-xar";
}

bool IsImageContentType (const juce::String& contentType)
{
    return contentType == "image/png" || contentType == "image/jpg" || contentType == "image/jpeg" || contentType == "image/gif";
}

bool IsSoundContentType (const juce::String& contentType)
{
    return contentType == "audio/mpeg" || contentType == "audio/mp3" || contentType == "audio/ogg";
}

} // namespace olvane::store
