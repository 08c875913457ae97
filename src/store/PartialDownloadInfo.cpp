#include "store/PartialDownloadInfo.h"

#include "platform/UserFiles.h"
#include "services/CheckedNumber.h"
#include "services/OutsideJson.h"
#include "store/DownloadReply.h"

namespace olvane::store
{
juce::String PartialDownloadInfo::ValidatorOf (const juce::StringPairArray& headers)
{
    auto etag = HeaderValue (headers, "ETag").trim();

    if (etag.startsWithChar ('"') && etag.endsWithChar ('"') && etag.length() >= 2)
        return etag;

    return HeaderValue (headers, "Last-Modified").trim();
}

juce::File PartialDownloadInfo::FileFor (const juce::File& partialFile)
{
    return partialFile.getSiblingFile (partialFile.getFileName() + ".resume");
}

std::optional<PartialDownloadInfo> PartialDownloadInfo::Read (const juce::File& partialFile)
{
    auto file = FileFor (partialFile);

    if (partialFile == juce::File() || ! file.existsAsFile())
        return std::nullopt;

    // A few dozen bytes when this program wrote it: anything much larger is damaged. What is read
    // passes the shared check of JSON from outside before JUCE's parser sees it.
    auto read = olvane::platform::readUserFile (file, maxInfoBytes);

    if (read.status != olvane::platform::UserFileStatus::loaded)
        return std::nullopt;

    auto json = olvane::services::ParseOutsideJson (read.bytes.getData(), read.bytes.getSize());

    if (! json.isObject())
        return std::nullopt;

    PartialDownloadInfo info;
    info.build = json.getProperty ("build", {}).toString();
    // A number with a point or an exponent comes as a double, whose plain cast may overflow.
    const auto total = json.getProperty ("total_bytes", 0);
    info.totalBytes = total.isDouble() ? olvane::services::TruncatedIfItFits<juce::int64> ((double) total).value_or (0)
                                       : (juce::int64) total;
    info.validator = json.getProperty ("validator", {}).toString();

    if (info.build.isEmpty() || info.totalBytes <= 0)
        return std::nullopt;

    return info;
}

bool PartialDownloadInfo::Write (const juce::File& partialFile) const
{
    if (partialFile == juce::File())
        return false;

    auto* object = new juce::DynamicObject();
    object->setProperty ("build", build);
    object->setProperty ("total_bytes", totalBytes);
    object->setProperty ("validator", validator);

    // Replaced whole (written aside, then moved), so a crash never leaves half of it.
    return FileFor (partialFile).replaceWithText (juce::JSON::toString (juce::var (object), true));
}

void PartialDownloadInfo::Delete (const juce::File& partialFile)
{
    if (partialFile != juce::File())
        FileFor (partialFile).deleteFile();
}

} // namespace olvane::store
