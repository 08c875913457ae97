/*
 * Chooses ProductViewKit as the program's ViewKit and hands ownership to the caller.
 */
#include "app/ProgramViews.h"

#include "app/ProductViewKit.h"

std::unique_ptr<ViewKit> MakeProgramViews()
{
    return std::make_unique<ProductViewKit>();
}
