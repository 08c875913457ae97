#pragma once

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

/** The module's callbacks of one control. The module implements them; the framework calls them
    with the control's descriptor. The comments give each callback's slot number in the module's
    table; only the callbacks the framework calls are declared.

    Callbacks may be called on any thread: value notifications of the thread-safe setters come
    from the thread that set the value. */
class ZTControlCallbacks
{
public:
    virtual ~ZTControlCallbacks() = default;

    /** 5: the control's tooltip text, zero-terminated UTF-8 owned by the module (may be null). */
    virtual const char* GetText (ZTControlDescriptor&)                                  { return nullptr; }
    /** 6: the control's current value. */
    virtual double GetValue (ZTControlDescriptor&)                                      { return 0.0; }
    /** 8: a new value from the widget; the framework passes (value, 0, 1, 0). */
    virtual void ValueChanged (ZTControlDescriptor&, double, int, int, int)             {}
    /** 35: the mouse moved or was dragged (x, y in the owner's space, raw modifier flags). */
    virtual void MouseMoved (ZTControlDescriptor&, int, int, int)                        {}
    /** 36: the modifier keys alone. */
    virtual void ModifiersChanged (ZTControlDescriptor&, int, ZTComponent*)             {}
    /** 37, 38: left button down and up. */
    virtual void LeftButtonDown (ZTControlDescriptor&, int, int, int)                    {}
    virtual void LeftButtonUp (ZTControlDescriptor&, int, int, int)                      {}
    /** 39, 40: popup button down and up. */
    virtual void PopupButtonDown (ZTControlDescriptor&, int, int, int)                   {}
    virtual void PopupButtonUp (ZTControlDescriptor&, int, int, int)                     {}
    /** 41: left-button double click. */
    virtual void LeftDoubleClick (ZTControlDescriptor&, int, int, int)                   {}
    /** 46: MPE was switched on or off for the control. */
    virtual void MPEChanged (ZTControlDescriptor&, bool)                                {}
    /** 50: a notification from the widget (event code, value, three integers, pointer). */
    virtual void Notify (ZTControlDescriptor&, int, double, int, int, int, void*)       {}
    /** 52: the descriptor's text buffer holds a new text. */
    virtual void TextChanged (ZTControlDescriptor&, const char*)                        {}

    // Patching and canvases, appended after 52.

    /** 53, 54: a cable reached or left this jack (modules below API version 2); `cable` is the
        cable's control, null for a MIDI cable. */
    virtual void Connected (ZTControlDescriptor&, ZTControlDescriptor* /*cable*/)       {}
    virtual void Disconnected (ZTControlDescriptor&)                                    {}
    /** 55: a multi-jack wants one more member: the module creates a jack, adds it to this group
        and answers its id (0 or below: none). */
    virtual int AddJack (ZTControlDescriptor&)                                          { return 0; }
    /** 56: a multi-jack drops the member with that id. */
    virtual bool RemoveJack (ZTControlDescriptor&, int /*jackId*/)                      { return false; }
    /** 57: a canvas's picture covering (x, y, width, height) with its top left at the canvas
        origin; false for none. */
    virtual bool GetCanvasImage (ZTControlDescriptor&, int, int, int, int, ZTCanvasImage&) { return false; }
    /** 58: a cable's control hears the cable's id once the cable exists. */
    virtual void SetCableId (ZTControlDescriptor&, int)                                 {}
    /** 59: a mono cable's current signal. */
    virtual double GetSignalValue (ZTControlDescriptor&)                                { return 0.0; }
    /** 60, 61: a poly cable's channels and one channel's current signal. */
    virtual int GetChannelCount (ZTControlDescriptor&)                                  { return 0; }
    virtual double GetChannelValue (ZTControlDescriptor&, int /*channel*/)              { return 0.0; }

    // MPE, appended after 61.

    /** 62: the control's current MPE level, -1 to 1 (the MPE table's activity bars). */
    virtual double GetMPELevel (ZTControlDescriptor&)                                   { return 0.0; }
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
