// Preloaded into a child program (LD_PRELOAD) that a test runs, to hold the real system calls that
// name a path below one folder, as a hung network mount holds them, while the test wants it:
//   OLVANE_STALLED_FOLDER   the folder
//   OLVANE_STALLED_WHILE    a file: calls below the folder are held while it exists (looked at
//                           every 20 ms; a call goes on by itself after 60 s)
//   OLVANE_STALLED_HELD     a file made once a call is held, so the test knows the stall was met
// Without the variables every call passes straight on. Plain C++, no JUCE: it is loaded before the
// program's own libraries.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct StalledPathsPreloadSettings
{
    std::string folder, whileFile, heldFile;
};

/** Read once, at the first call; never destroyed (calls come until the program's very end). */
const StalledPathsPreloadSettings& stalledPathsPreloadSettings()
{
    static const auto* settings = []
    {
        auto* s = new StalledPathsPreloadSettings();
        const auto read = [] (const char* name) { const char* v = std::getenv (name); return std::string (v != nullptr ? v : ""); };
        s->folder = read ("OLVANE_STALLED_FOLDER");
        s->whileFile = read ("OLVANE_STALLED_WHILE");
        s->heldFile = read ("OLVANE_STALLED_HELD");

        while (s->folder.size() > 1 && s->folder.back() == '/')
            s->folder.pop_back();

        return s;
    }();

    return *settings;
}

using StalledPathsAccess = int (*) (const char*, int);
using StalledPathsOpen = int (*) (const char*, int, ...);

/** Every call that names a path below the folder, whatever its kind. */
void stalledPathsHold (const char* path, const char*)
{
    const auto& settings = stalledPathsPreloadSettings();

    if (settings.folder.empty() || settings.whileFile.empty() || path == nullptr || path[0] != '/'
        || std::strncmp (path, settings.folder.c_str(), settings.folder.size()) != 0
        || (path[settings.folder.size()] != 0 && path[settings.folder.size()] != '/'))
        return;

    static const auto realAccess = reinterpret_cast<StalledPathsAccess> (dlsym (RTLD_NEXT, "access"));
    static const auto realOpen = reinterpret_cast<StalledPathsOpen> (dlsym (RTLD_NEXT, "open"));
    const int saved = errno;
    bool noted = false;

    for (int waited = 0; waited < 3000 && realAccess (settings.whileFile.c_str(), F_OK) == 0; ++waited)
    {
        if (! noted && ! settings.heldFile.empty())
        {
            const int fd = realOpen (settings.heldFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);

            if (fd >= 0)
                ::close (fd);

            noted = true;
        }

        const timespec step { 0, 20 * 1000 * 1000 };
        ::nanosleep (&step, nullptr);
    }

    errno = saved;
}
} // namespace

#include "support/StalledPathsCalls.inc"
