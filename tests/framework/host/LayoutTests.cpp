#include "framework/component/ZTComponentContainer.h"
#include "framework/host/ZTLayout.h"
#include "ServicesInstance.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace olvane::test
{
namespace
{
/** Three widgets and two layouts: "Small" (300 x 200) holds the first, "Large" (900 x 600) the
    other two. The GUI manager and the container are 800 x 500, the editor 820 x 560. */
struct LayoutTest : ::testing::Test
{
    LayoutTest()
    {
        instance.editor = std::make_unique<juce::Component>();
        instance.editor->setBounds (0, 0, 820, 560);

        host.LayoutCreate ("Small", 300, 200);
        host.LayoutCreate ("Large", 900, 600);
        EXPECT_TRUE (host.LayoutAddComponent ("Small", a.GetId(), 5, 6));
        EXPECT_TRUE (host.LayoutAddComponent ("large", b.GetId(), 50, 60));
        EXPECT_TRUE (host.LayoutAddComponent ("Large", c.GetId(), 70, 80));
    }

    /** Which widgets show, as letters. */
    juce::String shown() const
    {
        return juce::String (a.isVisible() ? "a" : "") + (b.isVisible() ? "b" : "") + (c.isVisible() ? "c" : "");
    }

    /** Selects through slot 300 and lets the posted message arrive. */
    void select (const char* name)
    {
        host.LayoutSelect (name);
        EventRecorder::pump (60);
    }

    ServicesInstance instance;
    ModuleHost& host = instance.host;
    ServicesInstance::Widget& a = instance.addWidget ({ 0, 0, 10, 10 });
    ServicesInstance::Widget& b = instance.addWidget ({ 0, 0, 10, 10 });
    ServicesInstance::Widget& c = instance.addWidget ({ 0, 0, 10, 10 });
};
} // namespace

TEST_F (LayoutTest, SelectingShowsExactlyTheLayoutsWidgetsAndResizesEverythingByTheDifference)
{
    host.LayoutSelect ("Small");
    EXPECT_EQ (shown(), "abc");   // posted: the module sees the change after the slot returns

    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return shown() == "a"; }));
    EXPECT_EQ (a.getPosition(), juce::Point<int> (5, 6));
    EXPECT_EQ (instance.container.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (instance.core.GetGuiManager()->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (instance.editor->getBounds(), juce::Rectangle<int> (0, 0, 320, 260));
    EXPECT_EQ (instance.contentBounds, juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (instance.initialSizes, juce::StringArray { "300x200 relayout" });

    select ("Large");
    EXPECT_EQ (shown(), "bc");
    EXPECT_EQ (c.getPosition(), juce::Point<int> (70, 80));
    EXPECT_EQ (instance.editor->getBounds(), juce::Rectangle<int> (0, 0, 920, 660));
}

TEST_F (LayoutTest, TheSelectedNameComparesByteForByte)
{
    select ("Small");
    host.LayoutAddComponent ("Small", b.GetId(), 1, 1);

    // The same name again does nothing, though the layout changed.
    select ("Small");
    EXPECT_EQ (shown(), "a");

    // Other letter case selects the same layout again.
    select ("small");
    EXPECT_EQ (shown(), "ab");
    EXPECT_EQ (host.GetCurrentLayoutName(), "small");

    // An unknown name is stored all the same; nothing is applied.
    select ("Nowhere");
    EXPECT_EQ (shown(), "ab");
    EXPECT_EQ (host.GetCurrentLayoutName(), "Nowhere");

    const std::string longest (1023, 'x'), tooLong (1024, 'x');
    select (tooLong.c_str());
    EXPECT_EQ (host.GetCurrentLayoutName(), "Nowhere");
    select (longest.c_str());
    EXPECT_EQ (host.GetCurrentLayoutName(), juce::String (longest));

    select (nullptr);
    select ("");
    EXPECT_EQ (host.GetCurrentLayoutName(), juce::String (longest));
}

TEST_F (LayoutTest, AddingComponentsAnswersForTheLayoutNotTheWidget)
{
    EXPECT_FALSE (host.LayoutAddComponent ("Unknown", a.GetId(), 0, 0));
    EXPECT_TRUE (host.LayoutAddComponent ("Small", a.GetId() + 1000, 0, 0));
    EXPECT_EQ (instance.FindLayout ("Small")->GetNumEntries(), 1);

    // A widget added twice keeps its first position.
    EXPECT_TRUE (host.LayoutAddComponent ("Small", a.GetId(), 99, 99));
    select ("Small");
    EXPECT_EQ (a.getPosition(), juce::Point<int> (5, 6));

    host.LayoutRemove ("SMALL");
    EXPECT_FALSE (host.LayoutAddComponent ("Small", a.GetId(), 0, 0));
    EXPECT_EQ (host.GetCurrentLayoutName(), "Small");

    // A second layout of one name is held; look-ups find the first.
    host.LayoutCreate ("Large", 10, 10);
    EXPECT_EQ (instance.layouts.size(), 2u);
    EXPECT_EQ (instance.FindLayout ("Large")->GetWidth(), 900);
}

TEST_F (LayoutTest, WidgetsInsideComponentContainersAreLeftToTheirGroups)
{
    ZTControlDescriptor descriptor;
    const int pages = host.ComponentContainerCreate (&descriptor);
    auto& inside = instance.addWidget ({ 0, 0, 10, 10 });
    host.ComponentContainerAddChild (pages, inside.GetId());

    EXPECT_TRUE (host.LayoutAddComponent ("Small", inside.GetId(), 0, 0));
    EXPECT_EQ (instance.FindLayout ("Small")->GetNumEntries(), 1);

    // Moved into a container after it was added: dropped at the next apply, visibility kept.
    host.LayoutAddComponent ("Large", a.GetId(), 1, 2);
    host.ComponentContainerAddChild (pages, a.GetId());
    a.setVisible (false);
    select ("Large");
    EXPECT_EQ (instance.FindLayout ("Large")->GetNumEntries(), 2);
    EXPECT_FALSE (a.isVisible());
    EXPECT_TRUE (inside.isVisible());

    // The component container itself lies outside any: no layout holds it, so it is hidden.
    EXPECT_FALSE (dynamic_cast<ZTComponentContainer*> (instance.FindComponent (pages))->isVisible());
}

TEST_F (LayoutTest, AWidgetThatGoesLeavesEveryLayout)
{
    ZTControlDescriptor descriptor;
    const int made = host.ComponentContainerCreate (&descriptor);
    host.LayoutAddComponent ("Small", made, 0, 0);
    EXPECT_EQ (instance.FindLayout ("Small")->GetNumEntries(), 2);

    host.ComponentDelete (made);
    EXPECT_EQ (instance.FindLayout ("Small")->GetNumEntries(), 1);
    select ("Small");
    EXPECT_EQ (shown(), "a");
}

TEST_F (LayoutTest, AModuleFileOfThatSuffixAppliesTheLayoutASecondTime)
{
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    };

    Listener plain, suffixed;
    instance.FindLayout ("Small")->addActionListener (&plain);
    select ("Small");
    EXPECT_EQ (plain.messages, juce::StringArray { "UpdateControls" });

    host.SetModuleFile ("/plugins/Product.AAXPlugin");
    instance.FindLayout ("Large")->addActionListener (&suffixed);
    select ("Large");
    EventRecorder::pump (60);
    EXPECT_EQ (suffixed.messages, (juce::StringArray { "UpdateControls", "UpdateControlsForAAXPlugin" }));
    EXPECT_EQ (shown(), "bc");

    instance.FindLayout ("Small")->removeActionListener (&plain);
    instance.FindLayout ("Large")->removeActionListener (&suffixed);
}

} // namespace olvane::test
