/*
 * Drives the ADSR envelope through the slot calls of ModuleHost and checks the outcome on the
 * component, in painted pixels and in what the module hears. A slot takes an id; EnvelopeHost, the
 * link ModuleHost works through, registers a created component in the core's container and finds
 * it again by that id. Node drags and undo come back through SendControlEvent into ModuleEvents
 * and also land in the control's descriptor, while values set through slots stay silent. The
 * expected positions start from an envelope of 400 x 100 whose stages have a share of 100 pixels
 * each.
 */
#include "ControlRecorder.h"
#include "EnvelopePictures.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/widgets/ZTGuiADSREnvelope.h"
#include "support/AudioThread.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace olvane::test
{
namespace
{
using EnvelopeValues = ZTGuiADSREnvelope::Values;

/** The module's event entry: keeps a copy of every record event 53 points at. */
struct ModuleEvents : ModuleLink
{
    void TimerFired (int) override                  {}
    void SendEvent (int, double, void*) override    {}

    void SendControlEvent (ZTControlDescriptor* d, int code, double, int, int, int, void* argument) override
    {
        // The code tells what the void pointer refers to, so the cast holds for this event alone.
        // Other codes and a null argument leave both lists as they are.
        if (code == ZTGuiADSREnvelope::valuesEvent && argument != nullptr)
        {
            records.push_back (*static_cast<const EnvelopeValues*> (argument));
            descriptors.push_back (d);
        }
    }

    // Both lists grow together, so index i means the same event in each. Clearing just one puts
    // them out of step, which is why the drag test reads descriptors before it clears records.
    std::vector<EnvelopeValues> records;
    std::vector<ZTControlDescriptor*> descriptors;
};

/** One instance as the envelope slots see it: the host table over the core's own module
    container, and a module event entry. */
struct EnvelopeHost : ModuleHostLink
{
    // The module is attached in the body because events is declared after core and does not exist
    // yet while core is being built.
    EnvelopeHost()
    {
        ResourceManager::AddUser();
        core.GetContainer()->setSize (800, 500);
        core.SetModule (&events);
    }

    // This body runs before any member is destroyed. The core has to let go of events first, since
    // events is declared after it and so dies before it, and the components are deleted while the
    // core's container still exists.
    ~EnvelopeHost() override
    {
        core.SetModule (nullptr);

        // A weak reference turns null once its component is deleted elsewhere, and deleting null
        // does nothing, so no component is deleted twice.
        for (auto& w : made)
            delete w.get();

        ResourceManager::RemoveUser();
    }

    // Adding the component to made puts it in the hands of the destructor, which deletes whatever
    // came through this call.
    bool RegisterComponent (ZTComponent* c) override   { core.GetContainer()->RegisterComponent (c); made.add (c); return true; }
    ZTComponent* FindComponent (int id) override       { return core.GetContainer()->FindComponent (id).get(); }
    ZTComponent* GetContainer() override               { return core.GetContainer(); }
    ZTModule* GetModule() override                     { return nullptr; }
    GuiManager* GetGuiManager() override               { return core.GetGuiManager(); }

    /** A default envelope of 400 x 100 for the control, drawn in opaque red. */
    int makeEnvelope (ControlRecorder& control)
    {
        const int id = host.ADSRCreate (&control.descriptor);
        host.ComponentSetSize (id, 400, 100);
        // New segments start transparent, so without a colour the pixel checks would find nothing.
        host.ADSRSetLineColour (id, 255, 0, 0, 255);
        return id;
    }

    // Gives null both for an id that is not found and for a component of another type.
    ZTGuiADSREnvelope* envelope (int id)               { return dynamic_cast<ZTGuiADSREnvelope*> (FindComponent (id)); }

    PrefsUser prefs;
    ZTCore core;
    ModuleEvents events;
    HostAudioState audio;
    // Has to stay below audio, which it is given, because members are built in the order they are
    // declared.
    ModuleHost host { *this, audio };
    juce::Array<juce::WeakReference<ZTComponent>> made;
};

// Reads a double at a byte offset into the descriptor. Copying the bytes avoids reading through a
// cast pointer, which would depend on alignment and on the type stored there.
double descriptorDouble (const ZTControlDescriptor& d, int offset)
{
    double v = 0.0;
    std::memcpy (&v, reinterpret_cast<const char*> (&d) + offset, sizeof (v));
    return v;
}

// Antialiasing lowers the alpha of a pixel the line only partly covers, so the limits accept a
// range instead of pure opaque red.
bool isRed (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60 && c.getAlpha() > 150;
}
} // namespace

TEST (ADSRSlots, TheDefaultEnvelopeDrawsItsPolylineInTheLineColour)
{
    EnvelopeHost instance;
    ControlRecorder control ("Amp");
    const int id = instance.host.ADSRCreate (&control.descriptor);
    auto* e = instance.envelope (id);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->GetName(), "Amp");
    EXPECT_EQ (e->getParentComponent(), instance.core.GetContainer());
    EXPECT_FALSE (e->AreNodesShown());
    EXPECT_FALSE (e->HasState());

    // Each stage gets a quarter of the width, 100 pixels. A value of 0.5 in a range of 0 to 1 ends
    // the attack at x 50 and the decay at 50 + 50 = 100; the sustain takes its full share to 200
    // and the release ends at 250. Level 0.5 lies at y 50.
    instance.host.ComponentSetSize (id, 400, 100);
    // The sampled point is on the sustain line, so alpha 0 comes from the colour and not from
    // looking beside the line.
    const auto unset = paintToImage (*e);
    EXPECT_EQ (unset.getPixelAt (150, 50).getAlpha(), 0) << "new segments start transparent";

    // The colour has to reach the segments that already exist, not only those added later.
    instance.host.ADSRSetLineColour (id, 255, 0, 0, 255);
    const auto image = paintToImage (*e);

    // On each leg of (0, 100), (50, 0), (100, 50), (200, 50), (250, 100), and off it.
    const juce::Point<int> onLine[] = { { 25, 48 }, { 40, 18 }, { 75, 25 }, { 100, 50 }, { 150, 50 }, { 199, 50 }, { 225, 75 }, { 240, 90 } };
    // The first point is above the attack line, the next two lie on either side of the sustain
    // line, and the last two are past the release end at x 250.
    const juce::Point<int> offLine[] = { { 25, 20 }, { 150, 30 }, { 150, 70 }, { 300, 98 }, { 350, 50 } };

    for (auto p : onLine)
        EXPECT_TRUE (isRed (image.getPixelAt (p.x, p.y))) << p.toString();

    for (auto p : offLine)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
}

TEST (ADSRSlots, DraggingTheDecayNodeReportsEveryStepAndUndoReportsTheOldValues)
{
    EnvelopeHost instance;
    ControlRecorder control ("Amp");
    const int id = instance.makeEnvelope (control);
    auto* e = instance.envelope (id);
    instance.host.ADSRShowNodes (id, true);
    auto& undo = instance.core.GetGuiManager()->GetUndoManager();
    // Leaves the drag as the only thing to undo, so the undo below cannot take back part of the
    // setup.
    undo.clearUndoHistory();

    // Moves the decay end from (100, 50) to (110, 70). The time becomes (110 - 50) / 99 and the
    // level 1 - 70 / 100 = 0.3. The single drag step gives an unfinished record and the release a
    // finished one.
    dragNode (*e->GetNode (1), { { 10, 20 } });

    auto& records = instance.events.records;
    // Fatal on failure, because the checks below index the list.
    ASSERT_EQ (records.size(), 2u);

    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_DOUBLE_EQ (records[i].attack, 0.5);
        EXPECT_DOUBLE_EQ (records[i].decay, 60.0 / 99.0) << "the decay share spans x 50 to 149";
        EXPECT_DOUBLE_EQ (records[i].sustain, 0.3);
        EXPECT_DOUBLE_EQ (records[i].release, 0.5);
        EXPECT_EQ (instance.events.descriptors[i], &control.descriptor);
    }

    EXPECT_EQ (records[0].finished, 0);
    EXPECT_EQ (records[1].finished, 1);
    EXPECT_DOUBLE_EQ (e->GetSegment (2)->level, 0.3) << "the sustain segment moves down with it";

    // The descriptor holds the same values as doubles 24 bytes apart, in the order attack, decay,
    // sustain, release.
    const auto& d = control.descriptor;
    EXPECT_DOUBLE_EQ (descriptorDouble (d, 1520), 0.5);
    EXPECT_DOUBLE_EQ (descriptorDouble (d, 1544), 60.0 / 99.0);
    EXPECT_DOUBLE_EQ (descriptorDouble (d, 1568), 0.3);
    EXPECT_DOUBLE_EQ (descriptorDouble (d, 1592), 0.5);

    records.clear();
    // Undo counts as one finished change: a single record with the old values, and the descriptor
    // goes back with it.
    ASSERT_TRUE (undo.undo());
    ASSERT_EQ (records.size(), 1u);
    EXPECT_DOUBLE_EQ (records[0].decay, 0.5);
    EXPECT_DOUBLE_EQ (records[0].sustain, 0.5);
    EXPECT_EQ (records[0].finished, 1);
    EXPECT_DOUBLE_EQ (descriptorDouble (d, 1568), 0.5);
}

TEST (ADSRSlots, ValueAndRangeSlotsMoveTheLinesWithoutReporting)
{
    EnvelopeHost instance;
    ControlRecorder control;
    const int id = instance.makeEnvelope (control);
    auto* e = instance.envelope (id);
    auto& h = instance.host;

    // Level 0.8 lies at (1 - 0.8) * 100 = 20. The decay end and both ends of the sustain line
    // share this level, so all of them have to move.
    h.ADSRSetSustainLevel (id, 0.8);
    EXPECT_EQ (e->GetSegment (1)->end.y, 20.0f);
    EXPECT_EQ (e->GetSegment (2)->start.y, 20.0f);
    EXPECT_EQ (e->GetSegment (2)->end.y, 20.0f);

    h.ADSRSetAttackTime (id, 0.2);
    h.ADSRSetDecayTime (id, 0.3);
    h.ADSRSetReleaseTime (id, 2.0);
    EXPECT_EQ (e->GetValues (false).attack, 0.2);
    EXPECT_EQ (e->GetValues (false).decay, 0.3);
    EXPECT_EQ (e->GetValues (false).release, 1.0) << "clamped into the range";

    // Ranges are taken as given; a value outside reaches beyond its share.
    h.ADSRSetAttackTimeRange (id, 0.0, 0.1);
    // The attack is still 0.2, twice the new range of 0.1, so it ends at 2 * 100 = 200. Changing a
    // range does not clamp the value already set.
    EXPECT_EQ (e->GetSegment (0)->end.x, 200.0f);
    h.ADSRSetReleaseTimeRange (id, 0.0, 4.0);
    // The same 2.0 that was clamped to 1.0 above is kept now, because the range was widened first.
    h.ADSRSetReleaseTime (id, 2.0);
    EXPECT_EQ (e->GetValues (false).release, 2.0);
    // A range whose ends are equal has no span to divide by. The envelope has to survive it; a
    // normal range is set again before the skew checks.
    h.ADSRSetDecayTimeRange (id, 0.3, 0.3);
    // The level range belongs to the decay end and to the sustain line, so one slot updates both
    // segments.
    h.ADSRSetSustainLevelRange (id, 0.0, 2.0);
    EXPECT_EQ (e->GetSegment (1)->levelMaximum, 2.0);
    EXPECT_EQ (e->GetSegment (2)->levelMaximum, 2.0);

    // Skews wait for the next layout.
    h.ADSRSetDecayTimeRange (id, 0.0, 1.0);
    // A segment stores the reciprocal of the skew, so 2.0 becomes 0.5. The -1.0 that follows
    // changes nothing.
    h.ADSRSetSustainSkew (id, 2.0);
    h.ADSRSetSustainSkew (id, -1.0);
    EXPECT_EQ (e->GetSegment (1)->levelSkew, 0.5);
    const auto before = e->GetSegment (1)->end;
    // These store 1 / 4 = 0.25 for the attack and 1 / 0.5 = 2.0 for the release, while the decay
    // end stays where it was.
    h.ADSRSetAttackSkew (id, 4.0);
    h.ADSRSetDecaySkew (id, 2.0);
    h.ADSRSetReleaseSkew (id, 0.5);
    EXPECT_EQ (e->GetSegment (1)->end, before);
    EXPECT_EQ (e->GetSegment (0)->timeSkew, 0.25);
    EXPECT_EQ (e->GetSegment (3)->timeSkew, 2.0);

    h.ADSRSetLineThickness (id, 3.0f);
    EXPECT_EQ (e->GetSegment (3)->thicknesses[4], 3.0f);
    EXPECT_TRUE (instance.events.records.empty()) << "values set by the module are not reported back";
}

TEST (ADSRSlots, SlotsGivenOtherIdsDoNothing)
{
    EnvelopeHost instance;
    ControlRecorder control, other;
    const int id = instance.makeEnvelope (control);
    // This id belongs to a registered component that is not an envelope, so finding the component
    // is not enough for a slot to act on it.
    const int knob = instance.host.KnobCreate (&other.descriptor, 0.0, 1.0, 0.5);
    auto* e = instance.envelope (id);
    auto& h = instance.host;

    // The string only labels a failure through SCOPED_TRACE; the call takes the id so that each
    // wrong one can be tried on it.
    const std::pair<const char*, std::function<void (int)>> slots[] = {
        { "279", [&] (int i) { h.ADSRSetAttackTimeRange (i, 0.0, 9.0); } },
        { "281", [&] (int i) { h.ADSRSetSustainLevelRange (i, 0.0, 9.0); } },
        { "284", [&] (int i) { h.ADSRSetDecayTime (i, 0.1); } },
        { "285", [&] (int i) { h.ADSRSetSustainLevel (i, 0.1); } },
        { "287", [&] (int i) { h.ADSRShowNodes (i, true); } },
        { "288", [&] (int i) { h.ADSRSetLineColour (i, 1, 2, 3, 4); } },
        { "290", [&] (int i) { h.ADSRSetLineThickness (i, 9.0f); } },
        { "292", [&] (int i) { h.ADSRSetDecaySkew (i, 3.0); } },
        { "295", [&] (int i) { h.ADSRSetProgress (i, true, 1, 0.5); } },
    };

    for (auto& [slot, call] : slots)
    {
        SCOPED_TRACE (slot);

        for (int wrong : { 0, -1, knob, ZTComponent::NextId() + 100 })
            call (wrong);
    }

    // The expected values are the defaults plus the red from makeEnvelope, so a slot that fell
    // back to the one existing envelope would show here.
    EXPECT_EQ (e->GetValues (false).decay, 0.5);
    EXPECT_EQ (e->GetValues (false).sustain, 0.5);
    EXPECT_EQ (e->GetSegment (0)->timeMaximum, 1.0);
    EXPECT_EQ (e->GetSegment (1)->levelMaximum, 1.0);
    EXPECT_FALSE (e->AreNodesShown());
    EXPECT_EQ (e->GetNewSegmentColour(), juce::Colours::red);
    EXPECT_EQ (e->GetNewSegmentThickness(), 1.0f);
    EXPECT_EQ (e->GetSegment (1)->timeSkew, 1.0);
    EXPECT_FALSE (e->GetMarker().isVisible());
}

TEST (ADSRSlots, ProgressFromAnotherThreadIsPlacedOnTheMessageThreadLatestFirst)
{
    EnvelopeHost instance;
    ControlRecorder control;
    const int id = instance.makeEnvelope (control);
    auto* e = instance.envelope (id);
    const auto skin = registerNodeSkin (10, 10, "#FFD040").toString();
    instance.host.ADSRSetMarkerSkin (id, skin.toRawUTF8());
    auto& marker = e->GetMarker();
    ASSERT_EQ (marker.getWidth(), 10);

    AudioThread::run ([&]
    {
        // This report is replaced by the next before the message loop is pumped, so segment 3 must
        // not appear.
        instance.host.ADSRSetProgress (id, true, 3, 0.9);
        instance.host.ADSRSetProgress (id, true, 1, 0.5);
    });

    EXPECT_FALSE (marker.isVisible()) << "nothing moved off the message thread";
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return marker.isVisible(); }));
    // The decay line runs from (50, 0) to (100, 50). Its middle is (75, 25), and a 10 x 10 marker
    // centred there starts at (70, 20).
    EXPECT_EQ (marker.getBounds(), juce::Rectangle<int> (70, 20, 10, 10)) << "halfway along the decay line";
    EXPECT_EQ (e->GetMarkerSegment(), 1);

    // On the message thread it is placed at once, and hidden without show.
    instance.host.ADSRSetProgress (id, true, 1, 1.5);
    // Progress past 1 stops at the end of the line instead of running on.
    EXPECT_EQ (marker.getBounds().getCentre(), juce::Point<int> (100, 50));
    instance.host.ADSRSetProgress (id, false, 1, 0.5);
    EXPECT_FALSE (marker.isVisible());
}

TEST (ADSRSlots, NodeSkinsSizeTheNodesAndInsetTheLines)
{
    EnvelopeHost instance;
    ControlRecorder control;
    const int id = instance.makeEnvelope (control);
    auto* e = instance.envelope (id);
    const auto skin = registerNodeSkin (12, 12, "#30A0FF", "#FFFFFF").toString();

    instance.host.ADSRShowNodes (id, true);
    instance.host.ADSRSetNodeSkin (id, skin.toRawUTF8());

    // Half a node is kept free on each side, so a node centred on the edge of the drawing area
    // still fits. That leaves 388 x 88 and a share of 97: the decay end is at x 6 + 48.5 + 48.5 =
    // 103 and y 6 + 44 = 50.
    EXPECT_EQ (e->GetInsets(), juce::BorderSize<int> (6));
    EXPECT_EQ (e->GetNode (1)->getBounds(), juce::Rectangle<int> (97, 44, 12, 12)) << "the decay end at (103, 50)";

    // The pressed node shows its "pushed" picture.
    auto& node = *e->GetNode (1);
    // In the envelope's coordinates, because the envelope is what gets painted. The mouse events
    // below use the node's own, where the middle is (6, 6).
    const auto centre = node.getBounds().getCentre();
    EXPECT_TRUE (coloursMatch (paintToImage (*e).getPixelAt (centre.x, centre.y), juce::Colour (0xFF30A0FF)));
    node.mouseDown (mouseAt (node, { 6, 6 }, leftButton));
    EXPECT_TRUE (coloursMatch (paintToImage (*e).getPixelAt (centre.x, centre.y), juce::Colours::white));
    node.mouseUp (mouseAt (node, { 6, 6 }, leftButton));
}

TEST (EnvelopeGallery, EnvelopesPaintIntoOnePicture)
{
    EnvelopeHost instance;
    ControlRecorder plain ("plain"), styled ("styled"), playing ("playing");
    auto& h = instance.host;
    const auto nodeSkin = registerNodeSkin (12, 12, "#30A0FF").toString();
    const auto markerSkin = registerNodeSkin (8, 8, "#FFD040").toString();

    // Becomes the parent of the envelopes but not their owner. It is declared after instance, so
    // it goes first and only detaches its children, as JUCE components do; instance then deletes
    // them.
    struct Panel : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF202428)); }
    } gallery;
    gallery.setSize (420, 340);
    int y = 10;

    for (auto* control : { &plain, &styled, &playing })
    {
        const int id = instance.makeEnvelope (*control);
        auto* e = instance.envelope (id);
        gallery.addAndMakeVisible (e);
        e->setTopLeftPosition (10, y);
        // 100 for the envelope and 10 for the gap, so they start at y 10, 120 and 230 and the last
        // ends at 330, inside the height of 340.
        y += 110;

        if (control == &styled)
        {
            h.ADSRSetLineColour (id, 120, 220, 255, 255);
            h.ADSRSetLineThickness (id, 3.0f);
            h.ADSRShowNodes (id, true);
            h.ADSRSetNodeSkin (id, nodeSkin.toRawUTF8());
            h.ADSRSetDecaySkew (id, 2.0);
            h.ADSRSetSustainLevel (id, 0.7);
        }

        if (control == &playing)
        {
            h.ADSRSetLineColour (id, 120, 255, 140, 255);
            h.ADSRSetMarkerSkin (id, markerSkin.toRawUTF8());
            h.ADSRSetProgress (id, true, 1, 0.4);
        }
    }

    const auto image = paintToImage (gallery);
    // A point on the first envelope's sustain line, shifted by its position. The check is not
    // fatal, so the picture is saved even when it fails.
    EXPECT_TRUE (isRed (image.getPixelAt (10 + 150, 10 + 50)));
    EXPECT_TRUE (savePng (image, juce::File (OLVANE_ENVELOPE_GALLERY_PNG)));
}

} // namespace olvane::test
