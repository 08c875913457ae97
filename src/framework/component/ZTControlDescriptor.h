#pragma once

#include "framework/component/ZTSlotTable.h"

#include <juce_core/juce_core.h>

#include <cstddef>

class ZTComponent;
struct ZTControlDescriptor;

/** Pixels a module hands over for a canvas: 32-bit premultiplied ARGB rows, owned by the module
    and read only during the call that gave them. */
struct ZTCanvasImage
{
    const juce::uint32* pixels = nullptr;
    int width = 0, height = 0;
    int lineStride = 0;   ///< pixels from one row to the next
};

/*  The module's callbacks of one control, one row per slot, in slot order:
        SLOT (number, name, result type, (parameter types))
    Modules built elsewhere are called through the table by position, so a row never moves and the
    slots the framework never calls keep their places as reserved rows. Slot 0 is the table's
    deleting destructor and has no row here. The framework passes the control's descriptor first.

    5 the tooltip text (zero-terminated UTF-8 owned by the module, may be null); 6 the current
    value; 8 a new value from the widget (the framework passes value, 0, 1, 0); 35 the mouse moved
    or was dragged; 36 the modifier keys alone; 37, 38 left button down and up; 39, 40 popup
    button down and up; 41 left-button double click (positions in the owner's space, raw modifier
    flags); 46 MPE was switched on or off; 50 a notification from the widget (event code, value,
    three integers, pointer); 52 the descriptor's text buffer holds a new text.

    Patching and canvases come after 52: 53, 54 a cable reached or left this jack (modules below
    API version 2; the cable's control, null for a MIDI cable); 55 a multi-jack wants one more
    member: the module makes a jack, adds it to the group and answers its id (0 or below: none);
    56 a multi-jack drops the member with that id; 57 a canvas's picture covering (x, y, width,
    height) with its top left at the canvas origin, false for none; 58 a cable's control hears the
    cable's id once the cable exists; 59 a mono cable's current signal; 60, 61 a poly cable's
    channels and one channel's current signal. MPE follows: 62 the control's MPE level, -1 to 1
    (the MPE table's activity bars). */
#define ZT_CONTROL_CALLBACKS_BASE(SLOT) \
    SLOT (1, Reserved1, void, ()) SLOT (2, Reserved2, void, ()) SLOT (3, Reserved3, void, ()) SLOT (4, Reserved4, void, ()) \
    SLOT (5,  GetText,          const char*, (ZTControlDescriptor&)) \
    SLOT (6,  GetValue,         double,      (ZTControlDescriptor&)) \
    SLOT (7,  Reserved7,        void,        ()) \
    SLOT (8,  ValueChanged,     void,        (ZTControlDescriptor&, double /*value*/, int, int, int)) \
    SLOT (9, Reserved9, void, ()) SLOT (10, Reserved10, void, ()) SLOT (11, Reserved11, void, ()) SLOT (12, Reserved12, void, ()) \
    SLOT (13, Reserved13, void, ()) SLOT (14, Reserved14, void, ()) SLOT (15, Reserved15, void, ()) SLOT (16, Reserved16, void, ()) \
    SLOT (17, Reserved17, void, ()) SLOT (18, Reserved18, void, ()) SLOT (19, Reserved19, void, ()) SLOT (20, Reserved20, void, ()) \
    SLOT (21, Reserved21, void, ()) SLOT (22, Reserved22, void, ()) SLOT (23, Reserved23, void, ()) SLOT (24, Reserved24, void, ()) \
    SLOT (25, Reserved25, void, ()) SLOT (26, Reserved26, void, ()) SLOT (27, Reserved27, void, ()) SLOT (28, Reserved28, void, ()) \
    SLOT (29, Reserved29, void, ()) SLOT (30, Reserved30, void, ()) SLOT (31, Reserved31, void, ()) SLOT (32, Reserved32, void, ()) \
    SLOT (33, Reserved33, void, ()) SLOT (34, Reserved34, void, ()) \
    SLOT (35, MouseMoved,       void,        (ZTControlDescriptor&, int /*x*/, int /*y*/, int /*flags*/)) \
    SLOT (36, ModifiersChanged, void,        (ZTControlDescriptor&, int /*flags*/, ZTComponent* /*component*/)) \
    SLOT (37, LeftButtonDown,   void,        (ZTControlDescriptor&, int /*x*/, int /*y*/, int /*flags*/)) \
    SLOT (38, LeftButtonUp,     void,        (ZTControlDescriptor&, int /*x*/, int /*y*/, int /*flags*/)) \
    SLOT (39, PopupButtonDown,  void,        (ZTControlDescriptor&, int /*x*/, int /*y*/, int /*flags*/)) \
    SLOT (40, PopupButtonUp,    void,        (ZTControlDescriptor&, int /*x*/, int /*y*/, int /*flags*/)) \
    SLOT (41, LeftDoubleClick,  void,        (ZTControlDescriptor&, int /*x*/, int /*y*/, int /*flags*/)) \
    SLOT (42, Reserved42, void, ()) SLOT (43, Reserved43, void, ()) SLOT (44, Reserved44, void, ()) SLOT (45, Reserved45, void, ()) \
    SLOT (46, MPEChanged,       void,        (ZTControlDescriptor&, bool /*on*/)) \
    SLOT (47, Reserved47, void, ()) SLOT (48, Reserved48, void, ()) SLOT (49, Reserved49, void, ()) \
    SLOT (50, Notify,           void,        (ZTControlDescriptor&, int /*code*/, double /*value*/, int, int, int, void*)) \
    SLOT (51, Reserved51,       void,        ()) \
    SLOT (52, TextChanged,      void,        (ZTControlDescriptor&, const char* /*text*/))

#define ZT_CONTROL_CALLBACKS_LATE(SLOT) \
    SLOT (53, Connected,        void,        (ZTControlDescriptor&, ZTControlDescriptor* /*cable*/)) \
    SLOT (54, Disconnected,     void,        (ZTControlDescriptor&)) \
    SLOT (55, AddJack,          int,         (ZTControlDescriptor&)) \
    SLOT (56, RemoveJack,       bool,        (ZTControlDescriptor&, int /*jackId*/)) \
    SLOT (57, GetCanvasImage,   bool,        (ZTControlDescriptor&, int /*x*/, int /*y*/, int /*width*/, int /*height*/, ZTCanvasImage&)) \
    SLOT (58, SetCableId,       void,        (ZTControlDescriptor&, int /*cableId*/)) \
    SLOT (59, GetSignalValue,   double,      (ZTControlDescriptor&)) \
    SLOT (60, GetChannelCount,  int,         (ZTControlDescriptor&)) \
    SLOT (61, GetChannelValue,  double,      (ZTControlDescriptor&, int /*channel*/)) \
    SLOT (62, GetMPELevel,      double,      (ZTControlDescriptor&))

/** Every row of the table, in slot order. */
#define ZT_CONTROL_CALLBACKS(SLOT) \
    ZT_CONTROL_CALLBACKS_BASE (SLOT) \
    ZT_CONTROL_CALLBACKS_LATE (SLOT)

namespace ztcontrol
{
#define ZT_CONTROL_CALLBACK_NUMBER(number, name, Result, parameters) number,

/** The slot numbers in table order; slot 0 is the destructor. */
inline constexpr int callbackNumbers[] = { 0, ZT_CONTROL_CALLBACKS (ZT_CONTROL_CALLBACK_NUMBER) };

#undef ZT_CONTROL_CALLBACK_NUMBER

inline constexpr int numCallbacks = 63;

static_assert (sizeof (callbackNumbers) / sizeof (callbackNumbers[0]) == numCallbacks, "the callback table has 63 slots");
static_assert (zthost::slotsRunWithoutGaps (callbackNumbers), "callbacks must be numbered 0..62 in order, without gaps");
} // namespace ztcontrol

/** The module's callbacks of one control. The module implements them; the framework calls them
    with the control's descriptor, by position: the destructor first, then every row of
    ZT_CONTROL_CALLBACKS. Both sides compile this header. Every callback answers "nothing" here
    (0, false, null), so a module overrides only what it uses.

    Callbacks may be called on any thread: value notifications of the thread-safe setters come
    from the thread that set the value. */
class ZTControlCallbacks
{
public:
    /** Slot 0. */
    virtual ~ZTControlCallbacks() = default;

   #define ZT_CONTROL_DECLARE_CALLBACK(number, name, Result, parameters) \
    virtual Result name parameters { return zthost::nothing<Result>(); }

    ZT_CONTROL_CALLBACKS (ZT_CONTROL_DECLARE_CALLBACK)

   #undef ZT_CONTROL_DECLARE_CALLBACK
};

/** The module's record of one control: owned by the module, kept by pointer in the widget made
    for it and never deleted by the framework. Modules built elsewhere fix its layout, so the
    fields sit at fixed byte offsets. */
struct ZTControlDescriptor
{
    ZTControlCallbacks* callbacks = nullptr;   ///< offset 0
    char name[512] {};                         ///< offset 8, zero-terminated UTF-8
    char displayName[696] {};                  ///< offset 520, zero-terminated UTF-8
    juce::int32 bounds[4] {};                  ///< offset 1216: x, y, width, height
    char reserved1216[200] {};
    juce::uint8 mpeOn = 0;                     ///< offset 1432, read only
    juce::uint8 mpeRelative = 0;               ///< offset 1433: 1 = absolute (the row's relativeMode 1), despite its name
    juce::uint8 acceptsMPE = 0;                ///< offset 1434, read only
    juce::uint8 reserved1435 = 0;
    juce::uint16 channelChanged[16] {};        ///< offset 1436: one change flag per MIDI channel
    juce::uint32 reserved1468 = 0;
    double mpeMinimum = 0.0;                   ///< offset 1472
    double mpeMaximum = 0.0;                   ///< offset 1480
    double mpeAmount = 0.0;                    ///< offset 1488
    double* mpeValues = nullptr;               ///< offset 1496: 16 doubles, one per channel
    char reserved1504[16] {};

    /** Offset 1520: read by the control's kind (a scroll bar's int32 position, a label's
        zero-terminated text, an envelope's four doubles 24 bytes apart). Writers stay inside it. */
    static constexpr size_t valueAreaSize = 512;
    alignas (8) char valueArea[valueAreaSize] {};

    /** The control's name, read up to its terminator or the end of the field. */
    juce::String GetName() const        { return fromField (name, sizeof (name)); }
    juce::String GetDisplayName() const { return fromField (displayName, sizeof (displayName)); }

private:
    static juce::String fromField (const char* field, size_t size)
    {
        return juce::String::fromUTF8 (field, (int) strnlen (field, size));
    }
};

static_assert (std::is_standard_layout_v<ZTControlDescriptor>);
static_assert (offsetof (ZTControlDescriptor, callbacks) == 0);
static_assert (offsetof (ZTControlDescriptor, name) == 8);
static_assert (offsetof (ZTControlDescriptor, displayName) == 520);
static_assert (offsetof (ZTControlDescriptor, bounds) == 1216);
static_assert (offsetof (ZTControlDescriptor, mpeOn) == 1432);
static_assert (offsetof (ZTControlDescriptor, mpeRelative) == 1433);
static_assert (offsetof (ZTControlDescriptor, acceptsMPE) == 1434);
static_assert (offsetof (ZTControlDescriptor, channelChanged) == 1436);
static_assert (offsetof (ZTControlDescriptor, mpeMinimum) == 1472);
static_assert (offsetof (ZTControlDescriptor, mpeMaximum) == 1480);
static_assert (offsetof (ZTControlDescriptor, mpeAmount) == 1488);
static_assert (offsetof (ZTControlDescriptor, mpeValues) == 1496);
static_assert (offsetof (ZTControlDescriptor, valueArea) == 1520);
static_assert (sizeof (ZTControlDescriptor) == 1520 + ZTControlDescriptor::valueAreaSize);
