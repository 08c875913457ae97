/*
 * Turns a juce::URL, extra headers and an optional file into the address, headers and body of an
 * HttpStream request. Apply picks GET or POST, then fills the body either as multipart, when there
 * is an upload, or as form parameters followed by the URL's own post data.
 */
#include "store/RequestEncoding.h"

#include <curl/curl.h>

namespace
{
/** The parameters as the address would carry them, without "?" and the anchor. */
juce::String encodedParameters (const juce::URL& url)
{
    // With parameters "?a=1&b=2#top" becomes "a=1&b=2"; without any, an anchor alone must not be
    // taken for one.
    if (url.getParameterNames().isEmpty())
        return {};

    // The encoded parameters escape "#", so the first one starts the anchor.
    return url.getQueryString().substring (1).upToFirstOccurrenceOf ("#", false, false);
}

void writeMultipart (juce::MemoryOutputStream& data, juce::String& headers, const juce::URL& url, const FileUpload& upload)
{
    auto boundary = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    headers << "Content-Type: multipart/form-data; boundary=" << boundary << "\r\n";

    // No line end here: each part begins with its own, which also ends the delimiter before it.
    data << "--" << boundary;

    auto& names = url.getParameterNames();
    auto& values = url.getParameterValues();

    for (int i = 0; i < names.size(); ++i)
        data << "\r\nContent-Disposition: form-data; name=\"" << names[i] << "\"\r\n\r\n" << values[i]
             << "\r\n--" << boundary;

    data << "\r\nContent-Disposition: form-data; name=\"" << upload.field << "\"; filename=\""
         << upload.file.getFileName() << "\"\r\n";

    if (upload.mimeType.isNotEmpty())
        data << "Content-Type: " << upload.mimeType << "\r\n";

    data << "Content-Transfer-Encoding: binary\r\n\r\n";
    // Copies the file's contents, so the whole upload sits in memory.
    data << upload.file;
    data << "\r\n--" << boundary << "--\r\n";
}
} // namespace

void RequestEncoding::Apply (HttpStream::Options& options, const juce::URL& url, bool usePost,
                             const juce::String& extraHeaders, const FileUpload& upload)
{
    auto headers = extraHeaders;

    if (! headers.endsWithChar ('\n'))
        headers << "\r\n";

    options.address = url.toString (! usePost);
    // An upload or post data forces a POST even without usePost; the parameters then stay in the
    // address too.
    options.post = usePost || ! upload.isEmpty() || ! url.getPostDataAsMemoryBlock().isEmpty();
    options.body.reset();

    if (options.post)
    {
        // The block may be larger than its data until this stream is destroyed, so the length
        // below comes from the stream.
        juce::MemoryOutputStream data (options.body, false);

        if (! upload.isEmpty())
        {
            writeMultipart (data, headers, url, upload);
        }
        else
        {
            if (usePost)
                data << encodedParameters (url);

            data << url.getPostDataAsMemoryBlock();

            if (! headers.containsIgnoreCase ("Content-Type"))
                headers << "Content-Type: application/x-www-form-urlencoded\r\n";

            headers << "Content-length: " << (int) data.getDataSize() << "\r\n";
        }
    }

    // Set last, because both branches add header lines.
    options.headers = headers;
}

juce::String RequestEncoding::UserAgent()
{
    HttpStream::InitialiseCurl();
    auto* version = curl_version_info (CURLVERSION_NOW);
    return juce::String ("curl/") + (version != nullptr ? version->version : "");
}
