// One frame of a module's panel: 500 knobs (40 x 40, back and marker layers, the marker turning
// with the value, and a dial ring drawn from a ring-off and a ring-on image clipped to arcs), and
// 500 vertical sliders (40 x 100, a back and a filled track split at the handle, and the handle),
// painted into an image as the plugin window would. Each is measured twice: with nothing changed
// since the last frame, and with every value changed.
//
// The baselines are plain juce::Slider controls, rotary and linear, whose look and feel draws the
// same images the same way (clipped to the arcs and the track parts, the layers turned with
// drawImageTransformed); JUCE sliders are not buffered, so they draw everything every frame.
#include "RatioReporter.h"

#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTKnob.h"
#include "framework/widgets/ZTSlider.h"
#include "services/ZTPrefs.h"
#include "ui/ResourceManager.h"

#include <benchmark/benchmark.h>

namespace
{
// A multiple of columns, because Panel works out its rows by integer division: 500 / 25 gives 20
// full rows. With 510 controls it would still give 20, and the last 10 would lie below the frame.
constexpr int numControls = 500;
constexpr int columns = 25;
constexpr int knobSize = 40;
constexpr int sliderWidth = 40, sliderHeight = 100;

// The pictures as a skin designer would make them: larger than drawn, scaled down on paint.
constexpr int ringPicture = 80, layerPicture = 80;
// handleHeight is both the height of the handle's picture and the height BaselineLook draws the
// handle at, so changing it also moves the baseline's split and its limits.
constexpr int trackWidth = 40, trackHeight = 100, handleHeight = 20;

// A transparent fill leaves everything but the mark see-through, which makes a marker layer that
// can turn over another disc. A transparent mark, such as a default Colour, gives a disc without
// one.
juce::Image disc (int size, juce::Colour fill, juce::Colour mark)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (fill);
    g.fillEllipse (2.0f, 2.0f, (float) size - 4.0f, (float) size - 4.0f);

    if (! mark.isTransparent())
    {
        g.setColour (mark);
        // The mark points straight up, so turning the picture by a rotary angle needs no offset.
        // At size 80 it starts at (37.6, 6.4), is 4.8 wide and 28 high, and ends at 34.4, short of
        // the centre at 40.
        g.fillRect ((float) size * 0.47f, (float) size * 0.08f, (float) size * 0.06f, (float) size * 0.35f);
    }

    return image;
}

// The stroke is centred on the ellipse's outline: 5 pixels wide and inset by 3, it covers 0.5 to
// 5.5 pixels from the edge and is not cut off. The middle stays transparent.
juce::Image ring (int size, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (colour);
    g.drawEllipse (3.0f, 3.0f, (float) size - 6.0f, (float) size - 6.0f, 5.0f);
    return image;
}

juce::Image plain (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// PNG keeps the alpha channel, which the ring and the marker layer depend on around their shapes.
juce::MemoryBlock png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** The pictures of both kinds of control, as images and as registered skins. */
struct Pictures
{
    // The images are ready here, since their member initialisers run before this body. Every
    // picture and skin goes into one tree, which is registered in a single call at the end.
    Pictures()
    {
        juce::ValueTree resources ("resources");

        // Gives the bytes a new random id and returns it, so the caller can write the same id
        // where the resource is used. Appending r shares its node with the tree, so r may go out
        // of scope.
        auto addResource = [&resources] (int type, const juce::MemoryBlock& bytes)
        {
            const juce::Uuid id;
            juce::ValueTree r ("resource");
            r.setProperty ("id", id.toString(), nullptr);
            r.setProperty ("type", type, nullptr);
            r.setProperty ("data", bytes, nullptr);
            resources.appendChild (r, nullptr);
            return id;
        };

        // Wraps each picture in its own section, as a child called "normal" whose ID is the id of
        // the picture's resource. The finished tree is then stored as a resource itself, under the
        // id returned here. That id is what the benchmarks later give to the controls.
        auto makeSkin = [&] (const char* name, std::initializer_list<std::pair<const char*, const juce::Image*>> items,
                             std::function<void (juce::ValueTree&)> properties)
        {
            juce::ValueTree skin ("skin"), sections ("Sections");
            const juce::Uuid skinId;
            skin.setProperty ("ID", skinId.toString(), nullptr);
            skin.setProperty ("Name", name, nullptr);

            for (auto& [section, image] : items)
            {
                juce::ValueTree child ("normal");
                child.setProperty ("ID", addResource (1, png (*image)).toString(), nullptr);
                child.setProperty ("Type", "image", nullptr);
                juce::ValueTree holder (section);
                holder.appendChild (child, nullptr);
                sections.appendChild (holder, nullptr);
            }

            skin.appendChild (sections, nullptr);

            // An empty function is passed for skins with no extra properties, and calling it would
            // throw. This must come before the tree is written out, or the properties would be
            // missing from the stored bytes.
            if (properties)
                properties (skin);

            juce::MemoryOutputStream out;
            skin.writeToStream (out);
            juce::ValueTree r ("resource");
            r.setProperty ("id", skinId.toString(), nullptr);
            r.setProperty ("type", 4, nullptr);
            r.setProperty ("data", out.getMemoryBlock(), nullptr);
            resources.appendChild (r, nullptr);
            return skinId;
        };

        knobSkin = makeSkin ("knob", { { "knobBack", &back }, { "knobTop", &top } }, {});
        ringSkin = makeSkin ("ring", { { "dialOff", &ringOff }, { "dialOn", &ringOn } },
                             [] (juce::ValueTree& skin) { skin.setProperty ("dialSize", 8, nullptr); });
        sliderSkin = makeSkin ("slider", { { "slider-track-back", &trackBack }, { "slider-track-filled", &trackFilled },
                                           { "slider-handle", &handle } }, {});
        ResourceManager::LoadModuleResources (resources);
    }

    // The initialisers call the drawing functions in the order of declaration. The back has no
    // mark and the top has nothing but its mark, so only the marker is seen to turn.
    juce::Image back = disc (layerPicture, juce::Colour (0xFF303840), {});
    juce::Image top = disc (layerPicture, juce::Colours::transparentBlack, juce::Colour (0xFFF0F0F0));
    juce::Image ringOff = ring (ringPicture, juce::Colour (0xFF404040));
    juce::Image ringOn = ring (ringPicture, juce::Colour (0xFFFF9020));
    juce::Image trackBack = plain (trackWidth, trackHeight, juce::Colour (0xFF202020));
    juce::Image trackFilled = plain (trackWidth, trackHeight, juce::Colour (0xFF2080FF));
    juce::Image handle = plain (trackWidth, handleHeight, juce::Colour (0xFFE0E0E0));
    juce::Uuid knobSkin, ringSkin, sliderSkin;
};

//==============================================================================
/** The baseline's look: the same pictures, drawn straight from the images. */
struct BaselineLook : juce::LookAndFeel_V4
{
    // Keeps a reference only, so the pictures must outlive the look. They do, as Environment holds
    // them for as long as the benchmarks run.
    explicit BaselineLook (const Pictures& p) : pictures (p) {}

    // Scales first and then moves, so the offset is not scaled. An 80 x 80 picture fitted to a 32
    // x 32 area at (4, 4) is scaled by 0.4, and its corner (80, 80) lands on (36, 36).
    static juce::AffineTransform fit (const juce::Image& image, juce::Rectangle<float> area)
    {
        return juce::AffineTransform::scale (area.getWidth() / (float) image.getWidth(),
                                             area.getHeight() / (float) image.getHeight())
            .translated (area.getX(), area.getY());
    }

    // The position runs from 0 to 1 between the two angles. With JUCE's default angles of 1.2 pi
    // and 2.8 pi, 0.5 gives 2 pi, which is straight up.
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override
    {
        const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
        const float angle = startAngle + (endAngle - startAngle) * position;

        // The clip is a full wedge from the centre, but the ring picture is transparent inside, so
        // only its rim shows. The saved state restores the clip on return; without it the second
        // arc would be cut to the first one's wedge.
        auto arc = [&] (const juce::Image& image, float from, float to)
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path segment;
            segment.addPieSegment (bounds, from, to, 0.0f);
            g.reduceClipRegion (segment);
            g.drawImageTransformed (image, fit (image, bounds));
        };

        // The two wedges meet at the current angle, so together they cover the dial once. At
        // position 0 the ring-on wedge is empty.
        arc (pictures.ringOff, angle, endAngle);
        arc (pictures.ringOn, startAngle, angle);

        // Takes a tenth of the width off each side: a 40 x 40 knob leaves 32 x 32 at (4, 4) for
        // the layers, inside the ring.
        const auto inner = bounds.reduced (bounds.getWidth() * 0.1f);
        g.drawImageTransformed (pictures.back, fit (pictures.back, inner));
        // The turn is applied after the fit, so its pivot is in the slider's coordinates and not
        // in the picture's.
        g.drawImageTransformed (pictures.top, fit (pictures.top, inner).rotated (angle, inner.getCentreX(), inner.getCentreY()));
    }

    void drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float sliderPos, float, float,
                           juce::Slider::SliderStyle, juce::Slider&) override
    {
        const auto track = juce::Rectangle<int> (0, 0, width, height);
        // Centres the handle on sliderPos and keeps it inside the height, which must be at least
        // handleHeight for the limits to be valid. With a height of 100, a sliderPos of 50 gives a
        // top of 40 and a split at 50; a sliderPos of 5 gives -5, limited to 0, and a split at 10.
        const int handleTop = juce::jlimit (0, height - handleHeight, (int) sliderPos - handleHeight / 2);
        const int split = handleTop + handleHeight / 2;

        {
            // Each part has its own saved state because clips only ever shrink: the two regions
            // share no pixels, so the second would draw nothing inside the first.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (track.withTrimmedTop (split));
            g.drawImageTransformed (pictures.trackBack, fit (pictures.trackBack, track.toFloat()));
        }
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (track.withHeight (split));
            g.drawImageTransformed (pictures.trackFilled, fit (pictures.trackFilled, track.toFloat()));
        }

        // Drawn last, so that it covers the seam between the track parts, which lies at its
        // middle.
        g.drawImageTransformed (pictures.handle, fit (pictures.handle, juce::Rectangle<int> (0, handleTop, width, handleHeight).toFloat()));
    }

    const Pictures& pictures;
};

//==============================================================================
/** A panel of controls and the frame it is painted into. */
struct Panel
{
    // The frame is built first and the component takes its size: 1000 x 800 for the knobs, 1000 x
    // 2000 for the sliders.
    Panel (int controlWidth, int controlHeight)
        : frame (juce::Image::ARGB, columns * controlWidth, (numControls / columns) * controlHeight, true)
    {
        panel.setSize (frame.getWidth(), frame.getHeight());
    }

    // Fills the grid row by row: index 27 is column 2 of row 1, so a 40 x 40 knob goes to (80,
    // 40). The panel does not take ownership; the caller's array keeps the control.
    void place (juce::Component& control, int index, int w, int h)
    {
        control.setBounds ((index % columns) * w, (index / columns) * h, w, h);
        panel.addAndMakeVisible (control);
    }

    // Paints the whole tree of components directly, with no window and no dirty regions, so
    // unchanged controls are painted too. The frame is not cleared first; each one goes over the
    // last.
    void paint()
    {
        juce::Graphics g (frame);
        panel.paintEntireComponent (g, false);
    }

    juce::Component panel;
    juce::Image frame;
};

/** What every benchmark needs, alive for the whole of main: JUCE, the preferences, the resource
    registry and the pictures. */
struct Environment
{
    // JUCE is already running here, because gui is a member. The registry gets its user before the
    // pictures are made, since making them registers resources.
    Environment()
    {
        ZTPrefs::Retain();
        ResourceManager::AddUser();
        pictures = std::make_unique<Pictures>();
    }

    // Undoes the constructor's steps in reverse. The pictures are reset by hand because, as a
    // member, they would otherwise outlive the registry's user.
    ~Environment()
    {
        pictures.reset();
        ResourceManager::RemoveUser();
        ZTPrefs::Release();
    }

    // Declared first so that it is destroyed last, after everything that uses JUCE.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Pictures> pictures;
};

// Benchmark functions receive nothing but their state, so they reach the shared objects through
// this pointer. It is set in main before the run and is null until then.
Environment* environment = nullptr;

Pictures& pictures()
{
    return *environment->pictures;
}

/** The value a control shows in round `round`: every control moves every round. */
double valueFor (int index, int64_t round)
{
    // A step of 13 is never a multiple of 101, so no control keeps its value from one round to the
    // next. Control 3 shows (21 + 13) % 101 = 34, so 0.34, in round 1 and 0.47 in round 2. The
    // results lie between 0 and 1 inclusive and repeat after 101 rounds.
    return (double) ((index * 7 + round * 13) % 101) / 100.0;
}

// Shared by the controls and their baselines, so both run the same loop and differ only in the
// setter. The controls must already be placed on the panel.
template <typename Control, typename Setter>
void paintFrames (benchmark::State& state, Panel& panel, juce::OwnedArray<Control>& controls, bool changeValues, Setter&& set)
{
    panel.paint();   // the first frame fills every cache there is
    // The controls were set up with the values of round 0, so starting at 1 makes the first timed
    // frame a real change.
    int64_t round = 1;

    for (auto _ : state)
    {
        if (changeValues)
        {
            // The setters run inside the timed loop, so the changing case measures setting the
            // values as well as painting them.
            for (int i = 0; i < controls.size(); ++i)
                set (*controls[i], valueFor (i, round));

            ++round;
        }

        panel.paint();
        benchmark::DoNotOptimize (panel.frame.getPixelData());
    }

    // Counts one item per control per frame, so the rate reads as controls painted per second.
    state.SetItemsProcessed (state.iterations() * controls.size());
}

//==============================================================================
void Knobs (benchmark::State& state)
{
    auto& p = pictures();
    // Declared before the knobs, so it is destroyed after them; each knob is given a pointer to
    // it.
    ZTCore core;
    Panel panel (knobSize, knobSize);
    juce::OwnedArray<ZTKnob> knobs;

    for (int i = 0; i < numControls; ++i)
    {
        auto* k = knobs.add (new ZTKnob (&core));
        k->SetRange (0.0, 1.0, valueFor (i, 0), false, 0);
        panel.place (*k, i, knobSize, knobSize);
        k->SetSkinId (p.knobSkin);
        k->LoadDialRing (p.ringSkin);
    }

    paintFrames (state, panel, knobs, state.range (0) != 0,
                 [] (ZTKnob& k, double v) { k.SetValue (v, true, false, false); });
}

void Baseline_JuceKnobs (benchmark::State& state)
{
    BaselineLook look (pictures());
    Panel panel (knobSize, knobSize);
    juce::OwnedArray<juce::Slider> knobs;

    for (int i = 0; i < numControls; ++i)
    {
        auto* k = knobs.add (new juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox));
        k->setLookAndFeel (&look);
        k->setRange (0.0, 1.0);
        k->setValue (valueFor (i, 0), juce::dontSendNotification);
        panel.place (*k, i, knobSize, knobSize);
    }

    // The synchronous notification finishes within the call. An asynchronous one would wait for
    // the message loop, which does not run between these frames.
    paintFrames (state, panel, knobs, state.range (0) != 0,
                 [] (juce::Slider& k, double v) { k.setValue (v, juce::sendNotificationSync); });

    // Detaches the look while it still exists, since JUCE asserts if a look and feel is destroyed
    // while components still refer to it.
    for (auto* k : knobs)
        k->setLookAndFeel (nullptr);
}

void Sliders (benchmark::State& state)
{
    auto& p = pictures();
    ZTCore core;
    Panel panel (sliderWidth, sliderHeight);
    juce::OwnedArray<ZTSlider> sliders;

    for (int i = 0; i < numControls; ++i)
    {
        auto* s = sliders.add (new ZTSlider (&core, juce::Slider::LinearVertical));
        s->SetRange (0.0, 1.0, valueFor (i, 0), 0);
        panel.place (*s, i, sliderWidth, sliderHeight);
        s->SetSkinId (p.sliderSkin);
    }

    paintFrames (state, panel, sliders, state.range (0) != 0,
                 [] (ZTSlider& s, double v) { s.SetValue (v, true, false, false); });
}

void Baseline_JuceSliders (benchmark::State& state)
{
    BaselineLook look (pictures());
    Panel panel (sliderWidth, sliderHeight);
    juce::OwnedArray<juce::Slider> sliders;

    for (int i = 0; i < numControls; ++i)
    {
        auto* s = sliders.add (new juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox));
        s->setLookAndFeel (&look);
        // No interval is given, so the slider does not snap the values to steps.
        s->setRange (0.0, 1.0);
        s->setValue (valueFor (i, 0), juce::dontSendNotification);
        panel.place (*s, i, sliderWidth, sliderHeight);
    }

    paintFrames (state, panel, sliders, state.range (0) != 0,
                 [] (juce::Slider& s, double v) { s.setValue (v, juce::sendNotificationSync); });

    for (auto* s : sliders)
        s->setLookAndFeel (nullptr);
}
} // namespace

// Argument 0: nothing changed since the last frame; 1: every value changed.
BENCHMARK (Knobs)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
// Takes the same arguments as Knobs, so each case has a baseline measured under the same
// condition.
BENCHMARK (Baseline_JuceKnobs)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (Sliders)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (Baseline_JuceSliders)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    Environment shared;
    environment = &shared;
    // The pairs name the benchmark functions as text, so renaming a function means changing it
    // here too. The environment is destroyed only after the run has returned its result.
    return olvane::bench::RatioReporter::run (argc, argv, { { "Knobs", "Baseline_JuceKnobs" },
                                                            { "Sliders", "Baseline_JuceSliders" } });
}
