/*
 * Checks a widget container whose children belong to named groups and are shown or hidden by
 * group. The fixture creates the container through the host and moves two widgets into it; the
 * tests then call the host with widget ids and read the outcome from the container and the
 * children's visible flags. Group calls on the message thread take effect at once, while a show
 * request from another thread waits for the message loop, so that test pumps the loop before it
 * looks.
 */
#include "framework/component/ZTComponentContainer.h"
#include "ServicesInstance.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <thread>

namespace olvane::test
{
namespace
{
/** A component container made through slot 270, with two plain widgets as its children. */
struct ContainerTest : ::testing::Test
{
    ContainerTest()
    {
        // Filled in before the create call, which takes the container's name from it.
        std::strcpy (descriptor.name, "pages");
        id = host.ComponentContainerCreate (&descriptor);
        container = dynamic_cast<ZTComponentContainer*> (instance.FindComponent (id));
        container->setBounds (0, 0, 400, 300);

        // Both widgets start as children of the module's container, so each add moves one from
        // there.
        for (auto* w : { &first, &second })
            EXPECT_TRUE (host.ComponentContainerAddChild (id, w->GetId()));
    }

    // Packs the two visible flags into one number: 1 is the first widget alone, 2 the second
    // alone, 3 both and 0 neither. isVisible reads a component's own flag, so hiding the container
    // itself does not change the result.
    int visibility() const { return (first.isVisible() ? 1 : 0) + (second.isVisible() ? 2 : 0); }

    // Declared first because host, first and second are all initialised from it.
    ServicesInstance instance;
    ModuleHost& host = instance.host;
    ZTControlDescriptor descriptor;
    int id = 0;
    ZTComponentContainer* container = nullptr;
    ServicesInstance::Widget& first = instance.addWidget ({ 0, 0, 10, 10 });
    ServicesInstance::Widget& second = instance.addWidget ({ 20, 0, 10, 10 });
};

struct VisibilityCounter : juce::ComponentListener
{
    // JUCE calls this when the visible flag really changes, so showing a widget that is already
    // visible adds nothing.
    void componentVisibilityChanged (juce::Component&) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST_F (ContainerTest, TheCreatedContainerIsATransparentChildOfTheModuleContainer)
{
    ASSERT_NE (container, nullptr);
    EXPECT_GT (id, 0);
    EXPECT_EQ (container->GetName(), "pages");
    EXPECT_EQ (container->getParentComponent(), &instance.container);
    EXPECT_TRUE (container->isVisible());
    EXPECT_FALSE (container->isOpaque());

    // Both flags start as the opposite of what is expected, so the checks pass only if the call
    // writes them.
    bool self = true, children = false;
    container->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    // Slot 276 is slot 275; the owners moved into the container.
    EXPECT_TRUE (host.ComponentContainerAddChild2 (id, first.GetId()));
    // Still two: first was a child already, and adding it again made no second entry.
    EXPECT_EQ (container->GetChildren().size(), 2);
    EXPECT_EQ (first.getParentComponent(), container);
    EXPECT_TRUE (ZTComponentContainer::IsInsideComponentContainer (first));
    EXPECT_FALSE (ZTComponentContainer::IsInsideComponentContainer (*container));
}

TEST_F (ContainerTest, TheFirstGroupHidesEveryChildOnlyWhenTheContainerIsVisible)
{
    container->setVisible (false);
    host.ComponentContainerAddGroup (id, "A");
    EXPECT_EQ (visibility(), 3);

    // Without this removal the next AddGroup would not be adding a first group. The lower-case
    // name shows that removal ignores case as well.
    host.ComponentContainerRemoveGroup (id, "a");
    container->setVisible (true);
    host.ComponentContainerAddGroup (id, "A");
    EXPECT_EQ (visibility(), 0);

    host.ComponentContainerAddToGroup (id, second.GetId(), "a");
    host.ComponentContainerShowGroup (id, "A");
    EXPECT_EQ (visibility(), 2);
    // An unknown name keeps the present view; it neither hides nor shows a child.
    host.ComponentContainerShowGroup (id, "unknown");
    EXPECT_EQ (visibility(), 2);
    host.ComponentContainerShowAll (id);
    EXPECT_EQ (visibility(), 3);
}

TEST_F (ContainerTest, GroupNamesIgnoreCaseButAddGroupMakesDuplicates)
{
    host.ComponentContainerAddGroup (id, "Page");
    host.ComponentContainerAddGroup (id, "page");
    host.ComponentContainerAddGroup (id, "other");
    EXPECT_EQ (container->GetGroupCount(), 3);
    EXPECT_EQ (container->GetGroupName (1), "page");
    EXPECT_EQ (container->GetGroupName (-1), "");
    EXPECT_EQ (container->GetGroupName (3), "");

    host.ComponentContainerAddToGroup (id, first.GetId(), "PAGE");
    host.ComponentContainerAddToGroup (id, first.GetId(), "other");
    EXPECT_TRUE (container->IsInGroup (&first, "page"));
    EXPECT_TRUE (container->IsInGroup (&first, "other"));

    // A child of two groups is shown by either.
    host.ComponentContainerShowGroup (id, "pAgE");
    EXPECT_EQ (visibility(), 1);
    host.ComponentContainerShowGroup (id, "other");
    EXPECT_EQ (visibility(), 1);

    // One call is enough, although both "Page" and "page" match the name.
    host.ComponentContainerRemoveFromGroup (id, first.GetId(), "page");
    EXPECT_FALSE (container->IsInGroup (&first, "Page"));

    // Both duplicates go in one call, which takes the count from three to one.
    host.ComponentContainerRemoveGroup (id, "PAGE");
    EXPECT_EQ (container->GetGroupCount(), 1);
    EXPECT_EQ (container->GetGroupName (0), "other");
}

TEST_F (ContainerTest, AddToGroupMakesAChildEvenOfAnUnknownGroupButNotWithoutAName)
{
    auto& third = instance.addWidget ({ 40, 0, 10, 10 });
    auto& fourth = instance.addWidget ({ 60, 0, 10, 10 });

    // An unknown group still makes the widget a child, whereas an empty name stops the call before
    // the widget is moved.
    host.ComponentContainerAddToGroup (id, third.GetId(), "nowhere");
    host.ComponentContainerAddToGroup (id, fourth.GetId(), "");
    EXPECT_TRUE (container->GetChildren().contains (&third));
    EXPECT_FALSE (container->GetChildren().contains (&fourth));
    EXPECT_EQ (fourth.getParentComponent(), &instance.container);
}

TEST_F (ContainerTest, ShowGroupFromAnotherThreadShowsOnlyTheLastNameOnce)
{
    host.ComponentContainerAddGroup (id, "one");
    host.ComponentContainerAddGroup (id, "two");
    host.ComponentContainerAddToGroup (id, first.GetId(), "one");
    host.ComponentContainerAddToGroup (id, second.GetId(), "two");
    // Adding a group hid both children, and putting a child into a group does not show it again.
    EXPECT_EQ (visibility(), 0);

    VisibilityCounter firstChanges, secondChanges;
    first.addComponentListener (&firstChanges);
    second.addComponentListener (&secondChanges);

    // The thread is joined before the message loop runs, so both requests are waiting by the time
    // either could be carried out.
    std::thread ([this]
    {
        host.ComponentContainerShowGroup (id, "one");
        host.ComponentContainerShowGroup (id, "two");
    }).join();

    EXPECT_EQ (visibility(), 0);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return second.isVisible(); }));
    // Keeps the loop running a little longer, so that a late second change would still be counted
    // below.
    EventRecorder::pump (50);

    EXPECT_EQ (visibility(), 2);
    // No change at all means the request for "one" was dropped in favour of "two", not shown
    // briefly and hidden again.
    EXPECT_EQ (firstChanges.changes, 0);
    EXPECT_EQ (secondChanges.changes, 1);

    // The listeners are locals and the widgets outlive them, so they must be taken off before the
    // test returns.
    first.removeComponentListener (&firstChanges);
    second.removeComponentListener (&secondChanges);
}

TEST_F (ContainerTest, ARemovedOrDeletedChildLeavesEveryGroup)
{
    host.ComponentContainerAddGroup (id, "one");
    host.ComponentContainerAddGroup (id, "two");

    for (const auto* group : { "one", "two" })
        for (auto* w : { &first, &second })
            host.ComponentContainerAddToGroup (id, w->GetId(), group);

    // Slot 28 reaches the container's own RemoveChild.
    EXPECT_TRUE (host.ComponentRemoveChild (id, first.GetId()));
    EXPECT_FALSE (container->IsInGroup (&first, "one"));
    EXPECT_FALSE (container->IsInGroup (&first, "two"));
    EXPECT_EQ (first.getParentComponent(), nullptr);

    // A widget the module deletes is forgotten before it goes: nothing later touches it.
    auto* made = new ServicesInstance::Widget (&instance.core);
    instance.RegisterComponent (made);
    host.ComponentContainerAddToGroup (id, made->GetId(), "two");
    // Kept aside because the pointer must not be read once the widget is deleted.
    const int madeId = made->GetId();
    host.ComponentDelete (madeId);

    EXPECT_EQ (instance.FindComponent (madeId), nullptr);
    EXPECT_EQ (container->GetChildren(), juce::Array<ZTComponent*> { &second });
    host.ComponentContainerShowGroup (id, "two");
    host.ComponentContainerShowAll (id);
    EXPECT_TRUE (second.isVisible());
}

TEST_F (ContainerTest, TheSlotsDoNothingForAnotherKindOfWidget)
{
    auto& plain = instance.addWidget ({ 100, 100, 10, 10 });
    const int other = plain.GetId();
    // Hidden first, so that a show call that took effect would be noticed at the end.
    second.setVisible (false);

    host.ComponentContainerAddGroup (other, "x");
    host.ComponentContainerRemoveGroup (other, "x");
    host.ComponentContainerShowGroup (other, "x");
    host.ComponentContainerAddToGroup (other, second.GetId(), "x");
    host.ComponentContainerRemoveFromGroup (other, second.GetId(), "x");
    EXPECT_FALSE (host.ComponentContainerAddChild (other, second.GetId()));
    EXPECT_FALSE (host.ComponentContainerAddChild2 (other, second.GetId()));
    host.ComponentContainerShowAll (other);

    EXPECT_EQ (plain.getNumChildComponents(), 0);
    EXPECT_FALSE (second.isVisible());
    EXPECT_EQ (host.ComponentContainerCreate (nullptr), 0);
    EXPECT_FALSE (host.ComponentContainerAddChild (id, 0));
}

} // namespace olvane::test
