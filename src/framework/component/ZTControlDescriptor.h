#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

class ZTComponent;
struct ZTControlDescriptor;

/** The module's callbacks of one control. The module implements them; the framework calls them
    with the control's descriptor. The comments give each callback's slot number in the module's
    table; only the callbacks the component base calls are declared here so far.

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
};

/** The module's record of one control: owned by the module, kept by pointer in the widget made
    for it and never deleted by the framework. Modules built elsewhere fix its layout, so the
    fields sit at fixed byte offsets. */
struct ZTControlDescriptor
{
    ZTControlCallbacks* callbacks = nullptr;   ///< offset 0
    char name[512] {};                         ///< offset 8, zero-terminated UTF-8
    char displayName[696] {};                  ///< offset 520, zero-terminated UTF-8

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
