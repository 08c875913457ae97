#include "platform/ProgramCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olvane::platform
{
namespace
{
juce::String systemError()
{
    return juce::String (std::strerror (errno));
}

bool copyAll (int from, int to)
{
    char buffer[65536];

    for (;;)
    {
        auto got = ::read (from, buffer, sizeof (buffer));

        if (got == 0)
            return true;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        for (ssize_t done = 0; done < got;)
        {
            auto written = ::write (to, buffer + done, (size_t) (got - done));

            if (written < 0 && errno != EINTR)
                return false;

            if (written > 0)
                done += written;
        }
    }
}
} // namespace

std::unique_ptr<ProgramCopy> ProgramCopy::make (const juce::File& source, const juce::String& fileName,
                                                juce::int64 expectedSize, juce::String& error)
{
    if (fileName.isEmpty() || fileName.containsAnyOf ("/") || fileName == "." || fileName == "..")
    {
        error = "unusable file name '" + fileName + "'";
        return nullptr;
    }

    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("olvane-run-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
    {
        error = "cannot create a private folder: " + systemError();
        return nullptr;
    }

    std::unique_ptr<ProgramCopy> copy (new ProgramCopy (juce::File (pattern), juce::File (pattern).getChildFile (fileName)));

    auto from = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

    if (from < 0)
    {
        error = "cannot open " + source.getFullPathName() + ": " + systemError();
        return nullptr;
    }

    struct stat info;
    bool sourceOk = ::fstat (from, &info) == 0 && S_ISREG (info.st_mode);
    auto to = sourceOk ? ::open (copy->file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700) : -1;
    bool copied = to >= 0 && copyAll (from, to);
    ::close (from);

    if (to >= 0 && ::close (to) != 0)
        copied = false;

    if (! sourceOk || ! copied)
    {
        error = sourceOk ? "cannot copy " + source.getFullPathName() + ": " + systemError()
                         : source.getFullPathName() + " is not a regular file";
        return nullptr;
    }

    // The checks that count are made on the copy: nobody else can change it any more.
    if (::lstat (copy->file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || (info.st_mode & S_IXUSR) == 0 || (juce::int64) info.st_size != expectedSize)
    {
        error = "the copy of " + source.getFullPathName() + " is not an executable file of " + juce::String (expectedSize) + " bytes";
        return nullptr;
    }

    return copy;
}

ProgramCopy::~ProgramCopy()
{
    folder.deleteRecursively();
}

bool onlyRootCanChange (const juce::File& file)
{
    struct stat info;

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISLNK (info.st_mode)
        || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;

    for (auto folder = file.getParentDirectory();; folder = folder.getParentDirectory())
    {
        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;

        if (info.st_uid != 0 || (othersMayWrite && (info.st_mode & S_ISVTX) == 0))
            return false;

        if (folder.getParentDirectory() == folder)
            return true;
    }
}

} // namespace olvane::platform
