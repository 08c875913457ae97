#pragma once

// JSON from outside (the store's replies, a partial download's resume record) is read through
// the one check the platform library keeps, so that it and every library above it agree.
#include "platform/OutsideBytes.h"

namespace olvane::services
{
using olvane::platform::IsParsableJson;
using olvane::platform::maxJsonDepth;
using olvane::platform::ParseOutsideJson;
} // namespace olvane::services
