#pragma once

#include "framework/component/LoadingPlaceholder.h"
#include "views/EightiesAnimation.h"

/** The plug-in's loading placeholder: the product manager's retro scene over the module
    container until a module runs. Started for good when the container shows it, so a sign-in
    that fails leaves it moving; busy only says whether the store is signing in. Without its
    drawings the scene stays still and the container's tile shows through.

    Threads: message thread only, like the scene's timer and the container that drives it. */
class EightiesPlaceholder : public LoadingPlaceholder
{
public:
    EightiesPlaceholder();

    bool StartAnimation() override;
    void SetBusy (bool busy) override;

    bool IsBusy() const noexcept                         { return busy; }
    bool IsStartedForGood() const noexcept               { return startedForGood; }
    EightiesAnimation& GetScene() noexcept               { return scene; }

    void resized() override;

private:
    EightiesAnimation scene;
    bool startedForGood = false;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EightiesPlaceholder)
};
