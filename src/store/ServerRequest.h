#pragma once

#include "store/HttpStream.h"
#include "store/RequestEncoding.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One request of the store client: a starter fills it on any thread and marks it asked; the
    client's thread opens it on one pass and handles the reply on a later one. Everything in it is
    guarded by the client's lock.

    The client's thread reads a reply only after taking the stream out of the request (under the
    lock), and reads it without the lock. A starter that asks the request anew meanwhile finds no
    stream to destroy: the reading pass notices the new generation and drops what it read. */
struct ServerRequest
{
    enum State : juce::int32
    {
        idle = 0,     ///< nothing to do
        asked = 1,    ///< filled by a starter, not yet opened
        running = 2   ///< opened; the reply is not yet handled
    };

    juce::int32 state = idle;
    juce::int32 statusCode = 0;
    juce::URL url;
    juce::String headers;
    FileUpload upload;                      ///< sent as a multipart form when set
    std::unique_ptr<HttpStream> stream;
    juce::StringPairArray responseHeaders { false };
    juce::String errorText;
    juce::int32 currentPage = 0, lastPage = 0;
    juce::var reply;
    bool usePost = true;
    juce::Component::SafePointer<juce::Component> parent;

    /** Counts the starts, so that the client's thread notices a request that was asked anew while
        it was opening the previous one. */
    juce::uint32 generation = 0;

    bool isIdle() const noexcept { return state == idle; }

    /** Marks the request asked with a fresh address and headers, dropping whatever it held. */
    void prepare (const juce::URL& address, bool post, const juce::String& headerText,
                  juce::Component* parentComponent)
    {
        ++generation;
        parent = parentComponent;
        stream.reset();   // never one being read: that one is out of the request meanwhile
        state = asked;
        statusCode = 0;
        responseHeaders.clear();
        errorText.clear();
        usePost = post;
        url = address;
        headers = headerText;
        upload = {};
    }

    /** "Error code: <status>. <message>" from the parsed reply. */
    void setErrorFromReply()
    {
        errorText = "Error code: " + juce::String (statusCode) + ". " + reply.getProperty ("message", {}).toString();
    }
};

/** A request whose reply comes in pages: the pages received and not yet taken by the catalog. */
struct PagedRequest : ServerRequest
{
    juce::Array<juce::var> receivedPages;

    /** The last run ended without all its pages (a failed, cut or unreadable reply, or no
        connection); cleared when it is asked again. */
    bool failed = false;

    /** Idle, with the last page received. */
    bool isComplete() const noexcept { return isIdle() && currentPage == lastPage; }
};
