#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace olvane::store
{
/** What a partial product download was started for, kept in a small file beside the partial file
    ("<partial file>.resume"): the build asked for, the length of the whole file and the validator
    the server gave it (its ETag, or else its Last-Modified date).

    A later download continues the partial file only for the same build, sends the validator as
    If-Range so that a server whose file changed answers with the whole new file, and accepts the
    rest only when the reply's Content-Range gives the same whole length. Without this a file that
    changed between the two downloads would be glued from old and new bytes. */
struct PartialDownloadInfo
{
    juce::String build;
    juce::int64 totalBytes = 0;
    juce::String validator;

    /** Larger files are damaged ones and read as none. */
    static constexpr juce::int64 maxInfoBytes = 4096;

    /** The validator of a reply's headers, in the form If-Range takes: a strong ETag, or else the
        Last-Modified date; empty when the reply gave neither (a weak ETag cannot be used). */
    static juce::String ValidatorOf (const juce::StringPairArray& headers);

    static juce::File FileFor (const juce::File& partialFile);

    /** The information kept for a partial file; nothing when there is none, it is unreadable or
        larger than maxInfoBytes. */
    static std::optional<PartialDownloadInfo> Read (const juce::File& partialFile);

    bool Write (const juce::File& partialFile) const;
    static void Delete (const juce::File& partialFile);
};

} // namespace olvane::store
