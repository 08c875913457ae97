#pragma once

#include "catalog/ProductRecord.h"

/** One download of the store client: a product file written to its partial file, or an image or
    sound read into memory. Also what a finished download carries to its hand-over. */
struct DownloadData
{
    juce::String kind;                  ///< "product", "zippedFile" (a finished zip archive), "image" or "sound"
    juce::String productID;             ///< the product, image or sound ID
    juce::String build;                 ///< "latest" or the decimal build asked for
    juce::String fileName;              ///< the server's file name, filled when the download finished
    juce::int32 progress = 0;           ///< percent, 0 to 99 while running
    juce::int64 bytesDownloaded = 0;    ///< bytes in the partial file (or the block), resumed ones included
    juce::int64 resumedBytes = 0;       ///< bytes the partial file already held when this download began
    juce::int64 resumeTotal = 0;        ///< the whole file's length the resumed partial file was started for
    juce::String resumeValidator;       ///< the server's validator of that file, sent as If-Range
    juce::int64 totalBytes = 0;         ///< the whole file's length, once the reply was accepted
    bool replyAccepted = false;         ///< the reply's status, type and range were checked
    bool recordChanged = false;         ///< item's download fields changed and go to the catalog
    juce::int64 recordUpdatedAt = 0;    ///< when the running download last handed them over (ms since 1970)
    juce::MemoryBlock data;             ///< the bytes of an image or sound; empty for products
    ProductRecord item;                 ///< the record being downloaded; empty for images and sounds
};
