#include "framework/widgets/DisplayWidget.h"

#include "services/ZTPrefs.h"

DisplayWidget::DisplayWidget (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this)
{
}

void DisplayWidget::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

bool DisplayWidget::ReleasesHiddenImages()
{
    // Without users the preferences are not made just to read a switch that starts on.
    return ZTPrefs::GetUserCount() <= 0 || ZTPrefs::getInstance()->GetFrameworkSwitches().releaseHiddenImages;
}

void DisplayWidget::visibilityChanged()
{
    if (isVisible())
    {
        if (! IsSkinLoaded() && GetSkinName().isNotEmpty())
            SetSkinName (GetSkinName());
    }
    else if (IsSkinLoaded() && ReleasesHiddenImages())
    {
        ReleaseSkin();
    }
}
