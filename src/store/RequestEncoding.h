#pragma once

#include "store/HttpStream.h"

/** A file sent as one part of a multipart form. */
struct FileUpload
{
    juce::String field;         ///< the form field's name
    juce::File file;            ///< none: nothing to upload
    juce::String mimeType;

    bool isEmpty() const        { return file == juce::File(); }
};

/** How a store request written as a juce::URL goes on the wire: the address, the header lines and
    the body. The servers and the store's tests know the requests in exactly this form: a POST
    carries the address's parameters in its body ahead of the POST data, gets a form Content-Type
    unless the caller gave one and announces its length in "Content-length"; an upload is a
    multipart form with a random boundary, its parameters first, then the file. */
class RequestEncoding
{
public:
    /** Fills the address, headers, method and body of the options. usePost: a POST even without
        a body, with the parameters in the body. */
    static void Apply (HttpStream::Options& options, const juce::URL& url, bool usePost,
                       const juce::String& extraHeaders, const FileUpload& upload = {});

    /** The user agent every store request names: libcurl's own, "curl/<version>". */
    static juce::String UserAgent();
};
