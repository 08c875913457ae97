// The product list in a real window while a product's state changes: what the X server shows,
// frame by frame. Needs a display with a window manager (the "gui" tests); without one the test
// skips.
#include "ScreenFrame.h"
#include "TileFixture.h"
#include "WindowManagerCheck.h"

using namespace olvane::test;

namespace
{
class PlaceListWindow : public juce::DocumentWindow
{
public:
    explicit PlaceListWindow (ProductListView& list)
        : juce::DocumentWindow ("Products", juce::Colour (0xff78787b), 0)
    {
        viewport.setViewedComponent (&list, false);
        viewport.setScrollBarsShown (true, false);
        setUsingNativeTitleBar (false);
        setContentNonOwned (&viewport, false);
        setSize (640, 720);
        list.setSize (viewport.getMaximumVisibleWidth(), 0);
    }

    juce::Viewport viewport;
};

struct ListPlaceWindow : TileTest
{
    ~ListPlaceWindow() override
    {
        window.reset();
    }

    juce::Rectangle<int> rowOf (const char* id) const
    {
        juce::Rectangle<int> row;
        EXPECT_TRUE (list->FindItemBounds (id, row)) << id;
        return row;
    }

    /** The list's visible area, without the scroll bar, in the window's coordinates. */
    juce::Rectangle<int> listArea() const
    {
        auto& viewport = window->viewport;
        return window->getLocalArea (&viewport, juce::Rectangle<int> (viewport.getMaximumVisibleWidth(), viewport.getMaximumVisibleHeight()));
    }

    /** What the list's area shows on the screen, and what the window paints there now. */
    juce::Image onScreen() const     { return grabScreenFrame (window->localAreaToGlobal (listArea())); }
    juce::Image painted() const      { return window->createComponentSnapshot (listArea()); }

    void keep (const juce::Image& image, const juce::String& name) const
    {
        savePng (image, juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots").getChildFile (name + ".png"));
    }

    std::unique_ptr<PlaceListWindow> window;
};
} // namespace

TEST_F (ListPlaceWindow, AnInstallEndingAboveTheViewLeavesEveryFrameOfTheViewAsItWasAndOneInViewEndsPainted)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    for (int i = 0; i < 40; ++i)
        make ({ juce::String (1000 + i), "Product " + juce::String (1000 + i), true });

    // A product just above the view installs: its tile is there, 22 pixels taller.
    auto* installing = manager->FindProduct ("1018");
    ASSERT_NE (installing, nullptr);
    setStage (installing, CP_INSTALLING);

    makeList();
    window = std::make_unique<PlaceListWindow> (*list);
    window->setTopLeftPosition (20, 20);
    window->setVisible (true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
    showList();
    window->viewport.setViewPosition (0, rowOf ("1020").getY());
    ASSERT_NE (list->FindTile (installing), nullptr);

    const auto before = painted();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return countDifferingPixels (onScreen(), before) == 0; }))
        << "the window never showed its list";

    // The install ends: the stage's refresh keeps the bar's height, the next refresh shrinks the
    // tile a pixel at a time. Every frame the server shows meanwhile is the view as it was.
    setStage (installing, CP_NORMAL);
    auto* tile = list->FindTile (installing);
    ASSERT_NE (tile, nullptr);
    tile->Refresh (true);

    // A frame is read between short runs of the message loop, which the reads never hold up:
    // the animation keeps its pace however long a read takes on a busy machine.
    int frames = 0, changedFrames = 0;
    juce::Image firstChanged;

    for (int run = 0; run < 1000 && tile->getHeight() != SingleProductItem::normalHeight; ++run)
    {
        auto frame = onScreen();
        ++frames;

        if (countDifferingPixels (frame, before) != 0 && changedFrames++ == 0)
            firstChanged = frame;

        EventRecorder::pump (60);
    }

    ASSERT_EQ (tile->getHeight(), SingleProductItem::normalHeight);

    EXPECT_EQ (changedFrames, 0) << "of " << frames << " frames";

    if (firstChanged.isValid())
        keep (firstChanged, "list-place-moved");

    // A refresh of the whole list (what the window does when an install ends) moves nothing either.
    list->UpdateItems();
    EXPECT_EQ (countDifferingPixels (painted(), before), 0);

    // An install in view ends: the rows below its tile move up a pixel at a time, and once the
    // steps are over the screen shows what the window paints, with no further event to wake it.
    auto* inView = manager->FindProduct ("1021");
    ASSERT_NE (inView, nullptr);
    setStage (inView, CP_INSTALLING);
    list->UpdateItems();
    auto* shrinking = list->FindTile (inView);
    ASSERT_NE (shrinking, nullptr);
    ASSERT_EQ (shrinking->getHeight(), SingleProductItem::tallHeight);
    setStage (inView, CP_NORMAL);
    shrinking->Refresh (true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return shrinking->getHeight() == SingleProductItem::normalHeight; }));
    EXPECT_EQ (rowOf ("1022").getY(), rowOf ("1021").getBottom());

    juce::Image last;
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return countDifferingPixels (last = onScreen(), painted()) == 0; }))
        << "a repaint was left waiting";

    if (countDifferingPixels (last, painted()) != 0)
        keep (last, "list-place-left-waiting");
}
