#pragma once

#include "store/DownloadData.h"
#include "store/HttpStream.h"
#include "store/PartialFileWriter.h"
#include "store/ServerRequest.h"

/** A request whose body the client's thread reads over many passes, a piece at a time, through
    its own HttpStream and without holding the client's lock: the product, image and sound
    downloads.

    While the thread reads, the stream is lent out of the request (body is empty and bodyInUse
    points at it), so another thread that cancels or restarts the request meanwhile never deletes a
    stream in use: it can only close its connection, which ends the read at once. The thread gives
    the stream back, or drops it when the request was started anew (its generation changed).
    Everything here is guarded by the client's lock. */
struct BodyRequest : ServerRequest
{
    std::unique_ptr<HttpStream> body;
    HttpStream* bodyInUse = nullptr;

    /** Closes the connection, whether the request holds its body stream or has lent it out. */
    void CancelBody()
    {
        if (body != nullptr)
            body->Cancel();

        if (bodyInUse != nullptr)
            bodyInUse->Cancel();
    }

    /** A running request whose reply has come. */
    bool HasReply() const noexcept      { return state == running && body != nullptr && statusCode != 0; }
};

/** One download worker of the store client's download queue. */
struct DownloadFile : BodyRequest
{
    /** Wall-clock milliseconds since 1970: an asked worker opens its request only after this. */
    juce::int64 startAfter = 0;
    DownloadData currentDownloadData;
    juce::int32 apiVersion = 9;

    /** The partial file, open while the download runs. The client's thread only (it appends under
        the client's partial-file lock); Reset leaves it alone, the thread closes it. */
    olvane::store::PartialFileWriter partialWriter;

    /** How many bytes the partial file holds by this worker's own writes (0 after it discarded the
        file), and the generation they were made in. Set by the client's thread in the same hold of
        the partial-file lock as the write, so a cancel that takes that lock records what the file
        holds, even while the pass that wrote it has not yet handed its count back. Guarded by the
        client's partial-file lock, not the client's lock. */
    juce::int64 partialFileBytes = 0;
    juce::uint32 partialFileGeneration = 0;

    /** Back to idle: the connection closed and dropped, the download forgotten. A read in progress
        on the client's thread notices by the changed generation. */
    void Reset();
};
