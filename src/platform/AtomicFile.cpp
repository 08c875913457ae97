#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace olvane::platform
{
namespace
{
    /** Makes sure the bytes are on disk before the rename publishes them. */
    bool syncFile (const juce::File& file)
    {
        auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;

        auto ok = ::fsync (fd) == 0;
        ::close (fd);
        return ok;
    }
} // namespace

bool writeFileAtomically (const juce::File& target,
                          const std::function<bool (juce::OutputStream&)>& writer,
                          bool ownerOnly)
{
    if (! target.getParentDirectory().createDirectory())
        return false;

    // juce::TemporaryFile makes a uniquely named sibling and deletes it when it goes out of scope,
    // unless overwriteTargetFileWithTemporary() has moved it into place.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (ownerOnly)
    {
        auto fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close (fd);
    }

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen() || ! writer (out))
            return false;

        out.flush();

        // flush() ignores a short write (a full disk, a file-size limit) and records no error, so
        // compare what reached the file with what was written before letting it replace anything.
        if (out.getStatus().failed() || temporary.getFile().getSize() != out.getPosition())
            return false;
    }

    if (! syncFile (temporary.getFile()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool writeFileAtomically (const juce::File& target, const juce::String& text, bool ownerOnly)
{
    return writeFileAtomically (target, [&] (juce::OutputStream& out)
    {
        return out.writeText (text, false, false, nullptr);
    }, ownerOnly);
}

} // namespace olvane::platform
