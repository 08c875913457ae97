#pragma once

#include "app/ViewKit.h"

/** The views the program shows in its main window. */
std::unique_ptr<ViewKit> MakeProgramViews();
