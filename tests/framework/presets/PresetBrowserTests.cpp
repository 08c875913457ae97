/*
 * Exercises the preset browser from its smallest part up: the multi-column list alone, the whole
 * drop-down panel over presets written to disk, and the search header alone. The list tests use a
 * model that counts rows and records calls, while the panel tests write files, scan them into the
 * manager, and then call the browser's models and mouse handlers directly. Loads, favourites and
 * action messages need the message loop, so checks that depend on them come after settle, pump or
 * pumpUntil. The pin option is shared preference state, so tests that depend on it set it first.
 */
#include "PresetManagerFixture.h"

#include "framework/presets/PresetDropList.h"
#include "support/ComponentImage.h"

using namespace olvane::test;

namespace
{
/** A list of numbered rows that records what the list asks of it. */
struct PresetBrowserCountingModel : juce::ListBoxModel
{
    explicit PresetBrowserCountingModel (int numRows) : rows (numRows) {}

    int getNumRows() override                                   { return rows; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    // Both recorders keep the row number just as the list passes it, so a test can tell a row of
    // the whole list from a row within one column. Arrow keys report through returnKeyPressed too,
    // so returned also shows which row a key press would load.
    void returnKeyPressed (int row) override                    { returned.add (row); }
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { clicked.add (row); }

    int rows;
    juce::Array<int> returned, clicked;
};

// Builds a single, undragged click at the top-left corner of the given component, with press time
// and event time the same. The position is in that component's coordinates; a test that needs a
// press elsewhere derives it with withNewPosition, which keeps the time stamp.
juce::MouseEvent presetBrowserClick (juce::Component& on, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &on, &on, now, {}, now, 1, false };
}

const auto presetBrowserLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto presetBrowserRight = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

//==============================================================================
/** A browser over a few real presets in the manager of a headless instance, shown in a plain
    parent of the window's size. */
struct PresetBrowser : PresetManagerFixture
{
    PresetBrowser()
    {
        // Other tests turn the pin on, and the pin decides whether a load closes the panel, so
        // each test starts with it off.
        ZTPrefs::GetInterfaceOptions()->pinPresetDrop = false;
        parent.setSize (1000, 700);
    }

    ~PresetBrowser() override
    {
        // Runs before the parent member and the base fixture are destroyed, so the panel comes
        // down while its parent and its manager still exist.
        browser().HideDropList (false);
    }

    PresetDropList& browser()      { return manager().GetDropList(); }

    // Leaves Bass with Deep, Round and Sub at rows 0 to 2, and Pads with Air, Glass and Pad at
    // rows 0 to 2; the tests rely on these numbers. The scan comes last so that it finds all the
    // files.
    void writeLibrary()
    {
        for (auto name : { "Deep", "Round", "Sub" })
            writePreset (userRoot(), juce::String ("User Presets/Bass/") + name);

        for (auto name : { "Air", "Glass" })
            writePreset (userRoot(), juce::String ("User Presets/Pads/") + name);

        // An edited factory preset: the user copy of a factory file.
        writePreset (factoryRoot(), "User Presets/Pads/Pad");
        // The same relative path under both roots is what makes this preset count as edited, and
        // its label then reads Pad*.
        writePreset (userRoot(), "User Presets/Pads/Pad");
        scan();
    }

    void show (juce::Point<int> at = { 0, 40 })
    {
        browser().ShowDropList (&parent, at);
    }

    /** The colour at the right end of a preset row, past any text. */
    juce::Colour rowFill (const juce::Image& image, int row)
    {
        // Row bounds are relative to the list, so the list's position is added to reach the
        // panel's coordinates, which are those of an image painted from the whole browser.
        const auto bounds = browser().presetList.GetRowBounds (row) + browser().presetList.getPosition();
        return image.getPixelAt (bounds.getRight() - 6, bounds.getCentreY());
    }

    juce::Colour starPixel (const juce::Image& image, int row)
    {
        // This point falls on the star of a favourite, and on the plain row fill when there is no
        // star.
        const auto bounds = browser().presetList.GetRowBounds (row) + browser().presetList.getPosition();
        return image.getPixelAt (bounds.getX() + 6, bounds.getY() + 11);
    }

    juce::Component parent;
};

using PresetBrowserColumns = ::testing::Test;
using PresetBrowserHeader = PrefsFixture;
} // namespace

//==============================================================================
TEST (PresetBrowserColumns, RowsFillTheHeightThenContinueInColumns)
{
    // The margin of 1 on each side leaves 738 by 598 of the list. Columns are 225 pixels apart, so
    // three take 675 and fit, while five take 1125 and need the scroll bar. The last row is
    // inclusive and counted over the whole list, hence -1 for an empty one. The case of 48 checks
    // that an exact multiple of 24 opens no empty third column.
    struct Case { int presets, columns, rowsPerColumn, lastRowOfLastColumn, contentWidth; bool scrollBar; };
    const Case cases[] = {
        { 50,  3, 24, 49, 675, false },   // 24 + 24 + 2
        { 100, 5, 24, 99, 1125, true },   // the bar takes 11 pixels, 24 rows still fit
        { 48,  2, 24, 47, 450, false },
        { 0,   1, 24, -1, 225, false },   // an empty list keeps one empty column
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presets);
        PresetBrowserCountingModel model (c.presets);
        MultiColumnListBox list (model);
        list.margin = 1;
        list.setSize (740, 600);

        ASSERT_EQ (list.GetNumColumns(), c.columns);
        EXPECT_EQ (list.GetRowsPerColumn(), c.rowsPerColumn);
        EXPECT_EQ (list.GetColumnModel (0)->GetFirstRow(), 0);
        EXPECT_EQ (list.GetColumnModel (c.columns - 1)->GetLastRow(), c.lastRowOfLastColumn);
        EXPECT_EQ (list.GetContent().getWidth(), c.contentWidth);
        EXPECT_EQ (list.GetContent().getHeight(), 598 - (c.scrollBar ? list.GetViewport().getScrollBarThickness() : 0));
        EXPECT_EQ (list.GetViewport().getHorizontalScrollBar().isVisible(), c.scrollBar);

        // Neighbouring columns overlap by one pixel.
        if (c.columns > 1)
            EXPECT_EQ (list.GetColumn (1)->getBounds(), juce::Rectangle<int> (225, 0, 226, 598));
    }

    PresetBrowserCountingModel model (50);
    MultiColumnListBox list (model);
    list.margin = 1;
    list.setSize (740, 600);
    // Two full columns take rows 0 to 47, which leaves 48 and 49 for the third.
    EXPECT_EQ (list.GetColumnModel (2)->getNumRows(), 2);
    // SetRange takes rows of the whole list and returns the last one it kept: 80 is asked for, but
    // the last of 50 rows is 49.
    EXPECT_EQ (list.GetColumnModel (2)->SetRange (48, 80), 49) << "the window stops at the last row";
}

// Compares a lazy list with an ordinary one over the same model: column count and scroll position
// must agree, although the lazy one holds few column components. 2000 rows at 24 a column need 84
// columns, so a child count below 6 shows that the rest are not there yet.
TEST (PresetBrowserColumns, LazyColumnsShowTheSameRowsAsTheyComeIntoView)
{
    PresetBrowserCountingModel model (2000);
    MultiColumnListBox eager (model), lazy (model);

    for (auto* list : { &eager, &lazy })
    {
        list->margin = 1;
        list->setSize (740, 600);
    }

    // Switched on after the first layout, so this also covers a list that already has its size and
    // rows.
    lazy.SetLazyColumns (true);
    ASSERT_EQ (lazy.GetNumColumns(), eager.GetNumColumns());
    EXPECT_LT (lazy.GetContent().getNumChildComponents(), 6);

    lazy.SelectRow (1500, false);
    eager.SelectRow (1500, false);
    EXPECT_EQ (lazy.GetViewport().getViewPositionX(), eager.GetViewport().getViewPositionX());

    // Row 1500 falls in column 62, since the 62 columns before it hold rows 0 to 1487, and it is
    // row 12 within that column.
    const int column = 1500 / lazy.GetRowsPerColumn();
    ASSERT_NE (lazy.GetContent().getChildComponent (lazy.GetContent().getNumChildComponents() - 1), nullptr);
    EXPECT_EQ (lazy.GetColumn (column)->getSelectedRow(), 1500 - column * lazy.GetRowsPerColumn());
    EXPECT_LT (lazy.GetContent().getNumChildComponents(), 12);
}

// Left and right move by one column's worth of rows, 24 here; up and down move by one row and wrap
// at both ends. A handled key selects the new row and hands it to the model through
// returnKeyPressed. An unhandled key changes nothing and returns false, so a parent component can
// still use it.
TEST (PresetBrowserColumns, ArrowKeysMoveAndLoadWithTheirWrapRules)
{
    PresetBrowserCountingModel model (50);   // 24, 24 and 2 rows
    MultiColumnListBox list (model);
    list.margin = 1;
    list.keysEnabled = true;
    list.setSize (740, 600);

    using K = juce::KeyPress;
    // Both from and to are rows of the whole list, with -1 for no selection. From 30, right would
    // give 54, past the end, so it stops at 49; from -1, right gives -1 + 24 = 23.
    struct Step { int from, key; bool consumed; int to; };
    const Step steps[] = {
        { 0,  K::upKey,    true,  49 },   // wraps to the last row, and loads it
        { 49, K::downKey,  true,  0 },    // wraps to the first
        { 5,  K::downKey,  true,  6 },
        { 5,  K::rightKey, true,  29 },
        { 30, K::rightKey, true,  49 },   // the short last column: its last row
        { 30, K::leftKey,  true,  6 },
        { 5,  K::leftKey,  false, 5 },    // the first column: nothing, the key goes on
        { 49, K::rightKey, false, 49 },
        { -1, K::rightKey, true,  23 },   // nothing selected: the last row of the first column
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.from) + " key " + juce::String (s.key));
        list.SelectRow (s.from, false);
        // Drops what earlier steps recorded, so the comparison below sees this key press alone.
        model.returned.clear();

        EXPECT_EQ (list.keyPressed (K (s.key)), s.consumed);
        EXPECT_EQ (list.GetSelectedRow(), s.to);
        EXPECT_EQ (model.returned, s.consumed ? juce::Array<int> { s.to } : juce::Array<int>());
    }

    list.keysEnabled = false;
    EXPECT_FALSE (list.keyPressed (K (K::downKey)));

    // An empty list still hands row 0 to its model, which answers by clearing its preset.
    PresetBrowserCountingModel none (0);
    MultiColumnListBox empty (none);
    empty.keysEnabled = true;
    empty.setSize (740, 600);
    // The key counts as handled although there is no row to select, so a model's returnKeyPressed
    // must cope with a row number that is not below its row count.
    EXPECT_TRUE (empty.keyPressed (K (K::downKey)));
    EXPECT_EQ (none.returned, juce::Array<int> { 0 });
}

// Each column is a list box with its own selection and its own rows from 0, so the outer list has
// to translate a click into its own numbering and clear the other columns itself.
TEST (PresetBrowserColumns, AClickInOneColumnClearsTheOthersAndOneWheelStepIsOneColumn)
{
    PresetBrowserCountingModel model (200);
    MultiColumnListBox list (model);
    list.margin = 1;
    list.setSize (740, 600);

    list.SelectRow (3, false);
    auto* second = list.GetColumn (1);
    // A real click on a juce ListBox selects the row before the model hears of it, so the test
    // takes the same two steps in the same order.
    second->selectRow (2);
    second->getModel()->listBoxItemClicked (2, presetBrowserClick (*second, presetBrowserLeft));

    EXPECT_EQ (model.clicked, juce::Array<int> { list.GetRowsPerColumn() + 2 });
    EXPECT_EQ (list.GetColumn (0)->getNumSelectedRows(), 0);
    // The list's own selected row was 3 before the click; it is dropped and does not become 26,
    // the row that was clicked.
    EXPECT_EQ (list.GetSelectedRow(), -1);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.2f;
    auto event = presetBrowserClick (*second, {});
    // A negative deltaY moves the view right, here by a full column of 225 pixels.
    list.mouseWheelMove (event, wheel);
    EXPECT_EQ (list.GetViewport().getViewPositionX(), 225);

    list.mouseWheelMove (event, wheel);
    EXPECT_EQ (list.GetViewport().getViewPositionX(), 225) << "the same step heard twice moves once";

    wheel.deltaY = 0.2f;
    // The moved copy keeps the first event's time stamp, and the view stays at 225 even though the
    // delta now points the other way.
    list.mouseWheelMove (event.withNewPosition (juce::Point<float> (1.0f, 1.0f)), wheel);
    EXPECT_EQ (list.GetViewport().getViewPositionX(), 225);
}

//==============================================================================
TEST_F (PresetBrowser, RowsPaintTheLoadedHoveredAndFavouritePresets)
{
    writeLibrary();
    manager().SelectCategory ("Bass");
    ASSERT_TRUE (loadListed ("Bass", "Round"));
    // Favourites are set by preset ID, so the IDs are read from the listed rows, Round at 1 and
    // Sub at 2. Row 0 is left out to show a row without a star.
    manager().SetFavorite (manager().GetPresetRefAt (1).presetID, true);
    manager().SetFavorite (manager().GetPresetRefAt (2).presetID, true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return manager().IsFavorite (manager().GetPresetRefAt (2).presetID); }));
    EventRecorder::pump (20);
    show();

    auto& model = browser().presetModel;
    ASSERT_EQ (model.currentRow, 1);
    // Set directly, since no mouse moves here. Row 0 is neither loaded nor a favourite, so its
    // fill shows the hover colour alone.
    browser().presetList.hoveredRow = 0;
    const auto image = paintToImage (browser());
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();

    EXPECT_TRUE (coloursMatch (rowFill (image, 1), lf.findColour (juce::ListBox::textColourId))) << "the loaded row";
    EXPECT_TRUE (coloursMatch (rowFill (image, 0), juce::Colour (0xFFE4D3FF))) << "the hovered row";
    EXPECT_TRUE (coloursMatch (rowFill (image, 2), lf.findColour (juce::ListBox::backgroundColourId)));

    EXPECT_TRUE (coloursMatch (starPixel (image, 2), juce::Colour (0xFFFFDE17), 40)) << "a favourite's star";
    EXPECT_TRUE (coloursMatch (starPixel (image, 1), juce::Colour (0xFF191121), 40)) << "dark on the loaded row";
    EXPECT_TRUE (coloursMatch (starPixel (image, 0), juce::Colour (0xFFE4D3FF))) << "no star off the favourites";

    // The loaded row's name is written in black on the text colour.
    const auto loaded = browser().presetList.GetRowBounds (1) + browser().presetList.getPosition();
    // One dark pixel in the start of the name is enough, since the exact glyph shapes depend on
    // the font. The scan begins 14 pixels in to pass the star, which is itself dark on this row
    // and would match by mistake.
    bool black = false;

    for (int x = loaded.getX() + 14; x < loaded.getX() + 60 && ! black; ++x)
        for (int y = loaded.getY() + 4; y < loaded.getBottom() - 4 && ! black; ++y)
            black = coloursMatch (image.getPixelAt (x, y), juce::Colours::black, 40);

    EXPECT_TRUE (black);
    savePng (image, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("preset-browser-rows.png"));
}

TEST_F (PresetBrowser, LabelsMarkEditedFactoryPresetsAndCountMatchesOnlyWhileSearching)
{
    writeLibrary();
    manager().SelectCategory ("Pads");
    show();

    juce::StringArray texts;

    for (int row = 0; row < browser().presetModel.getNumRows(); ++row)
        texts.add (browser().presetModel.GetRowText (row));

    EXPECT_EQ (texts, juce::StringArray ({ "Air", "Glass", "Pad*" }));

    // Looks the row up afresh at each use, so the checks do not depend on the category list
    // keeping its order through a search.
    const auto bassRow = [this] { return manager().GetCategoryNamesRef().indexOf ("Bass"); };
    EXPECT_EQ (browser().categoryModel.GetRowLabel (bassRow()), "Bass");

    // Matching ignores case and looks anywhere in the name: Deep and Round count for Bass and Sub
    // does not, hence the 2 below.
    manager().SetSearchText ("d");   // Deep, Round and Pad
    EXPECT_EQ (browser().categoryModel.GetRowLabel (bassRow()), "Bass (2)");
    manager().SetSearchText ("");
    EXPECT_EQ (browser().categoryModel.GetRowLabel (bassRow()), "Bass");

    // The current category is filled like the loaded preset, the hovered one in lilac.
    const auto image = paintToImage (browser());
    const auto category = [&] (const juce::String& name)
    {
        // With true, the row's rectangle is relative to the list box, so the list's position is
        // still to be added to reach image coordinates. Sampling 6 pixels from the right edge
        // keeps clear of the label.
        const auto row = browser().categoryList.getRowPosition (manager().GetCategoryNamesRef().indexOf (name), true);
        const auto at = browser().categoryList.getBounds().getTopLeft() + row.getCentre().withX (row.getRight() - 6);
        return image.getPixelAt (at.x, at.y);
    };
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_TRUE (coloursMatch (category ("Pads"), lf.findColour (juce::ListBox::textColourId)));

    browser().categoryList.SetHoveredRow (bassRow());
    const auto hovered = paintToImage (browser());
    const auto row = browser().categoryList.getRowPosition (bassRow(), true);
    const auto at = browser().categoryList.getBounds().getTopLeft() + row.getCentre().withX (row.getRight() - 6);
    EXPECT_TRUE (coloursMatch (hovered.getPixelAt (at.x, at.y), juce::Colour (0xFFE4D3FF)));
}

TEST_F (PresetBrowser, ClickAndReturnLoadARightClickHighlightsWithoutLoading)
{
    writeLibrary();
    manager().SelectCategory ("Bass");
    show();
    auto& model = browser().presetModel;
    auto& column = *browser().presetList.GetColumn (0);

    // hoveredRow marks the row under a right-click, apart from currentRow, which is the loaded row
    // and stays -1 while nothing listed is loaded.
    model.listBoxItemClicked (2, presetBrowserClick (column, presetBrowserRight));
    EXPECT_EQ (browser().presetList.hoveredRow, 2);
    EXPECT_EQ (model.currentRow, -1);
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "") << "a right-click loads nothing";

    model.listBoxItemClicked (2, presetBrowserClick (column, presetBrowserLeft));
    settle();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Sub");

    ZTPrefs::GetInterfaceOptions()->pinPresetDrop = true;   // keeps the panel for the next load
    EventRecorder::pump (20);
    // The unpinned load above closed the panel, so it has to be shown again.
    show();
    model.returnKeyPressed (0);
    settle();
    EXPECT_EQ (manager().GetCurrentPresetDisplayName(), "Deep");
    EXPECT_EQ (model.currentRow, 0);

    // A right-click on a category lights it and leaves the chosen category alone.
    const int bass = manager().GetCategoryNamesRef().indexOf ("Bass");
    const int pads = manager().GetCategoryNamesRef().indexOf ("Pads");
    browser().categoryModel.listBoxItemClicked (pads, presetBrowserClick (browser().categoryList, presetBrowserRight));
    EXPECT_EQ (browser().categoryList.hoveredRow, pads);
    EXPECT_EQ (manager().GetCurrentCategoryName (false), "Bass");

    browser().categoryModel.listBoxItemClicked (pads, presetBrowserClick (browser().categoryList, presetBrowserLeft));
    EXPECT_EQ (manager().GetCurrentCategoryName (false), "Pads");
    // indexOf gives -1 for a missing name, so two failed lookups would be equal and the category
    // checks above would prove little.
    EXPECT_NE (bass, pads);
}

// The panel wants 900 by 600. Where that would pass the parent's right edge, it ends one pixel
// short of it: at x 150 in a width of 1000, 1000 - 150 - 1 = 849. Where it would pass the bottom,
// it stops 20 pixels above: at y 40 in a height of 500, 500 - 40 - 20 = 440. A resize of the
// parent repeats this from the position given to the show, so the panel can grow back.
TEST_F (PresetBrowser, ThePanelFitsTheWindowAndFollowsItsSize)
{
    writeLibrary();
    EventRecorder heard;
    browser().addActionListener (&heard);

    show ({ 150, 40 });
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (150, 40, 849, 600));

    juce::Component other;
    other.setSize (2000, 2000);
    browser().ShowDropList (&other, { 0, 0 });
    EXPECT_EQ (browser().getParentComponent(), &parent) << "a second show does nothing";
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (150, 40, 849, 600));

    parent.setSize (1200, 900);
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (150, 40, 900, 600));
    parent.setSize (800, 500);
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (150, 40, 649, 440));

    // The left column under the header, the presets beside it.
    EXPECT_EQ (browser().searchHeader.getBounds(), juce::Rectangle<int> (0, 0, 160, 70));
    EXPECT_EQ (browser().categoryList.getBounds(), juce::Rectangle<int> (0, 70, 160, 370));
    EXPECT_EQ (browser().presetList.getBounds(), juce::Rectangle<int> (160, 0, 489, 440));

    browser().HideDropList (false);
    EXPECT_FALSE (manager().IsDropListShowing());
    parent.setSize (1000, 700);
    show ({ 100, 40 });
    // An exact fit is not shortened: 100 + 900 reaches 1000 and no further, so the full width
    // stays.
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (100, 40, 900, 600));

    ASSERT_TRUE (heard.waitFor ("preset-drop-showing"));
    // Action messages arrive asynchronously, so this gives a surplus one time to turn up before
    // the counts are compared. Three shows were requested, but the one made while the panel was
    // open sends nothing.
    EventRecorder::pump (20);
    EXPECT_EQ (heard.count ("preset-drop-showing"), 2);
    EXPECT_EQ (heard.count ("preset-drop-hiding"), 1);
    // The browser outlives this local recorder, so the recorder has to leave the listener list
    // before it is destroyed.
    browser().removeActionListener (&heard);
}

TEST_F (PresetBrowser, ALoadClosesThePanelUnlessPinnedAndAPressOutsideClosesIt)
{
    writeLibrary();
    manager().SelectCategory ("Bass");

    // Pinned goes first: the panel stays open, the next show does nothing, and the unpinned load
    // then closes it. That leaves it closed for the show after the loop.
    for (bool pinned : { true, false })
    {
        SCOPED_TRACE (pinned ? "pinned" : "not pinned");
        ZTPrefs::GetInterfaceOptions()->pinPresetDrop = pinned;
        show();
        browser().searchHeader.SetSearchText ("u");
        // Delivered by hand instead of through the message loop; on this message the browser
        // passes the header's text on to the manager.
        browser().actionListenerCallback ("search_changed");
        ASSERT_EQ (manager().GetSearchText(), "u");

        browser().presetModel.listBoxItemClicked (0, presetBrowserClick (*browser().presetList.GetColumn (0), presetBrowserLeft));
        settle();
        EventRecorder::pump (50);

        EXPECT_EQ (manager().IsDropListShowing(), pinned);
        // Closing the panel also drops the search, while a panel that stays open keeps it.
        EXPECT_EQ (manager().GetSearchText(), pinned ? "u" : "");
    }

    show();
    auto inside = presetBrowserClick (browser(), presetBrowserLeft);
    browser().mouseDown (inside);
    EXPECT_TRUE (manager().IsDropListShowing());

    manager().bMenuShowing = true;
    // Positions are relative to the panel, so negative ones lie above and to the left of it.
    const auto outside = inside.withNewPosition (juce::Point<float> (-30.0f, -30.0f));
    browser().mouseDown (outside);
    EXPECT_TRUE (manager().IsDropListShowing()) << "not while a context menu is open";

    manager().bMenuShowing = false;
    browser().mouseDown (outside);
    EXPECT_FALSE (manager().IsDropListShowing());
}

TEST_F (PresetBrowser, ShowingStartsWithAnEmptySearchTheCurrentCategoryAndPreset)
{
    writeLibrary();
    ASSERT_TRUE (loadListed ("Pads", "Glass"));
    // Leaves text in the header, so that an empty field afterwards proves that showing clears it.
    browser().searchHeader.SetSearchText ("left over");
    show();

    EXPECT_EQ (browser().searchHeader.GetSearchText(), "");
    EXPECT_EQ (browser().categoryList.getSelectedRow(), manager().GetCategoryNamesRef().indexOf ("Pads"));
    // Glass comes after Air in Pads, so it is row 1, both as the list's selection and as the
    // model's loaded row.
    EXPECT_EQ (browser().presetList.GetSelectedRow(), 1);
    EXPECT_EQ (browser().presetModel.currentRow, 1);
    EXPECT_TRUE (browser().searchHeader.collectionDrop.getNumItems() >= 2);
}

//==============================================================================
TEST_F (PresetBrowserHeader, CollectionsComeAfterAllCollectionsWithThePendingOneSelected)
{
    PresetSearchHeader header;
    EventRecorder heard;
    header.addActionListener (&heard);

    header.SetCurrentCollection ("User Presets");   // not on screen: kept for the next fill
    header.SetCollections ({ "Bass Pack", "User Presets" });

    auto& drop = header.collectionDrop;
    ASSERT_EQ (drop.getNumItems(), 3);
    EXPECT_EQ (drop.getItemText (0), "<All Collections>");
    // An id is the name's index in the given array plus 2, because 1 belongs to the entry for all
    // collections and a juce ComboBox keeps 0 for no selection. In the second fill below, User
    // Presets is at index 2 and so gets 4.
    EXPECT_EQ (drop.getItemId (0), 1);
    EXPECT_EQ (drop.getItemText (1), "Bass Pack");
    EXPECT_EQ (drop.getItemId (1), 2);
    EXPECT_EQ (drop.getItemId (2), 3);
    EXPECT_EQ (drop.getSelectedId(), 3);
    EXPECT_EQ (header.GetCurrentCollection(), "User Presets");
    // A pending name is used up by the fill that selects it, so it cannot override a choice made
    // later.
    EXPECT_EQ (header.pendingCollection, "");

    // A pending name that is not in the new array falls back to id 1, which GetCurrentCollection
    // reports as an empty string.
    header.pendingCollection = "Gone";
    header.SetCollections ({ "Bass Pack", "", "User Presets" });
    EXPECT_EQ (drop.getSelectedId(), 1);
    EXPECT_EQ (header.GetCurrentCollection(), "");
    EXPECT_EQ (drop.getNumItems(), 3) << "an empty name adds no item";
    EXPECT_EQ (drop.getItemId (2), 4) << "but takes its id";

    // Filling the drop-down from code must not look like a choice made by the user, so no message
    // may arrive even after the loop has run.
    EventRecorder::pump (20);
    EXPECT_TRUE (heard.getMessages().isEmpty());
    header.removeActionListener (&heard);
}

TEST_F (PresetBrowserHeader, EveryKeystrokeAndTheClearButtonSendSearchChanged)
{
    PresetSearchHeader header;
    EventRecorder heard;
    header.addActionListener (&heard);
    auto& field = header.textSearch;

    EXPECT_TRUE (field.GetHint().isVisible());
    EXPECT_FALSE (field.GetClearButton().isVisible());

    for (auto c : { "p", "a", "d" })
    {
        field.GetEditor().insertTextAtCaret (c);
        // Waits for each letter's message before typing the next, so the count has to rise in step
        // with the text length.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return heard.count ("search_changed") == (int) field.GetText().length(); }));
    }

    EXPECT_FALSE (field.GetHint().isVisible());
    EXPECT_TRUE (field.GetClearButton().isVisible());

    // triggerClick only posts the click, so its effect can be seen only after the message loop has
    // run.
    field.GetClearButton().triggerClick();
    // Three letters and the clear make four, as emptying the field counts as a change too.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return heard.count ("search_changed") == 4; }));
    EXPECT_EQ (field.GetText(), "");
    EXPECT_TRUE (field.GetHint().isVisible());
    EXPECT_FALSE (field.GetClearButton().isVisible());

    // The type buttons and refresh, each click a message; FX twice is sent twice.
    for (auto* button : std::initializer_list<juce::Button*> { &header.fxButton, &header.fxButton, &header.instButton,
                                                               &header.allButton, &header.refreshButton })
        button->triggerClick();

    // Refresh is clicked last, so the arrival of its message means the clicks before it have been
    // handled and can be counted.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return heard.count ("refresh_presets") == 1; }));
    EXPECT_EQ (heard.count ("show_presets_fx"), 2);
    EXPECT_EQ (heard.count ("show_presets_insts"), 1);
    EXPECT_EQ (heard.count ("show_presets_all"), 1);

    header.pinButton.triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return ZTPrefs::GetInterfaceOptions()->pinPresetDrop; }));
    header.pinButton.triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return ! ZTPrefs::GetInterfaceOptions()->pinPresetDrop; }));
    header.removeActionListener (&heard);
}

TEST_F (PresetBrowserHeader, LaysOutItsChildrenForItsWidth)
{
    // Set before the header is built, so the pin's toggle state checked below comes from the
    // stored option and not from a click.
    ZTPrefs::GetInterfaceOptions()->pinPresetDrop = true;
    PresetSearchHeader header;
    header.setSize (160, 70);

    // The buttons take the last 20 pixels, from x 140. The drop-down (1 + 138) and the field (0 +
    // 139) both end at 139, which leaves a gap of one pixel.
    EXPECT_EQ (header.collectionDrop.getBounds(), juce::Rectangle<int> (1, 0, 138, 19));
    EXPECT_EQ (header.refreshButton.getBounds(), juce::Rectangle<int> (140, 0, 20, 20));
    EXPECT_EQ (header.textSearch.getBounds(), juce::Rectangle<int> (0, 43, 139, 20));
    EXPECT_EQ (header.pinButton.getBounds(), juce::Rectangle<int> (140, 43, 20, 20));
    EXPECT_TRUE (header.pinButton.getToggleState()) << "the pin shows the stored choice";
    EXPECT_TRUE (header.allButton.getToggleState());

    // The clear button sits at the field's right edge.
    EXPECT_EQ (header.textSearch.GetClearButton().getBounds(), juce::Rectangle<int> (120, 0, 15, 20));
    ZTPrefs::GetInterfaceOptions()->pinPresetDrop = false;
}
