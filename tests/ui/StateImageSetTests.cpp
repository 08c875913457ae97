#include "ImageTestSupport.h"

#include "support/CapturingLogger.h"
#include "support/ComponentImage.h"
#include "ui/BuiltInDrawings.h"
#include "ui/DrovixGLManager.h"
#include "ui/StateImageSet.h"
#include "ui/ZTComponentInterface.h"
#include "ui/ZTCoreInterface.h"
#include "ui/ZTSkinInterface.h"

using namespace olvane::test;

namespace
{
    // Opaque primaries share no lit channel, so one probe tells which picture was drawn, and an
    // unpainted pixel cannot pass for any of them.
    const juce::Colour red { 0xffff0000 }, green { 0xff00ff00 }, blue { 0xff0000ff };

    using StateImageSetTest = ImageServicesFixture;

    // Paints one state, unrotated, into a new 40 x 40 canvas and returns a single pixel. The probe
    // counts from the canvas corner, not from the area: with an area at (5, 5), the probe (6, 6)
    // looks one pixel inside the area.
    juce::Colour drawAndProbe (StateImageSet& set, int state, juce::Rectangle<int> area, juce::Point<int> probe)
    {
        auto canvas = makeCanvas (40, 40);
        {
            // The inner scope ends the drawing context before the pixel is read, so the image is
            // finished by then.
            juce::Graphics g (canvas);
            set.Draw (g, state, false, 0.0f, &area);
        }
        return canvas.getPixelAt (probe.x, probe.y);
    }

    /** An instance core with a real GL manager (never attached: registrations only queue). */
    struct TestCore : public ZTCoreInterface
    {
        DrovixGLManager* GetGLManager() const override               { return &glManager; }
        juce::Component* GetGuiRoot() const override                  { return guiRoot; }
        ZTComponentInterface* GetModuleContainer() const override     { return nullptr; }

        // Mutable because GetGLManager() is const and still hands out a pointer that textures are
        // registered through.
        mutable DrovixGLManager glManager;
        juce::Component* guiRoot = nullptr;
    };

    // A component that is also a framework component, so that a set owned by it can reach the GL
    // manager and the GUI root through its core. The core is borrowed: declare it before the
    // widget, so that it is destroyed after it.
    struct FrameworkWidget : public juce::Component, public ZTComponentInterface
    {
        explicit FrameworkWidget (ZTCoreInterface* c) : core (c) {}
        ZTCoreInterface* GetInstanceCore() const override   { return core; }
        // The interface wants a non-const component from a const method. Casting const away is
        // defined as long as the widget itself is not declared const.
        juce::Component* GetOwnerComponent() const override { return const_cast<FrameworkWidget*> (this); }

        ZTCoreInterface* core;
    };

    /** A skin of sections of items, each with a type, an id and data. */
    struct TestSkin : public ZTSkinInterface
    {
        // The data is either empty or, for a picture named by file, the full path of that file.
        struct Item { int type; juce::Uuid id; juce::var data; };

        // Every known section answers 0, so the result says only whether the section exists and
        // cannot be used as an index.
        int FindSection (const juce::String& name) const override
        {
            return sections.find (name) != sections.end() ? 0 : -1;
        }

        // Looks up both names without inserting anything, as operator[] would. Null stands for an
        // unknown section as well as an unknown item, and each getter below turns it into its own
        // default. The pointer leads into the map and holds only while that item stays there.
        const Item* find (const juce::String& section, const juce::String& item) const
        {
            auto s = sections.find (section);

            if (s == sections.end())
                return nullptr;

            auto i = s->second.find (item);
            return i != s->second.end() ? &i->second : nullptr;
        }

        int GetSectionType (const juce::String& s, const juce::String& i) const override
        {
            auto* item = find (s, i);
            return item != nullptr ? item->type : noType;
        }

        juce::Uuid GetSectionId (const juce::String& s, const juce::String& i) const override
        {
            auto* item = find (s, i);
            // A default-constructed juce::Uuid is random, so "no id" has to be asked for as
            // null().
            return item != nullptr ? item->id : juce::Uuid::null();
        }

        juce::var GetSectionData (const juce::String& s, const juce::String& i) const override
        {
            auto* item = find (s, i);
            return item != nullptr ? item->data : juce::var();
        }

        bool LoadFromValueTree (const juce::ValueTree& tree) override
        {
            loaded = tree;
            return tree.hasProperty ("ID");
        }

        std::map<juce::String, std::map<juce::String, Item>> sections;
        juce::ValueTree loaded;
    };

    // Builds one entry of the tree given to ResourceManager::LoadModuleResources: the id as text,
    // the type as a number and the bytes as binary data. No undo manager takes part, hence the
    // null last arguments.
    juce::ValueTree stateResourceChild (const juce::Uuid& id, int type, const juce::MemoryBlock& data)
    {
        juce::ValueTree child ("resource");
        child.setProperty ("id", id.toString(), nullptr);
        child.setProperty ("type", type, nullptr);
        child.setProperty ("data", data, nullptr);
        return child;
    }
} // namespace

// Follows the use count of a single drawing: 2 with both sets loaded, 3 while a copy lives, 2
// again when the copy's scope ends, 1 after the first Clear(). The second Clear() takes the last
// use, and the cache entry goes with it.
TEST_F (StateImageSetTest, TwoSetsFromOneSvgTextShareOneDrawingUntilBothLetGo)
{
    const auto svg = makeSquareSvg (10, red);
    StateImageSet first, second;

    ASSERT_TRUE (first.SetStateFromMemory (svg.toRawUTF8(), (int) svg.getNumBytesAsUTF8(), 0));
    ASSERT_TRUE (second.SetStateFromMemory (svg.toRawUTF8(), (int) svg.getNumBytesAsUTF8(), 0));

    auto* drawing = first.GetStateDrawable (0);
    // Passing false does not bring a cache into being: once the last user has left, the same call
    // answers null, as the next test checks.
    auto* cache = DrawableCache::GetInstance (false);
    ASSERT_NE (drawing, nullptr);
    EXPECT_EQ (second.GetStateDrawable (0), drawing);
    EXPECT_EQ (cache->GetNumEntries(), 1);
    EXPECT_EQ (cache->GetUseCount (drawing), 2);

    {
        StateImageSet copy (first);
        EXPECT_EQ (copy.GetStateDrawable (0), drawing);
        EXPECT_EQ (cache->GetUseCount (drawing), 3) << "a copy takes a use of its own";
    }

    first.Clear();
    EXPECT_EQ (cache->GetUseCount (drawing), 1);
    EXPECT_EQ (drawAndProbe (second, 0, { 0, 0, 20, 20 }, { 10, 10 }), red) << "the other set still draws it";

    second.Clear();
    EXPECT_EQ (cache->GetNumEntries(), 0);
}

// A set may be destroyed after the cache is gone, for example when the program shuts down in that
// order. Its release must then do nothing instead of reaching into a cache that no longer exists.
TEST_F (StateImageSetTest, SetsThatOutliveTheCacheGoQuietly)
{
    const auto svg = makeSquareSvg (10, red);
    auto set = std::make_unique<StateImageSet>();
    ASSERT_TRUE (set->SetStateFromMemory (svg.toRawUTF8(), (int) svg.getNumBytesAsUTF8(), 0));

    // The last user leaves while the set still holds a drawing; the set's release finds no cache.
    DrawableCache::RemoveUser();
    EXPECT_EQ (DrawableCache::GetInstance (false), nullptr);
    set.reset();

    // Puts back the user removed above, so that adds and removes balance for whatever runs
    // afterwards.
    DrawableCache::AddUser();
}

// Goes through text that begins like an SVG but is not well-formed, bytes of no picture format, a
// null pointer of length zero, and the same bytes under the state index 7. Each must answer false
// and leave neither a slot nor a cache entry behind.
TEST_F (StateImageSetTest, DataThatIsNoPictureLeavesTheSlotEmpty)
{
    const juce::String notSvg ("<svg this is not a document");
    const char garbage[] = "definitely not an image";

    StateImageSet set;
    EXPECT_FALSE (set.SetStateFromMemory (notSvg.toRawUTF8(), (int) notSvg.getNumBytesAsUTF8(), 0));
    EXPECT_FALSE (set.SetStateFromMemory (garbage, (int) sizeof (garbage), 0));
    EXPECT_FALSE (set.SetStateFromMemory (nullptr, 0, 0));
    EXPECT_FALSE (set.SetStateFromMemory (garbage, (int) sizeof (garbage), 7));
    EXPECT_FALSE (set.HasNormal());
    EXPECT_EQ (DrawableCache::GetInstance (false)->GetNumEntries(), 0);

    // The canvas starts out transparent, so alpha 0 in the middle means that drawing an empty set
    // painted nothing.
    auto canvas = makeCanvas (10, 10);
    juce::Graphics g (canvas);
    set.Draw (g, 0);
    EXPECT_EQ (canvas.getPixelAt (5, 5).getAlpha(), 0);
}

// Two outcomes are told apart. A drawing that is refused as a whole returns false and logs the
// skipping line; one that only loses the offending part still loads, logs no such line and shows
// what remains of it.
TEST_F (StateImageSetTest, DrawingsFromOutsidePassTheSharedChecksBeforeJucesParsers)
{
    CapturingLogger log;
    const auto redPng = makePng (2, 2, red), greenPng = makePng (2, 2, green);
    juce::TemporaryFile pictureFile (".png");
    // The file exists and holds a valid red picture, so the transparent pixel expected of its case
    // shows that the link was not followed, not that the file was missing.
    ASSERT_TRUE (pictureFile.getFile().replaceWithData (redPng.getData(), redPng.getSize()));

    // Opens a 10 x 10 svg element and leaves it open: a case built on it has to add the closing
    // tag itself.
    const juce::String head ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">");
    // Puts the PNG inside the SVG text as base64, so that no file is involved.
    auto dataLink = [] (const juce::MemoryBlock& png) { return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getSize()); };

    // Thousands of links to the last element: JUCE walks the whole document for each.
    juce::String manyUses;

    // By that walk, 3000 links over a little more than 3000 elements come to about nine million
    // steps, from a text of well under a megabyte.
    for (int i = 0; i < 3000; ++i)
        manyUses << "<use xlink:href=\"#p\"/>";

    // The centre colour counts only when the drawing is not refused; otherwise nothing is drawn
    // and the field stays empty.
    struct Case { const char* what; juce::String svg; bool refused; juce::Colour centre; };
    // Where a part is dropped, a plain rectangle next to it usually supplies the expected colour,
    // which shows that the rest survived. Where the picture is the only content, the centre must
    // stay transparent. The dashes of a scale are ordinary ones and must be kept: with "2.5 5" the
    // line is painted from 0 to 2.5, empty to 7.5 and painted again to 10, so its centre is a gap.
    // A solid line there would give blue.
    const Case cases[] {
        // JUCE's XML parser went round this for ever, and read past the end of the next.
        { "a processing instruction followed by text", "<svg><?p?>t</svg>", true, {} },
        { "a character reference cut short", "<svg>&#x", true, {} },
        // JUCE's SVG parser followed these until the stack ran out.
        { "a use of itself", head + "<use id=\"a\" xlink:href=\"#a\"/><rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>", false, red },
        { "path data ending in a line command without its coordinate", head + "<path d=\"M0 0H10V10H0ZV\" fill=\"#ff0000\"/>"
                                                                               "<path d=\"M0 0 h ,\"/></svg>", false, red },
        { "a clip path that clips itself", head + "<clipPath id=\"c\"><g><rect width=\"10\" height=\"10\" clip-path=\"url(#c)\"/></g></clipPath>"
                                                  "<rect width=\"10\" height=\"10\" fill=\"#00ff00\" clip-path=\"url(#c)\"/></svg>", false, green },
        // JUCE read a picture the drawing names from the disk, and scaled an embedded one to any size.
        { "a picture file", head + "<image xlink:href=\"" + pictureFile.getFile().getFullPathName() + "\" width=\"10\" height=\"10\"/></svg>",
              false, juce::Colours::transparentBlack },
        { "a picture scaled past the bound", head + "<image xlink:href=\"" + dataLink (redPng) + "\" width=\"100000\" height=\"100000\"/></svg>",
              false, juce::Colours::transparentBlack },
        { "links that would take long to follow", head + manyUses + "<rect id=\"p\" width=\"10\" height=\"10\"/></svg>", true, {} },
        // JUCE's dasher made a piece per dash, and went round for ever once a step was lost.
        { "dashes without number", head + "<path d=\"M0 5H1000000\" stroke=\"#ff0000\" stroke-width=\"2\" stroke-dasharray=\"1 1\"/>"
                                          "<rect width=\"10\" height=\"10\" style=\"fill:#00ff00;stroke-dasharray:0.5\"/></svg>", false, green },

        // What editors write still draws: a declaration, a document type naming the SVG 1.1
        // definition, a comment, a style sheet, a clip path of a use, a checked embedded picture.
        { "an editor's drawing", juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                                 "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
                                 "<!-- Generator: an editor -->\n")) + head + "<defs><style>.a{fill:#0000ff;}</style><rect id=\"r\" width=\"10\" height=\"10\"/>"
                                 "<clipPath id=\"c\"><use xlink:href=\"#r\"/></clipPath></defs><use xlink:href=\"#r\" class=\"a\" clip-path=\"url(#c)\"/></svg>",
              false, blue },
        { "the dashes of a scale", head + "<line x1=\"0\" y1=\"5\" x2=\"10\" y2=\"5\" stroke=\"#0000ff\" stroke-width=\"10\" stroke-dasharray=\"2.5 5\"/></svg>",
              false, juce::Colours::transparentBlack },
        { "an embedded picture", head + "<image xlink:href=\"" + dataLink (greenPng) + "\" width=\"10\" height=\"10\"/></svg>", false, green },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without this, a refusal logged for an earlier case would count for the present one.
        log.clear();
        StateImageSet set;
        EXPECT_EQ (set.SetStateFromMemory (c.svg.toRawUTF8(), (int) c.svg.getNumBytesAsUTF8(), 0), ! c.refused);
        EXPECT_EQ (log.containsSubstring ("DrawableCache: skipping a drawing: "), c.refused) << log.getLines().joinIntoString (" / ");

        // The 10 x 10 drawing is stretched to 20 x 20, so the middle of pixel 10 lies at 10.5 / 2
        // = 5.25 in the drawing's own units, close to its centre.
        if (! c.refused)
            EXPECT_EQ (drawAndProbe (set, 0, { 0, 0, 20, 20 }, { 10, 10 }), c.centre);
    }
}

TEST_F (StateImageSetTest, StatesWithoutAPictureFallBackToNormalAndDisabledAddsTheVeil)
{
    const auto png = makePng (10, 10, red);
    // 76 / 255 is about 0.298, so the red channel falls from 255 to about 179 while the result
    // stays opaque. Blending may round differently, which is why the cases compare with
    // coloursMatch.
    const auto veiled = red.interpolatedWith (juce::Colours::black, 76.0f / 255.0f);

    struct Case { int state; bool ellipse; juce::Point<int> probe; juce::Colour expected; const char* what; };
    // The corner probe works because the ellipse in a 20 x 20 area has a radius of 10 about (10,
    // 10), while the middle of pixel (1, 1) is about 12 away from that point. The rectangular veil
    // covers the same pixel.
    const Case cases[] = {
        { StateImageSet::hoverState,    false, { 10, 10 }, red,    "hover without a picture: normal, no veil" },
        { StateImageSet::disabledState, false, { 10, 10 }, veiled, "disabled: normal under black at alpha 76" },
        { StateImageSet::disabledState, false, { 1, 1 },   veiled, "the veil covers the whole area" },
        { StateImageSet::disabledState, true,  { 1, 1 },   red,    "an ellipse veil leaves the corners" },
        { StateImageSet::disabledState, true,  { 10, 10 }, veiled, "an ellipse veil covers the middle" },
    };

    for (const auto& c : cases)
    {
        StateImageSet set;
        ASSERT_TRUE (set.SetStateFromMemory (png.getData(), (int) png.getSize(), 0));
        set.mEllipseOverlay = c.ellipse;
        EXPECT_TRUE (coloursMatch (drawAndProbe (set, c.state, { 0, 0, 20, 20 }, c.probe), c.expected)) << c.what;
    }

    // The veil belongs to the fallback only. With a disabled picture loaded as well, blue has to
    // come out unmixed, so the comparison is exact.
    StateImageSet withDisabled;
    const auto bluePng = makePng (10, 10, blue);
    withDisabled.SetStateFromMemory (png.getData(), (int) png.getSize(), 0);
    withDisabled.SetStateFromMemory (bluePng.getData(), (int) bluePng.getSize(), StateImageSet::disabledState);
    EXPECT_EQ (drawAndProbe (withDisabled, StateImageSet::disabledState, { 0, 0, 20, 20 }, { 10, 10 }), blue)
        << "a disabled picture of its own draws without the veil";
}

// The low-quality picture is used until the destination exceeds it in both width and height.
// Against 20 x 20, a size of 21 x 20 still takes the small picture and 21 x 21 takes the large
// one. Without a low-quality picture the normal one serves at any size.
TEST_F (StateImageSetTest, TheOnScreenSizeChoosesTheQuality)
{
    const auto large = makePng (40, 40, green);
    const auto small = makePng (20, 20, blue);

    struct Case { int width, height; bool withLowQuality; juce::Colour expected; };
    const Case cases[] = {
        { 20, 20, true,  blue },     // equal to the low-quality size
        { 21, 20, true,  blue },     // wider but not taller
        { 21, 21, true,  green },    // larger both ways
        { 10, 10, false, green },    // only normal pictures: drawn at any size
    };

    for (const auto& c : cases)
    {
        // Draw gets no area below, so the owner's size is both the destination and the size by
        // which the quality is chosen.
        juce::Component owner;
        owner.setSize (c.width, c.height);
        StateImageSet set (&owner, {});
        // The bool picks the slot, true for the normal picture and false for the low-quality one.
        // The null id ties the picture to no resource.
        set.SetStateImageFromMemory (large.getData(), (int) large.getSize(), 0, true, 1.0f, juce::Uuid::null());

        if (c.withLowQuality)
            set.SetStateImageFromMemory (small.getData(), (int) small.getSize(), 0, false, 1.0f, juce::Uuid::null());

        auto canvas = makeCanvas (c.width, c.height);
        {
            juce::Graphics g (canvas);
            set.Draw (g, 0);
        }
        EXPECT_EQ (canvas.getPixelAt (c.width / 2, c.height / 2), c.expected) << c.width << " x " << c.height;
        // The middle would look right even without stretching. The last pixel would not: at 21 x
        // 20, an unstretched 20-wide picture leaves column 20 empty. Resampling may blend the
        // edge, hence the tolerance.
        EXPECT_TRUE (coloursMatch (canvas.getPixelAt (c.width - 1, c.height - 1), c.expected)) << "stretched to the owner";
    }
}

TEST_F (StateImageSetTest, WithoutStretchingARasterPictureKeepsItsSizeAtTheAreasCorner)
{
    const auto png = makePng (10, 10, red);
    StateImageSet set;
    set.SetStateFromMemory (png.getData(), (int) png.getSize(), 0);
    set.mStretchToArea = false;

    // Drawn at its own size from (5, 5), the 10 x 10 picture covers pixels 5 to 14 both ways: 6
    // and 14 are inside, 16 is past the end though still within the area.
    EXPECT_EQ (drawAndProbe (set, 0, { 5, 5, 30, 30 }, { 6, 6 }), red);
    EXPECT_EQ (drawAndProbe (set, 0, { 5, 5, 30, 30 }, { 14, 14 }), red);
    EXPECT_EQ (drawAndProbe (set, 0, { 5, 5, 30, 30 }, { 16, 16 }).getAlpha(), 0);

    // This set keeps the default for mStretchToArea, which is to stretch, so its destination has
    // to come from an owner or an area.
    StateImageSet noArea;
    noArea.SetStateFromMemory (png.getData(), (int) png.getSize(), 0);
    auto canvas = makeCanvas (10, 10);
    {
        juce::Graphics g (canvas);
        noArea.Draw (g, 0);
    }
    EXPECT_EQ (canvas.getPixelAt (5, 5).getAlpha(), 0) << "no owner and no area: stretched to nothing";

    auto clipped = makeCanvas (20, 20);
    {
        const juce::Rectangle<int> area (0, 0, 20, 20);
        juce::Graphics g (clipped);
        // The picture is stretched over the whole area and then cut to the clip, not fitted into
        // it: (15, 10) lies in the area but right of the 10-wide clip and stays empty.
        noArea.DrawClipped ({ 0, 0, 10, 20 }, g, 0, 1.0f, &area);
    }
    EXPECT_EQ (clipped.getPixelAt (5, 10), red);
    EXPECT_EQ (clipped.getPixelAt (15, 10).getAlpha(), 0);
}

// A point is scaled by the normal picture's size over the given size before the hit picture is
// read. At 20 x 20 against 40 x 40 the factor is 2, so 10 becomes 20 and 9 becomes 18, while 25
// becomes 50 and falls outside.
TEST_F (StateImageSetTest, TheHitTestMapsThroughTheNormalPictureSize)
{
    const auto normal = makePng (40, 40, red);
    // Pixel (20, 20) is the single one set apart from the transparent rest, so a mapping that
    // lands beside it misses.
    const auto hit = makePng (40, 40, juce::Colours::transparentBlack, { juce::Point<int> (20, 20) });

    StateImageSet set;
    set.SetStateFromMemory (normal.getData(), (int) normal.getSize(), 0);
    EXPECT_FALSE (set.HitTest (10, 10, 20, 20)) << "no hit picture: never a hit";

    set.SetStateFromMemory (hit.getData(), (int) hit.getSize(), StateImageSet::hitTestState);

    EXPECT_TRUE (set.HitTest (10, 10, 20, 20)) << "(10, 10) of 20 x 20 is pixel (20, 20)";
    EXPECT_FALSE (set.HitTest (9, 9, 20, 20));
    EXPECT_TRUE (set.HitTest (20, 20, 40, 40));
    EXPECT_FALSE (set.HitTest (-1, 10, 20, 20));
    EXPECT_FALSE (set.HitTest (25, 25, 20, 20)) << "outside the hit picture";
    // A size of zero gives no scale to map by; the answer must be false, not a division by zero.
    EXPECT_FALSE (set.HitTest (10, 10, 0, 0));
}

// The three pictures measure 12, 50 and 30, so the bounds reported afterwards tell which of them
// set the reference size.
TEST_F (StateImageSetTest, OnlyDrawingsOfTheHitStateSetTheReferenceBounds)
{
    const auto svg = makeSquareSvg (30, red);
    const auto png = makePng (12, 12, red);
    StateImageSet set;

    set.SetStateFromMemory (png.getData(), (int) png.getSize(), 0);
    const auto hitPng = makePng (50, 50, red);
    // The literal 4 is the index of the state that the test's name calls the hit state.
    set.SetStateImageFromMemory (hitPng.getData(), (int) hitPng.getSize(), 4, true, 1.0f, juce::Uuid::null());
    EXPECT_EQ (set.GetNormalBounds(), juce::Rectangle<int> (0, 0, 12, 12)) << "a raster hit picture does not";

    set.SetStateDrawableFromMemory (4, svg.toRawUTF8(), (int) svg.getNumBytesAsUTF8(), 1.0f, juce::Uuid::null());
    EXPECT_EQ (set.GetNormalBounds(), juce::Rectangle<int> (0, 0, 30, 30)) << "a drawing does";
}

TEST_F (StateImageSetTest, TheBuiltInPlatterIsADrawingOfItsOwnSize)
{
    EXPECT_EQ (BuiltInDrawings::jackPlatterSize, 3416);
    // The constant is the length of the text without its terminating zero, and strlen also shows
    // that no zero sits inside the text. Whoever edits the drawing has to change the constant and
    // both checks.
    EXPECT_EQ ((int) std::strlen (BuiltInDrawings::jackPlatter), 3416);

    juce::Component owner;
    owner.setSize (100, 100);
    // Giving the constructor a name loads the built-in drawing at once. Its bounds are its own 301
    // x 301, not the owner's 100 x 100, which matters only when it is drawn.
    StateImageSet set (&owner, "jackplatter");

    ASSERT_TRUE (set.HasNormal());
    EXPECT_EQ (set.GetNormalBounds(), juce::Rectangle<int> (0, 0, 301, 301));
    EXPECT_NE (set.GetStateDrawable (0), nullptr);

    auto image = makeCanvas (100, 100);
    {
        juce::Graphics g (image);
        set.Draw (g, 0);
    }
    EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), 255) << "the platter fills its middle";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "and leaves its corners";

    // An unknown name does more than answer false: the drawing loaded before is gone too.
    EXPECT_FALSE (set.LoadBuiltIn ("no such picture"));
    EXPECT_FALSE (set.HasNormal());
}

// The address of the bytes must not serve as their identity. A cache keyed by it, as
// juce::ImageCache::getFromMemory is, would hand back the red picture for the second load.
TEST_F (StateImageSetTest, NewBytesAtTheAddressOfOldOnesDecodeAfresh)
{
    const auto redPng = makePng (10, 10, red);
    const auto bluePng = makePng (10, 10, blue);
    // Large enough for either picture from the start, so it is not reallocated and the second load
    // really does come from the same address.
    juce::HeapBlock<char> buffer (juce::jmax (redPng.getSize(), bluePng.getSize()), true);

    StateImageSet set;
    redPng.copyTo (buffer.get(), 0, redPng.getSize());
    set.SetStateFromMemory (buffer.get(), (int) redPng.getSize(), 0);
    EXPECT_EQ (drawAndProbe (set, 0, { 0, 0, 10, 10 }, { 5, 5 }), red);

    bluePng.copyTo (buffer.get(), 0, bluePng.getSize());
    set.SetStateFromMemory (buffer.get(), (int) bluePng.getSize(), 0);
    EXPECT_EQ (drawAndProbe (set, 0, { 0, 0, 10, 10 }, { 5, 5 }), blue);
}

TEST_F (StateImageSetTest, SkinPicturesCarryTheirResourceUse)
{
    const auto svg = makeSquareSvg (16, red);
    const auto png = makePng (8, 8, blue);
    const juce::MemoryBlock svgBytes (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
    // Default-constructed ids are random and therefore distinct. Nothing is ever registered under
    // missingId.
    const juce::Uuid svgId, pngId, fileId, missingId;

    juce::TemporaryFile file (".png");
    ASSERT_TRUE (file.getFile().replaceWithData (png.getData(), png.getSize()));

    juce::ValueTree module ("resources");
    module.appendChild (stateResourceChild (svgId, DrovResource::imageType, svgBytes), nullptr);
    module.appendChild (stateResourceChild (pngId, DrovResource::imageType, png), nullptr);
    // The resources have to be known before LoadFromSkin runs, because the skin names them by id
    // only.
    ResourceManager::LoadModuleResources (module);

    TestSkin skin;
    skin.sections["knob"]["normal"] = { ZTSkinInterface::imageType, pngId, {} };
    skin.sections["knob"]["hover"] = { ZTSkinInterface::imageType, fileId, file.getFile().getFullPathName() };
    // A colour entry that carries the id of a real picture: the type decides, so this entry must
    // not put the PNG into the pushed slot.
    skin.sections["knob"]["pushed"] = { ZTSkinInterface::colourType, pngId, {} };
    skin.sections["knob"]["disabled"] = { ZTSkinInterface::imageType, missingId, {} };
    // The low-quality pictures come from a section of the same name with "-low-quality" added; the
    // single LoadFromSkin call for "knob" reads both.
    skin.sections["knob-low-quality"]["normal"] = { ZTSkinInterface::imageType, pngId, {} };
    skin.sections["knob-low-quality"]["pushed"] = { ZTSkinInterface::imageType, svgId, {} };

    {
        StateImageSet set;
        ASSERT_TRUE (set.LoadFromSkin (&skin, "knob"));

        EXPECT_TRUE (set.GetSlot (0, true).isRaster);
        EXPECT_TRUE (set.GetSlot (0, false).isRaster);
        EXPECT_TRUE (set.GetSlot (1, true).isSet) << "a picture named by file is read from the disk";
        EXPECT_FALSE (set.GetSlot (2, false).isSet) << "a drawing of the low-quality section...";
        EXPECT_NE (set.GetSlot (2, true).drawable, nullptr) << "...goes into the normal slot";
        EXPECT_FALSE (set.GetSlot (3, true).isSet);
        EXPECT_EQ (set.GetSlot (2, true).resourceId, svgId);

        // With no set holding it, a resource counts 1. The PNG gains two uses, from the normal and
        // the low-quality slot of state 0, which makes 3; the SVG gains one for the pushed state,
        // which makes 2. The copy below takes a use for each of its own slots, so the PNG goes
        // from 3 to 5.
        EXPECT_EQ (ResourceManager::FindResource (pngId, false)->getReferenceCount(), 3);
        EXPECT_EQ (ResourceManager::FindResource (svgId, false)->getReferenceCount(), 2);
        // The file's picture had no resource beforehand; loading it made one under the id given in
        // the skin.
        EXPECT_NE (ResourceManager::FindResource (fileId, false), nullptr);

        StateImageSet copy (set);
        EXPECT_EQ (ResourceManager::FindResource (pngId, false)->getReferenceCount(), 5);
    }

    EXPECT_EQ (ResourceManager::FindResource (pngId, false)->getReferenceCount(), 1) << "every use given back";
    EXPECT_EQ (ResourceManager::FindResource (svgId, false)->getReferenceCount(), 1);
    EXPECT_EQ (ResourceManager::FindResource (fileId, false), nullptr) << "a file picture lives with its slot";

    StateImageSet set;
    EXPECT_FALSE (set.LoadFromSkin (&skin, "no such section"));
    EXPECT_FALSE (set.LoadFromSkin (nullptr, "knob"));
}

// The id is found but its bytes cannot be decoded, so a use taken on the way has to be returned on
// the failure path. After direct loading and loading from a skin the count must still be 1.
TEST_F (StateImageSetTest, APictureThatDoesNotTakeGivesItsResourceUseBack)
{
    const char garbage[] = "neither a picture nor a drawing";
    const juce::Uuid id;
    juce::ValueTree module ("resources");
    module.appendChild (stateResourceChild (id, DrovResource::imageType, juce::MemoryBlock (garbage, sizeof (garbage))), nullptr);
    ResourceManager::LoadModuleResources (module);

    StateImageSet set;
    EXPECT_FALSE (set.SetNormalFromResourceId (id, true, 1.0f));
    // A new random id names no resource, so this fails at the lookup and not in decoding.
    EXPECT_FALSE (set.SetNormalFromResourceId (juce::Uuid(), true, 1.0f));

    TestSkin skin;
    skin.sections["broken"]["normal"] = { ZTSkinInterface::imageType, id, {} };
    EXPECT_FALSE (set.LoadFromSkin (&skin, "broken"));

    EXPECT_EQ (ResourceManager::FindResource (id, false)->getReferenceCount(), 1);
}

// Follows the pending textures: 1 for the picture, 2 once the first Draw has made a scaled bitmap,
// still 2 after a resize has replaced that bitmap, and 0 at the end. The set is declared after the
// core and the widget, so it is destroyed first and the manager is still there for it.
TEST_F (StateImageSetTest, FrameworkOwnersRegisterTexturesAndKeepPreRenderedBitmaps)
{
    TestCore core;
    juce::Component guiRoot;
    // The bitmap is made in physical pixels, through the transform of the GUI root: an owner of 20
    // gives 40, and one of 30 gives 60.
    guiRoot.setTransform (juce::AffineTransform::scale (2.0f));
    core.guiRoot = &guiRoot;

    FrameworkWidget widget (&core);
    widget.setSize (20, 20);

    const auto png = makePng (10, 10, red);
    StateImageSet set (&widget, {});
    ASSERT_EQ (set.GetFrameworkComponent(), &widget);
    set.SetCacheScaledImages (true);

    ASSERT_TRUE (set.SetStateFromMemory (png.getData(), (int) png.getSize(), 0));
    EXPECT_EQ (core.glManager.GetNumPendingTextures(), 1) << "the picture is registered";

    auto canvas = makeCanvas (20, 20);
    {
        juce::Graphics g (canvas);
        set.Draw (g, 0);
    }

    // A reference to the live slot, not a copy, so the checks further down see the bitmap change.
    auto& slot = set.GetSlot (0, true);
    ASSERT_NE (slot.scaledImage, nullptr);
    EXPECT_EQ (slot.scaledImage->getBounds(), juce::Rectangle<int> (0, 0, 40, 40)) << "physical pixels: 20 x 2";
    EXPECT_TRUE (coloursMatch (slot.scaledImage->getPixelAt (39, 39), red));
    EXPECT_EQ (core.glManager.GetNumPendingTextures(), 2) << "the bitmap is registered too";

    // Kept only to compare identity across an unchanged redraw. After the resize the width is
    // checked instead, because a new bitmap could be given the old one's address.
    auto* bitmap = slot.scaledImage.get();
    {
        juce::Graphics g (canvas);
        set.Draw (g, 0);
    }
    EXPECT_EQ (slot.scaledImage.get(), bitmap) << "an unchanged owner draws the bitmap again";

    // The canvas stays 20 x 20 and cuts off the larger drawing; only the slot's bitmap matters
    // from here on.
    widget.setSize (30, 30);
    {
        juce::Graphics g (canvas);
        set.Draw (g, 0);
    }
    ASSERT_NE (slot.scaledImage, nullptr);
    EXPECT_EQ (slot.scaledImage->getWidth(), 60) << "a resized owner gets a new bitmap";
    EXPECT_EQ (core.glManager.GetNumPendingTextures(), 2) << "the old bitmap left the GL manager";

    set.SetCacheScaledImages (false);
    EXPECT_EQ (slot.scaledImage, nullptr);
    set.Clear();
    EXPECT_EQ (core.glManager.GetNumPendingTextures(), 0);
}

TEST_F (StateImageSetTest, RotationTurnsThePictureAboutTheAreaCentre)
{
    // Left half red, right half transparent: turned half a circle, the red goes right.
    juce::Image half (juce::Image::ARGB, 20, 20, true);
    half.clear ({ 0, 0, 10, 20 }, red);
    juce::MemoryBlock bytes;
    {
        // The stream may reserve more than it writes and trims the block when it is destroyed, so
        // the size of bytes is right only after this scope.
        juce::MemoryOutputStream stream (bytes, false);
        juce::PNGImageFormat().writeImageToStream (half, stream);
    }

    StateImageSet set;
    set.SetStateFromMemory (bytes.getData(), (int) bytes.getSize(), 0);
    const juce::Rectangle<int> area (0, 0, 20, 20);
    auto canvas = makeCanvas (20, 20);
    {
        juce::Graphics g (canvas);
        // Half a turn about (10, 10) sends x to 20 - x. The middle of pixel 15, at 15.5, shows
        // what was at 4.5, which is red; pixel 4 shows what was at 15.5, which is transparent.
        set.Draw (g, 0, true, juce::MathConstants<float>::pi, &area);
    }
    EXPECT_EQ (canvas.getPixelAt (15, 10), red);
    EXPECT_EQ (canvas.getPixelAt (4, 10).getAlpha(), 0);
}
