#include "ztplugin/EightiesPlaceholder.h"

EightiesPlaceholder::EightiesPlaceholder()
{
    addAndMakeVisible (scene);
}

bool EightiesPlaceholder::StartAnimation()
{
    startedForGood = true;
    scene.SetAnimating (true);
    return scene.AreDrawablesLoaded();
}

void EightiesPlaceholder::SetBusy (bool isBusy)
{
    busy = isBusy;

    // The scene parses its drawings again on each start, so a busy store retries a failed parse.
    if (busy)
        scene.SetAnimating (true);
    else if (! startedForGood)
        scene.SetAnimating (false);
}

void EightiesPlaceholder::resized()
{
    scene.setBounds (getLocalBounds());
}
