/*
 * Builds real ZTCore objects and checks their container: the sorted widget registry, adoption and
 * deletion of widgets, layouts, initial size, painting, and the reactions to store client
 * messages. A widget enters the registry by a raw pointer while the test, a child component or the
 * container itself owns it, so many checks are about who deletes it and whether the registry
 * notices. Test doubles go in through ZTCore::Seams, which must be filled before the core is
 * built. Messages sent to action listeners arrive later on the message thread, so tests wait or
 * pump before they look.
 */
#include "InstanceDoubles.h"
#include "RegistryFixture.h"
#include "TestWidget.h"

#include "framework/component/ContainerLayout.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "store/ZTInternet.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

#include <thread>

using namespace olvane::test;

namespace
{
// The registry gets the raw pointer and the caller gets the ownership, so the widget stays
// findable just as long as the returned pointer lives. Dropping the result at once, as the layout
// test does, is a registration followed directly by a deletion. The core must outlive the widget.
std::unique_ptr<TestWidget> widgetWithId (ZTCore& core, int id, const juce::String& name = {})
{
    auto w = std::make_unique<TestWidget> (&core);
    w->SetId (id, false);
    w->SetName (name);
    core.GetContainer()->RegisterComponent (w.get());
    return w;
}

// Writes its calls into a log it does not own, the destructor included, so the log has to be
// declared before whatever deletes the layout.
struct LayoutDouble : ContainerLayout
{
    LayoutDouble (juce::String n, juce::StringArray& log) : name (std::move (n)), calls (log) {}
    ~LayoutDouble() override { calls.add ("deleted " + name); }
    juce::String GetName() const override { return name; }
    void RemoveComponent (const ZTComponent* c) override { calls.add ("remove " + name + " " + c->GetName()); }
    void BroadcastUpdateControls() override { calls.add ("update " + name); }
    juce::String name;
    juce::StringArray& calls;
};
} // namespace

TEST (Container, RegistryIsSortedByIdAndLookUpsFindByIdNameAndIndex)
{
    ZTCore core;
    auto& container = *core.GetContainer();

    std::vector<std::unique_ptr<TestWidget>> widgets;
    // The ids arrive as 5, 2, 9, 5, unsorted and with one duplicate. The sorted registry is then
    // b, a, d, c, which puts widgets[0] at index 1 and widgets[3] at index 2.
    for (auto [id, name] : { std::pair { 5, "a" }, { 2, "b" }, { 9, "c" }, { 5, "d" } })
        widgets.push_back (widgetWithId (core, id, name));

    EXPECT_EQ (container.GetRegisteredIds(), (juce::Array<int> { 2, 5, 5, 9 }));
    EXPECT_EQ (container.GetComponentAt (1).get(), widgets[0].get());   // an equal id goes after
    EXPECT_EQ (container.GetComponentAt (2).get(), widgets[3].get());
    // One below the first index and one past the last of four: both give null instead of reading
    // outside the list.
    EXPECT_EQ (container.GetComponentAt (-1).get(), nullptr);
    EXPECT_EQ (container.GetComponentAt (4).get(), nullptr);

    // Two widgets carry id 5 and either is a valid answer, so just the id of the result is
    // compared. Id 9 is unique and can be compared by pointer.
    ASSERT_NE (container.FindComponent (5).get(), nullptr);
    EXPECT_EQ (container.FindComponent (5)->GetId(), 5);
    EXPECT_EQ (container.FindComponent (9).get(), widgets[2].get());
    EXPECT_EQ (container.FindComponentByName ("d"), widgets[3].get());
    EXPECT_EQ (container.FindComponentByName ("D"), nullptr);

    // No call unregisters the widget here: its deletion alone must take it out of the registry and
    // shift the others down.
    widgets[1].reset();
    EXPECT_EQ (container.GetRegisteredIds(), (juce::Array<int> { 5, 5, 9 }));
    EXPECT_EQ (container.FindComponent (2).get(), nullptr);
}

TEST (Container, FindingAnUnknownIdRaisesTheIdCounter)
{
    ZTCore core;
    const int beyond = ZTComponent::NextId() + 1000;

    // The look-up fails but still lifts the counter past the id asked for. Without that, the next
    // NextId would be about a thousand lower and ids could later climb to one that is already
    // referred to.
    EXPECT_EQ (core.GetContainer()->FindComponent (beyond).get(), nullptr);
    EXPECT_GT (ZTComponent::NextId(), beyond);
}

TEST (Container, LookUpsRacingDeletionsNeverYieldADeletedWidget)
{
    ZTCore core;
    auto& container = *core.GetContainer();
    // Well above the counter, to keep this id apart from those already handed out.
    const int id = ZTComponent::NextId() + 50000;
    std::atomic<bool> stop { false };
    std::atomic<int> found { 0 };

    // The other thread uses what it finds under the registry lock, as every caller off the
    // message thread must; a reference to a deleted widget must read null.
    std::vector<juce::WeakReference<ZTComponent>> kept;
    std::thread finder ([&] {
        while (! stop)
        {
            // Held over both the look-up and the GetId call, since the widget could otherwise be
            // deleted between the two. It is released at the end of each pass, which gives the
            // deleting thread its turn.
            const juce::ScopedLock registry (container.GetRegistryLock());

            if (auto ref = container.FindComponent (id); ref != nullptr && ref->GetId() == id)
                ++found;
        }
    });

    // Deleted the way the registry's rule asks: out of the registry under its lock first.
    for (int round = 0; round < 300; ++round)
    {
        auto w = widgetWithId (core, id);
        // A weak reference taken while the widget is still registered. It must read null once the
        // widget is gone, however the two threads interleaved.
        kept.push_back (container.FindComponent (id));
        // The release hands the ownership over; with get() the unique_ptr would delete the widget
        // a second time at the end of the round.
        container.DeleteComponent (w.release());
    }

    // Set before the join, or the finder would loop for ever. The join comes before the locals the
    // thread captured by reference go out of scope.
    stop = true;
    finder.join();

    for (auto& ref : kept)
        EXPECT_EQ (ref.get(), nullptr);
}

TEST (Container, WidgetsThatGoWithTheContainerDoNotReachIt)
{
    ZTCore::Seams seams;
    PlaceholderDouble* placeholder = nullptr;
    seams.createPlaceholder = [&] {
        // The container takes the ownership and the test keeps a raw pointer, usable until the
        // core is destroyed. The assertion after the construction shows that the core calls this
        // seam while it is being built.
        auto p = std::make_unique<PlaceholderDouble>();
        placeholder = p.get();
        return p;
    };

    auto core = std::make_unique<ZTCore> (seams);
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->calls, juce::StringArray ("start"));

    // A widget owned by a child of the container goes while the container is destroyed.
    auto widget = std::make_unique<TestWidget> (core.get());
    core->GetContainer()->RegisterComponent (widget.get());
    // Moving changes the owner but not the address, so the registry entry stays valid. The widget
    // now dies with the placeholder, in the middle of the container's own destruction.
    placeholder->owned = std::move (widget);

    core.reset();   // under the sanitizers: no use of the dying container
}

TEST (Container, AdoptedWidgetsGoWhenAskedOrWithTheContainerButNeverTwice)
{
    auto core = std::make_unique<ZTCore>();
    auto& container = *core->GetContainer();

    auto* early = new TestWidget (core.get());
    auto* late = new TestWidget (core.get());
    juce::WeakReference<ZTComponent> lateRef (late);
    // Adoption passes the ownership to the container, which is why these widgets are plain new
    // expressions. The null further down is ignored and does not count, so the total is 2.
    container.AdoptComponent (early);
    container.AdoptComponent (late);
    container.AdoptComponent (nullptr);
    EXPECT_EQ (container.GetNumComponents(), 2);

    // An adopted widget may still be deleted from outside. It must leave the adopted list by
    // itself, or DeleteAdoptedComponents would free it again.
    delete early;   // the module deleted it itself
    EXPECT_EQ (container.GetNumComponents(), 1);

    container.DeleteAdoptedComponents();
    EXPECT_EQ (lateRef.get(), nullptr);
    EXPECT_EQ (container.GetNumComponents(), 0);

    // The list is usable again after it was emptied; this widget is left for the container's
    // destructor.
    container.AdoptComponent (new TestWidget (core.get()));
    core.reset();   // under the sanitizers: freed once, with the container
}

TEST (Container, WithoutModuleServicesNoModuleLoads)
{
    ZTCore::Seams seams;
    seams.createPlaceholder = [] { return std::make_unique<PlaceholderDouble>(); };
    ZTCore core (seams);
    auto& container = *core.GetContainer();

    // With nothing but a placeholder seam, queries answer with null, false, zero or an empty
    // string, and the placeholder stays in place.
    EXPECT_EQ (container.GetContainerModule(), nullptr);
    EXPECT_FALSE (container.LoadModuleFromFile ("/no/such.resource"));
    EXPECT_NE (container.GetPlaceholder(), nullptr);
    EXPECT_FALSE (container.ReadModuleInfo (juce::ValueTree ("module").setProperty ("apiVersion", 9, nullptr)));
    EXPECT_TRUE (container.LookupResource ("anything", "knob").isNull());
    EXPECT_EQ (container.GetThemeCount(), 0);
    EXPECT_EQ (container.GetThemeName (0), "");
    EXPECT_FALSE (container.HasState());

    // Calls that would normally act on a module. They must pass without effect: no theme is
    // remembered and the properties timer does not start, even after SetModuleLoaded (true).
    container.SetTheme ("Dark");
    container.UnloadModule();
    container.SetModuleLoaded (true);
    EXPECT_FALSE (container.isTimerRunning (ZTContainer::propertiesTimerId));
    EXPECT_EQ (container.GetCurrentTheme(), "");
}

TEST (Container, InitialSizeShrinksToTheUserAreaKeepingTheAspectRatio)
{
    struct Case { int width, height; bool relayout; int wantWidth, wantHeight; const char* message; };
    // In the first row the width has to shrink to 785, and the height follows from the ratio: 785
    // * 600 / 900 = 523.3, cut to 523. The last row is a relayout, which keeps the requested size
    // although it is wider than the area, and announces itself with another message.
    const Case cases[] = {
        { 900, 600, false, 785, 523, "Plugin_Initial_Resize" },
        { 700, 620, false, 700, 620, "Plugin_Initial_Resize" },   // 20 above the area still fits
        { 900, 600, true, 900, 600, "changing_layout" },
    };

    for (auto& c : cases)
    {
        ZTCore core;
        auto& container = *core.GetContainer();
        // A fixed area makes the result independent of the screen the tests run on.
        container.SetUserAreaSource ([] { return juce::Rectangle<int> (0, 0, 800, 600); });
        EventRecorder heard;
        container.addActionListener (&heard);

        container.SetInitialSize (c.width, c.height, c.relayout);

        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (container.getWidth(), c.wantWidth);
        EXPECT_EQ (container.getHeight(), c.wantHeight);
        // The content keeps the requested size even where the component itself was shrunk. The
        // limits below come from the requested size too: for 900 x 600 the minimum is 405 wide
        // (900 * 0.45) and the maximum 1020 high (600 * 1.7).
        EXPECT_EQ (container.GetContentBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (container.GetMinimumSize().getWidth(), (int) (c.width * 0.45));
        EXPECT_EQ (container.GetMaximumSize().getHeight(), (int) (c.height * 1.7));
        EXPECT_TRUE (heard.waitFor (c.message));
        // The recorder is declared after the core and dies first, so it must not stay registered
        // as a listener.
        container.removeActionListener (&heard);
    }

    ZTCore core;
    core.GetContainer()->SetUserAreaSource ([] { return juce::Rectangle<int> (0, 0, 800, 600); });
    core.GetContainer()->SetInitialSize (900, 600, false);
    EXPECT_EQ (core.GetContainer()->GetMinimumSize(), juce::Rectangle<int> (0, 0, 405, 270));
    EXPECT_EQ (core.GetContainer()->GetMaximumSize(), juce::Rectangle<int> (0, 0, 1530, 1020));

    // From here on a new initial size is ignored, so the content is still 900 wide and not 300.
    core.GetContainer()->SetSizeSettable (false);
    core.GetContainer()->SetInitialSize (300, 200, false);
    EXPECT_EQ (core.GetContainer()->GetContentBounds().getWidth(), 900);
}

using ContainerPaint = RegistryFixture;

TEST_F (ContainerPaint, TileWithoutBackgroundAndTheSkinsBackgroundWithOne)
{
    ZTCore core;
    auto& container = *core.GetContainer();
    container.setSize (250, 120);

    const auto& tile = container.GetTileImage();
    ASSERT_EQ (tile.getWidth(), 100);
    ASSERT_EQ (tile.getHeight(), 100);

    auto empty = paintToImage (container);
    savePng (empty, juce::File::getCurrentWorkingDirectory().getChildFile ("container-tile.png"));

    // The tile repeats from the top left corner, so a pixel equals the tile's pixel at its
    // coordinates modulo 100: (150, 50) shows tile pixel (50, 50), and the last pixel (249, 119)
    // shows (49, 19).
    for (auto [x, y] : { std::pair { 3, 4 }, { 150, 50 }, { 249, 119 } })
        EXPECT_TRUE (coloursMatch (empty.getPixelAt (x, y), tile.getPixelAt (x % 100, y % 100)))
            << x << "," << y;

    // As large as the container, so the sample point lies on the picture whatever its placement
    // would be for another size.
    juce::Image red (juce::Image::ARGB, 250, 120, true);
    red.clear (red.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (red, png);

    SkinBuilder skin ("module");
    skin.addItem ("background", "back", "image", png.getMemoryBlock());
    ZTSkin loaded;
    ASSERT_TRUE (loaded.LoadFromResourceId (skin.registerResources()));
    container.ApplySkin (loaded);

    auto painted = paintToImage (container);
    savePng (painted, juce::File::getCurrentWorkingDirectory().getChildFile ("container-background.png"));
    EXPECT_TRUE (coloursMatch (painted.getPixelAt (150, 50), juce::Colours::red));
    loaded.ReleaseResources();
}

TEST (Container, LayoutsAreFoundIgnoringCaseAndForgetWidgetsThatGo)
{
    juce::StringArray calls;   // outlives the layouts the core deletes
    ZTCore core;
    auto& container = *core.GetContainer();

    auto* wide = new LayoutDouble ("Wide", calls);
    container.AddLayout (wide);
    // Adding the same layout again is ignored, which also keeps it from being deleted twice. The
    // nameless layout does count, but an empty name never finds it.
    container.AddLayout (wide);
    container.AddLayout (new LayoutDouble ("", calls));
    EXPECT_EQ (container.GetNumLayouts(), 2);
    EXPECT_EQ (container.FindLayout ("wIDE"), wide);
    EXPECT_EQ (container.FindLayout (""), nullptr);

    container.SelectLayout ("wide");
    // Deleting a registered widget tells both layouts, not just the selected one, in the order
    // they were added. The nameless one logs "remove  knob" with two spaces.
    widgetWithId (core, 77, "knob").reset();
    container.RemoveLayout ("WIDE");

    EXPECT_EQ (calls, (juce::StringArray { "update Wide", "remove Wide knob", "remove  knob", "deleted Wide" }));
    EXPECT_EQ (container.GetNumLayouts(), 1);
}

using ContainerStore = InstanceFixture;

TEST_F (ContainerStore, StoreClientEventsDriveThePlaceholderAndTheProgressBar)
{
    ZTCore::Seams seams;
    PlaceholderDouble* placeholder = nullptr;
    seams.createPlaceholder = [&] {
        auto p = std::make_unique<PlaceholderDouble>();
        placeholder = p.get();
        return p;
    };

    ZTCore core (seams);
    auto& container = *core.GetContainer();
    auto* store = ZTInternet::getInstance();

    store->sendActionMessage ("logging_in");
    store->sendActionMessage ("login_failed");
    store->sendActionMessage ("verifying_login");
    // The messages are delivered asynchronously. The fourth entry means that all three have
    // arrived on top of the "start" from the construction.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return placeholder->calls.size() == 4; }));
    EXPECT_EQ (placeholder->calls, (juce::StringArray { "start", "busy 1", "busy 0", "busy 1" }));

    store->sendActionMessage ("downloading_item");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return container.GetProgressBar() != nullptr; }));
    auto* bar = container.GetProgressBar();
    EXPECT_EQ (bar->getParentComponent(), &container);
    // Centred and then moved down by 30: in a container of 700 x 450 the bar would sit at x 200
    // and y 212 + 30 = 242.
    EXPECT_EQ (bar->getBounds(), container.getLocalBounds().withSizeKeepingCentre (300, 25).translated (0, 30));
    EXPECT_EQ (bar->findColour (juce::ProgressBar::foregroundColourId), juce::Colour (0xFF17B4B4));

    // Nothing downloads: the first tick of the progress timer takes the bar away.
    container.timerCallback (ZTContainer::progressTimerId);
    EXPECT_EQ (container.GetProgressBar(), nullptr);

    container.SetModuleLoaded (true);
    // Called directly, so no pumping is needed before the check. With a module loaded a download
    // shows no bar.
    container.actionListenerCallback ("downloading_item");
    EXPECT_EQ (container.GetProgressBar(), nullptr);
}
