#include "app/ProgramViews.h"

#include "app/StandInViewKit.h"

std::unique_ptr<ViewKit> MakeProgramViews()
{
    return std::make_unique<StandInViewKit>();
}
