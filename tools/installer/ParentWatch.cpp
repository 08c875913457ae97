#include "ParentWatch.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace olvane::installer
{
ParentWatch::ParentWatch()
    : parent (::getppid())
{
}

bool ParentWatch::hasParentQuit() const
{
    // A parent id of 1 at the start means the parent was already gone when this process began.
    return parent == 1 || ::getppid() != parent;
}

bool ParentWatch::waitForParentToQuit (int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! hasParentQuit())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

} // namespace olvane::installer
