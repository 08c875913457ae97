// The cable manager: colours, settings, signal timers, undo records and the saved patch.
#include "PatchFixture.h"

#include "services/ZTPrefs.h"
#include "support/ComponentImage.h"

namespace olvane::test
{
// The expected rows fit two straight lines in the clamped intensity i. Speed is 60 + 184 * i, so
// 0.5 gives 152. The interval is 90 + 2000 * (1 - 0.8 * i) cut to a whole number, so 0.5 gives 90
// + 1200 = 1290, and 1.0 gives 489 rather than 490 because of the rounding noted in its row. The
// signal animation is on at 0.01 but off at 0.005.
TEST_F (PatchTest, TheIntensitySetsTheDotTimersAndSpeed)
{
    struct Case { double intensity; bool on; int interval; float speed; };
    const Case cases[] = {
        { 0.5, true, 1290, 152.0f },
        { 1.0, true, 489, 244.0f },     // 1 - 0.8 is just below 0.2
        { 0.01, true, 2074, 61.84f },
        { 0.005, false, 0, 0.0f },
        { 3.0, true, 489, 244.0f },     // clamped to 1
    };

    for (const auto& c : cases)
    {
        ZTCore core;
        CableMgr mgr (core);
        // The settings can outlive one manager, so each case first goes to zero. Otherwise the
        // timers and values checked below could be left over from the row before.
        mgr.SetSignalAnimationIntensity (0.0, false);
        mgr.SetSignalAnimationIntensity (c.intensity, true);
        const auto& s = mgr.GetCableSettings();

        EXPECT_EQ (s.signalAnimationOn, c.on) << c.intensity;
        EXPECT_EQ (mgr.IsTimerRunningFor (CableMgr::dotSpawnTimer), c.on) << c.intensity;
        EXPECT_EQ (mgr.IsTimerRunningFor (CableMgr::dotMoveTimer), c.on) << c.intensity;
        // The clamped intensity is stored even when it is too low to animate: 0.005 reads back as
        // 0.005 with both timers stopped, and 3.0 reads back as 1.0.
        EXPECT_DOUBLE_EQ (s.antensity, juce::jlimit (0.0, 1.0, c.intensity));

        if (c.on)
        {
            EXPECT_EQ (s.animationInterval, c.interval) << c.intensity;
            EXPECT_NEAR (s.animationSpeed, c.speed, 1e-3) << c.intensity;
            EXPECT_EQ (mgr.GetTimerIntervalFor (CableMgr::dotSpawnTimer), c.interval) << c.intensity;
            // Intensity changes how often dots appear and how fast they travel, but the move timer
            // keeps its 150 ms period in each row.
            EXPECT_EQ (mgr.GetTimerIntervalFor (CableMgr::dotMoveTimer), 150) << c.intensity;
        }
    }
}

TEST_F (PatchTest, ARunningSpawnTimerTakesANewIntervalAtItsNextTick)
{
    ZTCore core;
    CableMgr mgr (core);
    // A new manager already runs its spawn timer at the interval for intensity 0.5, which gives
    // the test a running timer to change.
    ASSERT_EQ (mgr.GetTimerIntervalFor (CableMgr::dotSpawnTimer), 1290);

    // With false as the second argument the new intensity is stored but the running timer keeps
    // its old period. The callback is then called by hand, so the switch to 489 ms needs no
    // message loop or waiting.
    mgr.SetSignalAnimationIntensity (1.0, false);
    EXPECT_EQ (mgr.GetTimerIntervalFor (CableMgr::dotSpawnTimer), 1290);
    mgr.timerCallback (CableMgr::dotSpawnTimer);
    EXPECT_EQ (mgr.GetTimerIntervalFor (CableMgr::dotSpawnTimer), 489);

    // Bends swing every 50 ms while preferences users have no OpenGL, else every 20 ms.
    EXPECT_EQ (mgr.GetTimerIntervalFor (CableMgr::bendTimer), 50);
    ZTPrefs::Release();
    // `alone` has to be built after the user count reaches zero, because the test reads the 20 ms
    // period from a manager created in that state. The first manager was built while there was
    // still a user and shows 50 ms.
    ASSERT_EQ (ZTPrefs::GetUserCount(), 0);
    CableMgr alone (core);
    EXPECT_EQ (alone.GetTimerIntervalFor (CableMgr::bendTimer), 20);
}

// The injected random source makes the colour predictable. The numbers must be listed in the order
// the manager draws them, brightness, saturation, then hue; in another order the 0.3 meant as
// brightness would turn up as a hue or saturation and the checks would fail.
TEST_F (PatchTest, RandomColoursAreBrightEnough)
{
    struct Case { float brightness, saturation, hue; float expectedBrightness; };
    const Case cases[] = {
        { 0.3f, 1.0f, 2.0f / 3.0f, 0.7f },   // dark blue: raised, and still below 0.7 perceived
        { 1.0f, 1.0f, 1.0f / 6.0f, 1.0f },   // bright yellow stays
    };

    for (const auto& c : cases)
    {
        std::vector<float> draws { c.brightness, c.saturation, c.hue };
        // `draws` and `next` are captured by reference, so they are declared before the manager
        // that keeps the callback. The modulo starts the list again if more than three numbers are
        // drawn.
        size_t next = 0;
        ZTCore core;
        CableMgr mgr (core, [&] { return draws[next++ % draws.size()]; });

        const auto colour = mgr.GetNewCableColour();
        // The tolerance covers the rounding of colour channels to eight bits: 0.7 * 255 is 178.5,
        // which no channel can hold exactly.
        EXPECT_NEAR (colour.getBrightness(), c.expectedBrightness, 0.01f);
        EXPECT_NEAR (colour.getHue(), c.hue, 0.01f);
        EXPECT_EQ (colour.getAlpha(), 255);
    }

    ZTCore core;
    CableMgr mgr (core, [] { return 0.0f; });
    // Passing false turns random colours off, so the fixed colour must come back unchanged, with
    // no brightening even though it is dark.
    mgr.SetGlobalCableColour (false, juce::Colour (0xFF123456));
    EXPECT_EQ (mgr.GetNewCableColour(), juce::Colour (0xFF123456));
}

// Both managers work on the one settings object held by the preferences. A change made through the
// first is therefore visible through the second and in the interface options, without any copying
// or notification step in between.
TEST_F (PatchTest, TwoManagersShareThePreferencesSettings)
{
    ZTCore core;
    CableMgr first (core), second (core);
    first.SetCableThickness (0.25);
    EXPECT_DOUBLE_EQ (second.GetCableSettings().cableThickness, 0.25);
    EXPECT_DOUBLE_EQ (ZTPrefs::GetInterfaceOptions()->cables.cableThickness, 0.25);

    // The setter clamps before it stores, so the other manager reads 1.0 and does not see 5.0 at
    // all.
    first.SetCableThickness (5.0);
    EXPECT_DOUBLE_EQ (second.GetCableSettings().cableThickness, 1.0);
}

// Infinity is not treated as a very large number here. An intensity of 3.0 is clamped to 1.0, but
// positive infinity falls back to the default just as NaN and negative infinity do.
TEST_F (PatchTest, NonFiniteSettingsReadAsTheDefaultsAndTheCablesStillDraw)
{
    auto& patch = loadJacks();
    auto& mgr = patch.mgr();
    auto* cable = patch.connect (patch.jack (1, 0), patch.jack (0, 0));
    ASSERT_NE (cable, nullptr);
    const CableSettings defaults;

    for (const double value : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (value);

        // Each setter rebuilds or repaints the cables, which cast sizes and intervals to integers.
        mgr.SetCableThickness (0.5);
        mgr.SetCableThickness (value);
        EXPECT_DOUBLE_EQ (mgr.GetCableSettings().cableThickness, defaults.cableThickness);
        EXPECT_GE (cable->GetThickness(), 1.0f);

        // A valid value goes in before the bad one so that a setter that merely ignored bad input
        // would be caught: the interval would stay at 489 instead of returning to 1290.
        mgr.SetSignalAnimationIntensity (1.0, true);
        mgr.SetSignalAnimationIntensity (value, true);
        EXPECT_DOUBLE_EQ (mgr.GetCableSettings().antensity, defaults.antensity);
        EXPECT_EQ (mgr.GetCableSettings().animationInterval, 1290);

        mgr.SetTransparency (0.4f);
        mgr.SetTransparency ((float) value);
        EXPECT_FLOAT_EQ (mgr.GetTransparency(), CableLayer::defaultTransparency);

        // These two calls have no expectation of their own. They push the stored sizes through
        // repainting and drawing, where a leftover NaN would reach the integer casts.
        cable->RepaintArea();
        paintToImage (patch.container());
    }
}

TEST_F (PatchTest, AConnectionUndoneAndRedoneKeepsItsColour)
{
    auto& patch = loadJacks();
    auto* out = patch.jack (1, 0);
    auto* in = patch.jack (0, 0);
    // The colour is copied out as a value because the undo below removes the cable, after which a
    // pointer to it must not be used.
    const auto colour = patch.connect (out, in)->GetColour();

    ASSERT_TRUE (patch.undo().undo());
    EXPECT_FALSE (out->HasCable());
    EXPECT_EQ (patch.mgr().GetCables().size(), 0);

    ASSERT_TRUE (patch.undo().redo());
    ASSERT_NE (out->GetCable(), nullptr);
    // Both jacks must refer to the same cable again. A redo that restored only one end would leave
    // the other jack looking free.
    EXPECT_EQ (out->GetCable(), in->GetCable());
    EXPECT_EQ (out->GetCable()->GetColour(), colour);
}

TEST_F (PatchTest, ARecolourAppliesAtOnceAndUndoes)
{
    auto& patch = loadJacks();
    auto* cable = patch.mgr().ConnectJacks (patch.jack (1, 0)->GetId(), patch.jack (0, 0)->GetId(), false,
                                            juce::Colours::red);

    // The new transaction keeps the recolouring apart from anything recorded earlier, so one undo
    // reverts just this step. The undo manager takes ownership of the action and performs it at
    // once, which is why the cable is blue on the next line.
    patch.undo().beginNewTransaction ("Set Cable Color");
    patch.undo().perform (new CableUndo (&patch.core, *cable, juce::Colours::blue));
    EXPECT_EQ (cable->GetColour(), juce::Colours::blue);

    patch.undo().undo();
    // Only blue was handed to the undo action, so the red restored here has to come from the cable
    // it was given.
    EXPECT_EQ (cable->GetColour(), juce::Colours::red);
    patch.undo().redo();
    EXPECT_EQ (cable->GetColour(), juce::Colours::blue);
}

// JUCE's undo manager clears its history when an action reports failure. The redo finds the input
// taken and fails, so both canRedo and canUndo turn false, and the one cable left is the one that
// took the input.
TEST_F (PatchTest, ARedoOntoAnOccupiedJackFailsAndClearsTheHistory)
{
    auto& patch = loadJacks (2);
    auto* out = patch.jack (1, 0);
    auto* in = patch.jack (0, 0);
    patch.connect (out, in);
    patch.undo().undo();

    // Something else took the input meanwhile, outside the history.
    patch.mgr().ConnectJacks (patch.jack (1, 1)->GetId(), in->GetId(), false);

    patch.undo().redo();
    EXPECT_FALSE (patch.undo().canRedo());
    EXPECT_FALSE (patch.undo().canUndo());
    EXPECT_FALSE (out->HasCable());
    EXPECT_EQ (patch.mgr().GetCables().size(), 1);
}

// Six of seven members are connected. Disconnecting one would leave two free, so the group sheds a
// member and drops to six. Undo has to rebuild that jack at index 2 under its old id, since cables
// and the component registry refer to jacks by id.
TEST_F (PatchTest, UndoingADisconnectionThatShedAMemberRestoresItWithItsIdAtItsIndex)
{
    auto& patch = loadJacks (7);
    juce::Array<Cable*> cables;

    for (int i = 0; i < 6; ++i)
        cables.add (patch.mgr().ConnectJacks (patch.jack (1, i)->GetId(), patch.jack (0, i)->GetId(), false));

    auto* shed = patch.jack (1, 2);
    // The ids are saved as numbers because the disconnection destroys the shed jack. From then on
    // `shed` must not be dereferenced.
    const int shedId = shed->GetId();
    const int partnerId = patch.jack (0, 2)->GetId();
    patch.disconnect (cables[2]);
    ASSERT_EQ (patch.group (1).GetNumJacks(), 6);

    ASSERT_TRUE (patch.undo().undo());

    auto& out = patch.group (1);
    ASSERT_EQ (out.GetNumJacks(), 7);
    auto* restored = out.GetJackAt (2);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->GetId(), shedId);
    // Finding the jack in its group is not enough: the container's registry must also resolve the
    // old id to the new object.
    EXPECT_EQ (patch.container().FindComponent (shedId).get(), restored);
    ASSERT_TRUE (restored->HasCable());
    // The far end must carry its old id too, or the restored cable would name a jack that no
    // longer matches.
    EXPECT_EQ (restored->GetCable()->GetJack2Id(), partnerId);

    // And the disconnection again.
    ASSERT_TRUE (patch.undo().redo());
    EXPECT_EQ (patch.group (1).GetNumJacks(), 6);
    EXPECT_EQ (patch.container().FindComponent (shedId).get(), nullptr);
}

// A group keeps a free member available, so using the seventh jack adds an eighth. Undo must
// remove the added member as well as the cable, and redo must bring both back, in the groups at
// both ends.
TEST_F (PatchTest, UndoingAConnectionThatGrewAGroupBeyondSixRestoresItAsItWas)
{
    auto& patch = loadJacks (7);

    for (int i = 0; i < 6; ++i)
        patch.mgr().ConnectJacks (patch.jack (1, i)->GetId(), patch.jack (0, i)->GetId(), false);

    // The six connections used existing members and left one free, so nothing has grown yet.
    ASSERT_EQ (patch.group (1).GetNumJacks(), 7);
    patch.connect (patch.jack (1, 6), patch.jack (0, 6));
    ASSERT_EQ (patch.group (1).GetNumJacks(), 8);

    // The text is members over connected members, so "7/6" means seven jacks of which six hold a
    // cable. Comparing both counts at once shows in a failure message which one went wrong.
    const auto shape = [&patch] (int kind)
    {
        return juce::String (patch.group (kind).GetNumJacks()) + "/" + juce::String (patch.group (kind).CountConnectedJacks());
    };

    ASSERT_TRUE (patch.undo().undo());

    for (int kind : { 0, 1 })
        EXPECT_EQ (shape (kind), "7/6") << "group " << kind;

    ASSERT_TRUE (patch.undo().redo());

    for (int kind : { 0, 1 })
        EXPECT_EQ (shape (kind), "8/7") << "group " << kind;
}

TEST_F (PatchTest, AGroupWhoseFirstMemberCameBeforeItIsFoundByUndo)
{
    // The script has to be set before loading, because it changes the order in which the module
    // creates its components.
    module.setScript ("jackFirst", "on");
    auto& patch = loadJacks();

    // The member is first in the registry under the group's name.
    ASSERT_LT (patch.jack (1, 0)->GetId(), patch.group (1).GetId());

    patch.connect (patch.jack (1, 0), patch.jack (0, 0));
    ASSERT_EQ (patch.group (1).GetNumJacks(), 2);

    ASSERT_TRUE (patch.undo().undo());
    // A failed undo would have cleared the history, so a redo being available shows that the undo
    // found the group and succeeded.
    EXPECT_TRUE (patch.undo().canRedo());
    EXPECT_EQ (patch.group (1).GetNumJacks(), 1);
    EXPECT_EQ (patch.group (0).GetNumJacks(), 1);
    EXPECT_TRUE (patch.mgr().GetCables().isEmpty());

    ASSERT_TRUE (patch.undo().redo());
    EXPECT_EQ (patch.mgr().GetCables().size(), 1);
    EXPECT_EQ (patch.group (1).GetNumJacks(), 2);
}

TEST_F (PatchTest, ACableOnAHighMemberIsLoadedAsItWasSaved)
{
    auto& saving = loadJacks (ZTMultiJack::maxJacks + 2);
    // With maxJacks + 2 members the indices run from 0 to maxJacks + 1, so this is the last one,
    // already past the limit for growth.
    const int high = ZTMultiJack::maxJacks + 1;
    saving.mgr().ConnectJacks (saving.jack (1, high)->GetId(), saving.jack (0, high)->GetId(), false);

    juce::ValueTree saved ("cables");
    saving.mgr().SaveCables (saved);

    // A new instance of the same module reads it back.
    PatchInstance patch;
    // The second instance must be loaded before its cables, since a saved cable names its ends by
    // group and member index and those groups have to exist.
    ASSERT_TRUE (patch.load());
    patch.mgr().LoadCables (saved);

    ASSERT_EQ (patch.mgr().GetCables().size(), 1);
    EXPECT_EQ (patch.mgr().GetCables()[0]->GetJack1(), patch.jack (1, high));

    // A patch grows a group no further than the group grows at run time.
    juce::ValueTree beyond ("cables");
    juce::ValueTree far ("cable_0");
    far.setProperty ("mj1name", "mj3", nullptr);
    // This asks for one member past the highest index used above. The kinds of mj3 and mj2 do
    // match, so the refusal comes from the index alone.
    far.setProperty ("j1mjindex", ZTMultiJack::maxJacks + 2, nullptr);
    far.setProperty ("mj2name", "mj2", nullptr);
    far.setProperty ("j2mjindex", 0, nullptr);
    beyond.appendChild (far, nullptr);
    patch.mgr().LoadCables (beyond);
    EXPECT_EQ (countLines ("AddJack group=mj3"), 0);
    // The cable from the first load is still there, so a refused entry leaves existing cables
    // untouched.
    EXPECT_EQ (patch.mgr().GetCables().size(), 1);
}

TEST_F (PatchTest, UnloadingTheModuleReleasesItsCablesFirst)
{
    auto& patch = loadJacks();
    patch.connect (patch.jack (0, 0), patch.jack (1, 0));
    ASSERT_EQ (countLines ("CreateCableControl"), 1);

    patch.loader.Unload();

    EXPECT_TRUE (patch.mgr().GetCables().isEmpty());
    const auto calls = module.lines();
    const int released = calls.indexOf ("slot=13 ReleaseCableControl control=cable1", false);
    // The search matches a whole line and yields -1 when there is none. With this assertion
    // passed, a missing destructor line also fails the comparison below, because -1 cannot be
    // greater than a valid index.
    ASSERT_GE (released, 0) << calls.joinIntoString ("\n");
    EXPECT_LT (released, calls.indexOf ("slot=0 ~TestModule"));

    // The dot timer finds nothing left of the module to ask.
    patch.mgr().timerCallback (CableMgr::dotSpawnTimer);
    patch.mgr().timerCallback (CableMgr::dotMoveTimer);
}

TEST_F (PatchTest, AStateThatHidesTheCablesTakesThemOffThePicture)
{
    auto& patch = loadJacks();
    auto& mgr = patch.mgr();
    mgr.SetTransparency (1.0f);
    auto* cable = mgr.ConnectJacks (patch.jack (1, 0)->GetId(), patch.jack (0, 0)->GetId(), false, juce::Colours::red);
    ASSERT_NE (cable, nullptr);

    // The ticks let the bend come to rest before the probe point is taken. The path must not move
    // between the two pictures, or the second check could pass just because the cable had shifted.
    for (int tick = 0; tick < 60; ++tick)
        cable->AnimateTowardTarget (false);

    const auto middle = cable->GetMainPath().getPointAlongPath (cable->GetLength() * 0.5f).roundToInt();
    const auto atMiddle = [&] { return paintToImage (patch.container()).getPixelAt (middle.x, middle.y); };
    // The thresholds accept darkened or lightened red, as the cable may be drawn with shading and
    // need not show the exact colour.
    const auto shadedRed = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 120 && c.getGreen() < 40; };
    ASSERT_TRUE (shadedRed (atMiddle())) << atMiddle().toString();

    juce::ValueTree state ("state");
    mgr.SaveState (state);
    // A ValueTree is a handle to shared data, so setting the property on the returned child edits
    // `state` itself. Visibility is the one value changed before loading.
    state.getChildWithName ("cableMgr").setProperty ("ShowCables", false, nullptr);
    mgr.LoadState (state);
    EXPECT_FALSE (shadedRed (atMiddle())) << atMiddle().toString();
}

// A saved end is described by group name and member index, which a loose jack does not have, so
// its cable is left out. The others keep the number of their place in the cable list: the middle
// one of three is skipped, leaving cable_0 and cable_2.
TEST_F (PatchTest, SavedCablesSkipEndsOutsideGroups)
{
    auto& patch = loadJacks();
    ZTJack loose (&patch.core, 3);
    patch.container().addAndMakeVisible (loose);

    patch.mgr().ConnectJacks (patch.jack (1, 0)->GetId(), patch.jack (0, 0)->GetId(), false, juce::Colour (0xFF102030));
    patch.mgr().ConnectJacks (loose.GetId(), patch.jack (2, 0)->GetId(), false);
    patch.mgr().ConnectJacks (patch.jack (5, 0)->GetId(), patch.jack (4, 0)->GetId(), false);

    juce::ValueTree saved ("cables");
    patch.mgr().SaveCables (saved);

    ASSERT_EQ (saved.getNumChildren(), 2);
    EXPECT_EQ (saved.getChild (0).getType().toString(), "cable_0");
    EXPECT_EQ (saved.getChild (1).getType().toString(), "cable_2");
    EXPECT_EQ (saved.getChild (0)["mj1name"].toString(), "mj1");
    EXPECT_EQ ((int) saved.getChild (0)["j1mjindex"], 0);
    EXPECT_EQ (saved.getChild (0)["mj2name"].toString(), "mj0");
    EXPECT_EQ (saved.getChild (0)["color"].toString(), "ff102030");
}

TEST_F (PatchTest, LoadingCables)
{
    auto& patch = loadJacks();

    auto cable = [] (const char* group1, int index1, const char* group2, int index2, const char* colour)
    {
        // The type name is deliberately unlike the saved "cable_0" form; loading still works, so
        // entries are read by their properties.
        juce::ValueTree c ("anything");
        c.setProperty ("mj1name", group1, nullptr);
        c.setProperty ("j1mjindex", index1, nullptr);
        c.setProperty ("mj2name", group2, nullptr);
        c.setProperty ("j2mjindex", index2, nullptr);
        c.setProperty ("color", colour, nullptr);
        return c;
    };

    juce::ValueTree tree ("cables");
    // The order of these entries matters. This one occupies member 0 of mj1, which is what makes
    // the later "jack taken" entry fail.
    tree.appendChild (cable ("mj1", 0, "mj0", 0, "8000ff00"), nullptr);   // alpha forced opaque
    tree.appendChild (cable ("mj5", 1, "mj4", 0, "ff0000ff"), nullptr);   // index = count: grows
    tree.appendChild (cable ("mj3", 100000, "mj2", 0, ""), nullptr);      // refused
    tree.appendChild (cable ("mj3", -1, "mj2", 0, ""), nullptr);          // refused
    tree.appendChild (cable ("nowhere", 0, "mj2", 0, ""), nullptr);
    tree.appendChild (cable ("mj1", 0, "mj0", 1, ""), nullptr);           // jack taken
    tree.appendChild (cable ("mj3", 0, "mj0", 1, ""), nullptr);           // kinds differ
    patch.mgr().LoadCables (tree);

    const auto& cables = patch.mgr().GetCables();
    ASSERT_EQ (cables.size(), 2);
    EXPECT_EQ (cables[0]->GetColour(), juce::Colour (0xFF00FF00));
    EXPECT_EQ (cables[1]->GetColour(), juce::Colour (0xFF0000FF));
    EXPECT_EQ (cables[1]->GetJack1(), patch.jack (5, 1));

    // The index 100000 and the index -1 were both refused before the group was touched, so it
    // still has its single member.
    EXPECT_EQ (patch.group (3).GetNumJacks(), 1);
    EXPECT_EQ (countLines ("AddJack group=mj3"), 0);
    EXPECT_TRUE (log.contains ("Failed to connect cable (mj3) to (mj2)."));
    EXPECT_TRUE (log.contains ("Could not find multijack nowhere"));
    EXPECT_TRUE (log.contains ("Jacks already have a cable."));
    EXPECT_TRUE (log.contains ("Jacks input/outputs don't match!"));
}

TEST_F (PatchTest, ThePluginStateRoundTripsAndClampsTheTransparency)
{
    PatchInstance patch;
    auto& mgr = patch.mgr();
    mgr.SetTransparency (0.4f);
    // Half-transparent alpha survives in the global colour, whereas a loaded cable's own colour is
    // made opaque.
    mgr.SetGlobalCableColour (false, juce::Colour (0x80123456));
    mgr.SetShowCables (false);

    juce::ValueTree state ("state");
    mgr.SaveState (state);
    ASSERT_TRUE (state.getChildWithName ("cableMgr").isValid());
    EXPECT_EQ (state.getChildWithName ("cableMgr")["CableColor"].toString(), "80123456");

    PatchInstance other;
    other.mgr().LoadState (state);
    EXPECT_FLOAT_EQ (other.mgr().GetTransparency(), 0.4f);
    EXPECT_EQ (other.mgr().GetNewCableColour(), juce::Colour (0x80123456));
    EXPECT_FALSE (other.mgr().IsRandomColour());
    EXPECT_FALSE (other.mgr().IsShowingCables());

    state.getChildWithName ("cableMgr").setProperty ("TransparencyLevel", 1.5, nullptr);
    state.getChildWithName ("cableMgr").removeProperty ("CableColor", nullptr);
    // The out-of-range level is clamped to 1.0 on loading, and the missing colour falls back to a
    // built-in one instead of keeping the 80123456 loaded before.
    other.mgr().LoadState (state);
    EXPECT_FLOAT_EQ (other.mgr().GetTransparency(), 1.0f);
    EXPECT_EQ (other.mgr().GetNewCableColour(), juce::Colour (0xFFF0EB26));

    // Without the child nothing changes.
    other.mgr().LoadState (juce::ValueTree ("state"));
    EXPECT_FLOAT_EQ (other.mgr().GetTransparency(), 1.0f);
}
} // namespace olvane::test
