/*
 * Feeds knobs, sliders and switches values, skews and drag factors that are NaN, infinite or
 * extreme, and checks that the widget, its module and the host parameter keep usable numbers. The
 * fixture's add builds a widget, ties it to its own recorder and registers it with the container
 * of a shared core. Tests then act on the widget and compare four things: the value it holds, what
 * the recorder received, the host parameter and the frame painted. The last test covers a press
 * that is released while the widget is disabled.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTKnob.h"
#include "framework/widgets/ZTSlider.h"
#include "framework/widgets/ZTSwitch.h"
#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace olvane::test
{
namespace
{
using Values = std::vector<double>;

// Inside this namespace the name hides the C library function nan, so a call such as SetValue
// (nan, ...) passes this number.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// In a range of 0 to 4 the index of a colour equals the value that shows it, so 2 shows blue. The
// colours must stay distinct, because shownFrame takes the first match.
const std::vector<juce::Colour> frameColours { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                               juce::Colours::yellow, juce::Colours::magenta };

enum class Kind { knob, slider, switcher };

const char* nameOf (Kind kind)
{
    return kind == Kind::knob ? "knob" : kind == Kind::slider ? "slider" : "switch";
}

/** A knob, slider or switch of 40 x 40 with five flat frames (the frame drawn shows the value the
    widget holds) and its own module control, automated, on the container of one instance. */
struct ValueSafety : ::testing::Test
{
    ValueSafety()
    {
        ResourceManager::AddUser();
        panel.setSize (400, 400);
    }

    // Members are destroyed after this body has run, so the widgets are deleted here by hand to go
    // before the resource user does.
    ~ValueSafety() override
    {
        widgets.clear();
        ResourceManager::RemoveUser();
    }

    // The fixture keeps ownership of the widget returned, and modules.getLast() is its recorder
    // until the next call. Descriptor, name and registration are in place before MakeAutomatable
    // runs; keep that order when adding a step.
    ValueWidget& add (Kind kind, double minimum, double maximum, double start)
    {
        auto* module = modules.add (new ControlRecorder (nameOf (kind)));
        ValueWidget* w = nullptr;

        if (kind == Kind::knob)
        {
            auto* k = new ZTKnob (&core);
            k->SetRange (minimum, maximum, start, false, 0);
            w = k;
        }
        else if (kind == Kind::slider)
        {
            auto* s = new ZTSlider (&core, juce::Slider::LinearVertical);
            s->SetRange (minimum, maximum, start, 0);
            w = s;
        }
        else
        {
            auto* s = new ZTSwitch (&core);
            // A switch does not use the minimum and maximum passed in: it counts in steps of 1
            // from 0 to 1000000. Its start value is set without telling listeners.
            s->setRange (0.0, 1000000.0, 1.0);
            s->setValue (start, juce::dontSendNotification);
            w = s;
        }

        widgets.add (w);
        w->SetDescriptor (&module->descriptor);
        w->SetName (nameOf (kind));
        w->setBounds (0, 0, 40, 40);
        panel.addAndMakeVisible (w);
        core.GetContainer()->RegisterComponent (w);
        w->MakeAutomatable (0);

        std::vector<std::pair<juce::String, juce::Colour>> sections;

        for (size_t n = 0; n < frameColours.size(); ++n)
            sections.push_back ({ "state" + juce::String ((int) n), frameColours[n] });

        applySkin (*w, sections);

        // The handle is as large as the widget, so the centre pixel read by shownFrame lies on it.
        if (auto* s = dynamic_cast<ZTSlider*> (w))
            s->SetHandleSize (40, 40);

        return *w;
    }

    /** The frame the widget shows, by its colour; -1 for none. */
    static int shownFrame (ValueWidget& w)
    {
        // Each frame is one flat colour, so the centre pixel of the 40 x 40 widget is enough to
        // tell them apart.
        const auto pixel = paintToImage (w).getPixelAt (20, 20);

        for (size_t n = 0; n < frameColours.size(); ++n)
            if (coloursMatch (pixel, frameColours[n]))
                return (int) n;

        return -1;
    }

    PrefsUser prefs;
    ZTCore core;
    // Refers to the container inside core, so it has to be declared after core.
    juce::Component& panel { *core.GetContainer() };
    juce::OwnedArray<ControlRecorder> modules;
    juce::OwnedArray<ValueWidget> widgets;
};

// Does nothing for a switch, which is why the skew rows below run for knobs and sliders only.
void setSkew (ValueWidget& w, double skew)
{
    if (auto* k = dynamic_cast<ZTKnob*> (&w))
        k->SetSkew (skew, false);
    else if (auto* s = dynamic_cast<ZTSlider*> (&w))
        s->SetSkew (skew, false);
}

void setDragSensitivity (ValueWidget& w, double factor)
{
    if (auto* k = dynamic_cast<ZTKnob*> (&w))
        k->SetDragSensitivity (factor);
    else if (auto* s = dynamic_cast<ZTSlider*> (&w))
        s->SetDragSensitivity (factor);
    else if (auto* sw = dynamic_cast<ZTSwitch*> (&w))
        sw->SetDragSensitivity (factor);
}
} // namespace

TEST_F (ValueSafety, ValuesThatAreNoNumberKeepTheControlAndEmptyRangesAndBadSkewsStayFinite)
{
    // One action on a freshly added widget. Afterwards the widget must hold value and show frame,
    // and its recorder must have received exactly the list in module. An empty list also means
    // that the host parameter may not move.
    struct Row
    {
        const char* name;
        std::vector<Kind> kinds;
        double minimum, maximum, start;
        std::function<void (ValueWidget&)> act;
        double value;
        Values module;
        int frame;
    };

    const std::vector<Kind> all { Kind::knob, Kind::slider, Kind::switcher };
    const std::vector<Kind> continuous { Kind::knob, Kind::slider };

    // The skew rows expect the plain linear result: 0.5 of the range 0 to 4 is 2.0 and shows frame
    // 2, 1.0 is 4.0 and shows frame 4. For the range 3 to 3 a bare (value - minimum) / (maximum -
    // minimum) would be 0 / 0, which is NaN, so that row expects frame 0 and a finite normalised
    // value.
    const Row rows[] = {
        { "SetValue (NaN)", all, 0.0, 4.0, 2.0, [] (ValueWidget& w) { w.SetValue (nan, true, true, true); }, 2.0, {}, 2 },
        { "SetValue (+inf)", all, 0.0, 4.0, 2.0, [] (ValueWidget& w) { w.SetValue (inf, true, true, true); }, 2.0, {}, 2 },
        { "SetValue (-inf)", all, 0.0, 4.0, 2.0, [] (ValueWidget& w) { w.SetValue (-inf, true, true, true); }, 2.0, {}, 2 },
        { "SetNormalisedValue (NaN)", all, 0.0, 4.0, 2.0, [] (ValueWidget& w) { w.SetNormalisedValue (nan, true, true, true); }, 2.0, {}, 2 },
        { "SetNormalisedValue (+inf)", all, 0.0, 4.0, 2.0, [] (ValueWidget& w) { w.SetNormalisedValue (inf, true, true, true); }, 2.0, {}, 2 },
        { "an empty range sits at its start", continuous, 3.0, 3.0, 3.0, [] (ValueWidget& w) { w.SetValue (3.0, true, true, true); }, 3.0, { 3.0 }, 0 },
        { "skew 0 is refused", continuous, 0.0, 4.0, 0.0,
          [] (ValueWidget& w) { setSkew (w, 0.0); w.SetNormalisedValue (1.0, true, true, true); }, 4.0, { 4.0 }, 4 },
        { "a NaN skew is refused", continuous, 0.0, 4.0, 0.0,
          [] (ValueWidget& w) { setSkew (w, nan); w.SetNormalisedValue (0.5, true, true, true); }, 2.0, { 2.0 }, 2 },
        { "a negative skew is refused", continuous, 0.0, 4.0, 0.0,
          [] (ValueWidget& w) { setSkew (w, -2.0); w.SetNormalisedValue (0.5, true, true, true); }, 2.0, { 2.0 }, 2 },
    };

    for (const auto& row : rows)
    {
        for (const auto kind : row.kinds)
        {
            SCOPED_TRACE (juce::String (nameOf (kind)) + ": " + row.name);
            auto& w = add (kind, row.minimum, row.maximum, row.start);
            auto& module = *modules.getLast();
            // Has to be an ASSERT, since the next line uses the pointer.
            ASSERT_NE (w.GetHostParameter(), nullptr);
            const float parameterBefore = w.GetHostParameter()->getValue();

            row.act (w);

            EXPECT_DOUBLE_EQ (w.getValue(), row.value);
            // The recorder is not cleared after add, so this also demands that setting the widget
            // up reported nothing.
            EXPECT_EQ (module.values, row.module);
            EXPECT_TRUE (std::isfinite (w.GetNormalisedValue()));
            EXPECT_EQ (shownFrame (w), row.frame);

            const float parameter = w.GetHostParameter()->getValue();
            EXPECT_TRUE (std::isfinite (parameter));

            if (row.module.empty())
            {
                EXPECT_EQ (parameter, parameterBefore) << "the host hears nothing either";
            }
        }
    }

    // A refused skew must leave the factor at 1 and must not stop a later one from working: 0
    // gives 1.0, then 0.5 is taken as it is.
    for (const auto kind : continuous)
    {
        SCOPED_TRACE (nameOf (kind));
        auto& w = add (kind, 0.0, 4.0, 2.0);
        setSkew (w, 0.0);
        EXPECT_DOUBLE_EQ (w.getSkewFactor(), 1.0);
        setSkew (w, 0.5);
        EXPECT_DOUBLE_EQ (w.getSkewFactor(), 0.5) << "a usable skew still applies";
    }
}

TEST_F (ValueSafety, DragSensitivitiesThatAreNoNumberStayWithinTheLimits)
{
    for (const auto kind : { Kind::knob, Kind::slider, Kind::switcher })
    {
        auto& w = add (kind, 0.0, 4.0, 2.0);
        // Knobs and sliders may go down to 25 and switches down to 5, while 1000 is the ceiling
        // for all three.
        const int lowest = kind == Kind::switcher ? 5 : 25;

        // The last two factors are finite, but multiplying or dividing by them can leave the range
        // of an int. C++ does not define the conversion of such a double, or of NaN, to int, so
        // the limits have to hold before any conversion.
        for (const double factor : { nan, inf, -inf, 1e300, 1e-300 })
        {
            SCOPED_TRACE (juce::String (nameOf (kind)) + " with factor " + juce::String (factor));
            setDragSensitivity (w, factor);
            EXPECT_GE (w.getMouseDragSensitivity(), lowest);
            EXPECT_LE (w.getMouseDragSensitivity(), 1000);
        }
    }
}

TEST_F (ValueSafety, AControlReleasedWhileDisabledAnswersValuesFromOutsideAgain)
{
    for (const auto kind : { Kind::knob, Kind::slider, Kind::switcher })
    {
        SCOPED_TRACE (nameOf (kind));
        auto& w = add (kind, 0.0, 4.0, 1.0);
        auto& module = *modules.getLast();

        // The release arrives while the widget is disabled. If the press still counted as held
        // after that, the value set from outside below could be turned away.
        w.mouseDown (mouseAt (w, { 20, 20 }, leftButton));
        w.setEnabled (false);
        w.mouseUp (mouseAt (w, { 20, 20 }, leftButton, { 20, 20 }, false));
        w.setEnabled (true);

        // Drops whatever the press itself reported, so the list checked below holds the outside
        // value alone.
        module.clear();
        w.SetValue (3.0, true, true, true);
        EXPECT_DOUBLE_EQ (w.getValue(), 3.0) << "the press ended with the release";
        EXPECT_EQ (module.values, Values { 3.0 });
        EXPECT_EQ (shownFrame (w), 3);
    }
}

} // namespace olvane::test
