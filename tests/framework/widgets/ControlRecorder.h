#pragma once

#include "framework/component/AutoParameter.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTControlDescriptor.h"
#include "services/ZTPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <string>
#include <vector>

namespace olvane::test
{
/** A module control as the widget tests need it: its descriptor, whose callbacks record the
    values (8), notifications (50) and texts (52) the widget sends, and answer callback 6 with
    what the module holds. Message thread. */
struct ControlRecorder : ZTControlCallbacks
{
    struct Note
    {
        int code;
        int a;
        void* pointer;
    };

    explicit ControlRecorder (const char* name = "control")
    {
        std::strncpy (descriptor.name, name, sizeof (descriptor.name) - 1);
        std::strncpy (descriptor.displayName, name, sizeof (descriptor.displayName) - 1);
        descriptor.callbacks = this;
    }

    double GetValue (ZTControlDescriptor&) override                            { return moduleValue; }
    void ValueChanged (ZTControlDescriptor&, double v, int, int, int first) override { values.push_back (v); firstFlags.push_back (first); }
    void Notify (ZTControlDescriptor&, int code, double, int a, int, int, void* p) override { notes.push_back ({ code, a, p }); }
    void TextChanged (ZTControlDescriptor&, const char* text) override         { texts.emplace_back (text); }
    void LeftButtonUp (ZTControlDescriptor&, int, int, int) override           { ++leftUps; }
    void PopupButtonUp (ZTControlDescriptor&, int, int, int) override          { ++popupUps; }

    std::vector<int> codes() const
    {
        std::vector<int> result;

        for (auto& n : notes)
            result.push_back (n.code);

        return result;
    }

    void clear()                                                               { values.clear(); firstFlags.clear(); notes.clear(); texts.clear(); }

    ZTControlDescriptor descriptor;
    double moduleValue = -1.0;   // differs from every value a widget sends
    std::vector<double> values;
    std::vector<int> firstFlags;   // the last argument of each value callback
    std::vector<Note> notes;
    std::vector<std::string> texts;
    int leftUps = 0, popupUps = 0;
};

/** Counts the change gestures a widget's host parameter opens and closes. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (ZTComponent& widget)
    {
        widget.MakeAutomatable (0);
        parameter = widget.GetHostParameter();

        if (parameter != nullptr)
            parameter->addListener (this);
    }

    ~GestureCounter() override
    {
        if (parameter != nullptr)
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override                           {}
    void parameterGestureChanged (int, bool starting) override                 { ++(starting ? begins : ends); }

    AutoParameter* parameter = nullptr;
    int begins = 0, ends = 0;
};

/** Holds the preferences for a test that reads or changes them; declare it before the core. */
struct PrefsUser
{
    PrefsUser()  { ZTPrefs::Retain(); }
    ~PrefsUser() { ZTPrefs::Release(); }
};

/** A mouse event on a component, as JUCE would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> position, juce::ModifierKeys mods,
                                 juce::Point<int> downPosition = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = dragged ? downPosition : position;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down.toFloat(), now, 1, dragged);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

/** A left click: press and release at one point. */
inline void click (juce::Component& c, juce::Point<int> at = { 5, 5 })
{
    c.mouseDown (mouseAt (c, at, leftButton));
    c.mouseUp (mouseAt (c, at, leftButton));
}

} // namespace olvane::test
