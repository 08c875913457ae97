/*
 * Drives the module-facing calls for lights, counters and images through a host object, then
 * checks the result on the widgets themselves. Each test builds its own DisplayHost, creates
 * widgets from a descriptor and keeps the integer ids, which later calls use as handles. The same
 * id leads back to the typed widget, so state can be compared on both sides of the call. Pictures
 * have to be registered under a name before an image call can find them.
 */
#include "framework/component/GuiManager.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/widgets/ZTDigitalCounter.h"
#include "framework/widgets/ZTImage.h"
#include "framework/widgets/ZTLED.h"
#include "WidgetPictures.h"
#include "WidgetSlotHost.h"

#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace olvane::test
{
namespace
{
/** The display slots' instance; the module names its images by name alone. */
struct DisplayHost : WidgetSlotHost
{
    // The returned id serves only for counting uses of the resource; the image calls themselves go
    // by name.
    juce::Uuid addImage (const juce::String& name, const juce::MemoryBlock& bytes) { return addResource (name, bytes); }
};

ZTControlDescriptor describe (const char* name, const char* displayName)
{
    ZTControlDescriptor d;
    // Copying one byte less than the array holds leaves the last byte untouched, so the terminator
    // of a name that fills the array comes from the descriptor's own initial state.
    std::strncpy (d.name, name, sizeof (d.name) - 1);
    std::strncpy (d.displayName, displayName, sizeof (d.displayName) - 1);
    return d;
}
} // namespace

TEST (DisplaySlots, CreateSlotsNameRegisterAndShowTheirWidgetsOnTop)
{
    DisplayHost instance;
    auto descriptor = describe ("level", "Level");
    // Takes an id ahead of those handed out so far. Merely looking it up must move the numbering
    // past it: if NextId() gives 10, the lookup uses 60 and the first widget must get 61 or more.
    const int lookedUp = ZTComponent::NextId() + 50;
    instance.host.ComponentSetVisible (lookedUp, true);

    // The lambdas run inside the loop, not while the table is built. Each widget is therefore the
    // newest one when its turn comes, which the "on top" check depends on.
    const std::pair<const char*, std::function<int()>> creates[] = {
        { "115 LEDCreate",            [&] { return instance.host.LEDCreate (&descriptor); } },
        { "119 AnalogVUMeterCreate",  [&] { return instance.host.AnalogVUMeterCreate (&descriptor); } },
        { "120 DigitalCounterCreate", [&] { return instance.host.DigitalCounterCreate (&descriptor, 3); } },
        { "128 ImageCreate",          [&] { return instance.host.ImageCreate (&descriptor, true); } },
        { "222 VUMeterCreate",        [&] { return instance.host.VUMeterCreate (&descriptor); } },
    };

    for (auto& [slot, create] : creates)
    {
        SCOPED_TRACE (slot);
        const int id = create();
        EXPECT_GT (id, lookedUp);
        auto* widget = instance.FindComponent (id);
        ASSERT_NE (widget, nullptr);
        EXPECT_EQ (widget->GetName(), "level");
        EXPECT_EQ (widget->GetDisplayName(), "Level");
        // Compares addresses, not contents: the widget must hand back the caller's own descriptor.
        EXPECT_EQ (widget->GetDescriptor(), &descriptor);
        EXPECT_TRUE (widget->GetOwner()->isVisible());
        // JUCE orders children from back to front, so the last child is the one drawn on top.
        EXPECT_EQ (instance.container.getChildren().getLast(), widget->GetOwner()) << "on top";
    }

    // Nine nines fit in a signed 32-bit integer, whose limit is 2,147,483,647; ten nines would
    // not.
    auto* counter = instance.widget<ZTDigitalCounter> (instance.host.DigitalCounterCreate (&descriptor, 12));
    ASSERT_NE (counter, nullptr);
    EXPECT_EQ (counter->GetDigits(), 9) << "more digits than 32 bits can show are clamped";
    EXPECT_EQ (counter->GetMaximum(), 999'999'999);
}

TEST (DisplaySlots, IdsOfNothingOrOfAnotherKindDoNothing)
{
    DisplayHost instance;
    auto descriptor = describe ("w", "W");
    const int led = instance.host.LEDCreate (&descriptor);
    const int image = instance.host.ImageCreate (&descriptor, true);
    const int counter = instance.host.DigitalCounterCreate (&descriptor, 2);
    // With "red" registered, an image call that does nothing does so because of its id, not
    // because the picture is unknown.
    instance.addImage ("red", pngOf (juce::Colours::red));

    auto& h = instance.host;
    // Calls without a result return 0.0, so they share one signature and one expected value with
    // the getters.
    const std::pair<const char*, std::function<double (int)>> rows[] = {
        { "116 LEDFlash",         [&] (int id) { h.LEDFlash (id, 100); return 0.0; } },
        { "117 LEDBlink",         [&] (int id) { h.LEDBlink (id, 100, 50); return 0.0; } },
        { "121 DigitalCounterClearSegments", [&] (int id) { h.DigitalCounterClearSegments (id, -1); return 0.0; } },
        { "122 DigitalCounterSetSegments", [&] (int id) { h.DigitalCounterSetSegments (id, 0, 1); return 0.0; } },
        { "123 DigitalCounterSetJustification", [&] (int id) { h.DigitalCounterSetJustification (id, 3); return 0.0; } },
        { "129 ImageSetImage",    [&] (int id) { h.ImageSetImage (id, "red"); return 0.0; } },
        { "130 ImageAddFrame",    [&] (int id) { h.ImageAddFrame (id, "red"); return 0.0; } },
        { "133 ImageGetFrameCount", [&] (int id) { return (double) h.ImageGetFrameCount (id); } },
        { "135 ImageGetFrame",    [&] (int id) { return (double) h.ImageGetFrame (id); } },
        { "140 ImagePlay",        [&] (int id) { h.ImagePlay (id, 0, true, 100, 0); return 0.0; } },
        { "141 ImageGetData",     [&] (int id) { int size = 7; auto* p = h.ImageGetData (id, "red", &size);
                                                 // The size starts at 7, so a zero afterwards proves
                                                 // that the call wrote it even though it returned no
                                                 // data.
                                                 return p != nullptr || size != 0 ? 1.0 : 0.0; } },
    };

    for (auto& [slot, call] : rows)
    {
        SCOPED_TRACE (slot);
        const bool counterSlot = juce::String (slot).contains ("Counter");
        const bool imageSlot = juce::String (slot).contains ("Image");
        // Image calls get the light's id; light and counter calls get the image's id. Both ids
        // exist, so the widget's kind has to be checked as well.
        const int otherKind = imageSlot ? led : image;

        for (int id : { 0, -5, ZTComponent::NextId() + 1000, otherKind })
            EXPECT_EQ (call (id), 0.0) << "id " << id;

        juce::ignoreUnused (counterSlot);
    }

    EXPECT_EQ (instance.widget<ZTLED> (led)->GetValue(), 0.0);
    EXPECT_EQ (instance.widget<ZTImage> (image)->GetFrameCount(), 0);
    // The counter's id is never passed in the loop, so its two cells and centred justification
    // show that no call fell through to another widget.
    EXPECT_EQ (instance.widget<ZTDigitalCounter> (counter)->GetCells().size(), 2);
    EXPECT_EQ (instance.widget<ZTDigitalCounter> (counter)->GetJustification().getFlags(), juce::Justification::centred);
}

TEST (DisplaySlots, ImageSlotsFindFramesByNameAndLendTheirData)
{
    DisplayHost instance;
    auto descriptor = describe ("picture", "Picture");
    const int id = instance.host.ImageCreate (&descriptor, true);
    auto* image = instance.widget<ZTImage> (id);
    image->setSize (10, 10);

    const auto red = instance.addImage ("red", pngOf (juce::Colours::red));
    instance.addImage ("blue", pngOf (juce::Colours::blue));

    // Setting the image gives one frame, the pair counts as one more, and the unknown name adds
    // none, hence 2.
    instance.host.ImageSetImage (id, "red");
    instance.host.ImageAddFramePair (id, "blue", "red");
    instance.host.ImageAddFrame (id, "unknown");
    EXPECT_EQ (instance.host.ImageGetFrameCount (id), 2);
    EXPECT_TRUE (instance.lookups.contains ("red/image"));

    // Bytes that are missing or empty add nothing.
    const auto png = pngOf (juce::Colours::lime);
    instance.host.ImageAddFrameFromMemory (id, nullptr, 100);
    instance.host.ImageAddFrameFromMemory (id, png.getData(), 0);
    // A negative size has to be rejected while still signed, since converting it to size_t would
    // give an enormous length.
    instance.host.ImageAddFrameFromMemory (id, png.getData(), -4);
    EXPECT_EQ (instance.host.ImageGetFrameCount (id), 2);
    instance.host.ImageAddFrameFromMemory (id, png.getData(), (int) png.getSize());
    EXPECT_EQ (instance.host.ImageGetFrameCount (id), 3);

    // Lent data holds one extra use of the resource until it is released by the same name, so each
    // successful get needs its own release.
    const int before = DisplayHost::uses (red);
    int size = 0;
    const void* data = instance.host.ImageGetData (id, "red", &size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (size, (int) pngOf (juce::Colours::red).getSize());
    EXPECT_EQ (DisplayHost::uses (red), before + 1);
    instance.host.ImageReleaseData (id, "red");
    EXPECT_EQ (DisplayHost::uses (red), before);

    // Asks for frame 9 of three and lands on index 2, the last. Wrapping round would have given 9
    // mod 3 = 0.
    instance.host.ImagePlay (id, 0, false, 1000, 9);
    EXPECT_EQ (instance.host.ImageGetFrame (id), 2);
    // Moves off frame 0, so that finding 0 after the paint below can only come from the callback.
    instance.host.ImageSetFrame (id, 1);
    EXPECT_EQ (instance.host.ImageGetFrame (id), 1);

    // The module's callback picks the frame at every paint.
    instance.host.ImageSetFrameCallback (id, [] (void* context) { return *static_cast<int*> (context); }, &size);
    // The callback's context is the address of this variable. Changing it after registration shows
    // that the value is read during the paint; index 0 is the red frame.
    size = 0;
    EXPECT_TRUE (coloursMatch (paintToImage (*image).getPixelAt (5, 5), juce::Colours::red));
    EXPECT_EQ (instance.host.ImageGetFrame (id), 0);

    instance.host.ImageClearFrames (id);
    EXPECT_EQ (instance.host.ImageGetFrameCount (id), 0);
}

TEST (DisplaySlots, LightAndCounterSlotsReachTheirWidgets)
{
    DisplayHost instance;
    auto descriptor = describe ("light", "Light");
    const int led = instance.host.LEDCreate (&descriptor);
    instance.host.LEDFlash (led, 200);
    EXPECT_EQ (instance.widget<ZTLED> (led)->GetValue(), 1.0);
    instance.host.LEDBlink (led, 100, 500);
    // The reported on time is one less than the 100 passed in.
    EXPECT_EQ (instance.widget<ZTLED> (led)->GetOnTime(), 99);
    instance.host.LEDStopBlink (led);
    EXPECT_EQ (instance.widget<ZTLED> (led)->GetValue(), 0.0);

    const int id = instance.host.DigitalCounterCreate (&descriptor, 3);
    auto* counter = instance.widget<ZTDigitalCounter> (id);

    // The flags are sums of JUCE's bits: 9 is left 1 plus top 8, 36 is both centred bits 4 and 32,
    // 18 is right 2 plus bottom 16. Index 99 yields left alone. The first element names std::pair
    // because the list's type is deduced from it.
    for (auto [index, flags] : { std::pair { 3, 9 }, { 7, 36 }, { 99, 1 }, { 15, 18 } })
    {
        instance.host.DigitalCounterSetJustification (id, index);
        EXPECT_EQ (counter->GetJustification().getFlags(), flags) << "index " << index;
    }

    instance.host.ComponentSetValue (id, -42.0, false);
    // Digit 7 of a three-digit counter is limited to digit 2, which is cell 0, so digits and cells
    // count from opposite ends. The mask must replace what the value -42 put in that cell.
    instance.host.DigitalCounterSetSegments (id, 7, 0x08);
    ASSERT_EQ (counter->GetCells().size(), 3) << "a digit past the count goes to the last one";
    EXPECT_EQ (counter->GetCells()[0].digitOrMask, 0x08);
}

} // namespace olvane::test
