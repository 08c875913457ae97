#pragma once

#include "framework/component/ZTControlDescriptor.h"
#include "framework/component/ZTSlotTable.h"
#include "framework/host/ZTHostSlots.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <iterator>

/** A function the module wants run on the message thread, and what it answers. */
using ZTMessageThreadFunction = void* (*) (void* data);

/** An image widget asks its module for the frame to draw through this. */
using ZTImageFrameCallback = int (*) (void* context);

namespace zthost
{
#define ZT_HOST_SLOT_NUMBER(number, name, Result, parameters) number,
#define ZT_HOST_SLOT_NAME(number, name, Result, parameters) #name,

/** The slot numbers and operation names, in table order; slot 0 is the destructor. */
inline constexpr int slotNumbers[] = { 0, ZT_HOST_SLOTS (ZT_HOST_SLOT_NUMBER) };
inline constexpr const char* slotNames[] = { "~ZTHost", ZT_HOST_SLOTS (ZT_HOST_SLOT_NAME) };

#undef ZT_HOST_SLOT_NUMBER
#undef ZT_HOST_SLOT_NAME

inline constexpr int numSlots = 304;

static_assert (std::size (slotNumbers) == numSlots, "the host table has 304 slots");
static_assert (slotsRunWithoutGaps (slotNumbers), "host slots must be numbered 0..303 in order, without gaps");
} // namespace zthost

/** The table of operations a module gets from its plugin instance. Modules built elsewhere call
    these through the table, by position, so the declaration order below is the contract: the
    destructor first, then every row of ZT_HOST_SLOTS. Both sides compile this header.

    Every operation answers "nothing" here (0, false, null, -1 where a row says so is the
    implementation's business), so a host overrides only what it implements; each slot's
    threading is that of the implementation. */
class ZTHost
{
public:
    /** Slot 0. */
    virtual ~ZTHost() = default;

   #define ZT_HOST_DECLARE_SLOT(number, name, Result, parameters) \
    virtual Result name parameters { return zthost::nothing<Result>(); }

    ZT_HOST_SLOTS (ZT_HOST_DECLARE_SLOT)

   #undef ZT_HOST_DECLARE_SLOT
};
