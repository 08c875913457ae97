/*
 * Checks which module callback a forwarded mouse event reaches, with what arguments, and which
 * states hold it back. The fixture puts a widget into a parent, gives it the recorder's descriptor
 * and turns forwarding on. Events are built by hand and passed straight to the widget's forwarding
 * methods, so no window or real mouse takes part. Results are compared as callback slot numbers in
 * call order.
 */
#include "TestWidget.h"

#include <gtest/gtest.h>

using namespace olvane::test;

namespace
{
    // The component is both target and originator, and the position and time also serve as those
    // of the mouse-down. The event therefore describes a single click without a drag, even when it
    // is passed to the drag or double-click method.
    juce::MouseEvent eventAt (juce::Component& c, juce::ModifierKeys mods, juce::Point<int> p = { 3, 4 })
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, p.toFloat(), now, 1, false);
    }

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    struct Forwarding : ::testing::Test
    {
        Forwarding()
        {
            parent.addAndMakeVisible (widget);
            widget.setBounds (10, 10, 50, 50);
            widget.SetDescriptor (&module.descriptor());
            widget.SetMouseForwarded (true);
        }

        // Clears the recorder first, so calls left from the setup or an earlier step do not count.
        // An empty result means that nothing was forwarded.
        std::vector<int> slotsAfter (const std::function<void()>& action)
        {
            module.clear();
            action();

            std::vector<int> slots;
            for (auto& c : module.calls())
                slots.push_back (c.slot);

            return slots;
        }

        // Destruction runs in reverse: the widget goes first, while its parent and the recorder
        // behind its descriptor still exist.
        CallbackRecorder module;
        juce::Component parent;
        TestWidget widget;
    };
} // namespace

TEST_F (Forwarding, EachMouseEventReachesItsCallback)
{
    using Action = std::function<void()>;
    auto& w = widget;
    // The button chooses the slot for presses and releases, while moving and dragging share slot
    // 35. A press without a button and a right double click have no slot, hence the empty lists.
    const std::pair<Action, std::vector<int>> cases[] = {
        { [&] { w.ForwardMouseDown (eventAt (w, left)); },         { 37 } },
        { [&] { w.ForwardMouseDown (eventAt (w, right)); },        { 39 } },
        { [&] { w.ForwardMouseUp (eventAt (w, left)); },           { 38 } },
        { [&] { w.ForwardMouseUp (eventAt (w, right)); },          { 40 } },
        { [&] { w.ForwardMouseDown (eventAt (w, {})); },           {} },
        { [&] { w.ForwardMouseMove (eventAt (w, {})); },           { 35 } },
        { [&] { w.ForwardMouseDrag (eventAt (w, left)); },         { 35 } },
        { [&] { w.ForwardMouseDoubleClick (eventAt (w, left)); },  { 41 } },
        { [&] { w.ForwardMouseDoubleClick (eventAt (w, right)); }, {} },
        { [&] { w.ForwardMouseModifiers (eventAt (w, juce::ModifierKeys::shiftModifier)); }, { 36 } },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (slotsAfter (cases[i].first), cases[i].second) << "case " << i;

    // Position in the owner's space and the raw flags.
    module.clear();
    // The widget sits at (10, 10), so a position converted to its parent would arrive as 17, 19
    // and not as 7, 9.
    widget.ForwardMouseDown (eventAt (widget, left, { 7, 9 }));
    EXPECT_EQ (module.calls().at (0).args, (std::vector<double> { 7, 9, (double) left.getRawFlags() }));
}

TEST_F (Forwarding, NothingPassesWithoutForwardingOrDescriptor)
{
    const auto intercepts = [this]
    {
        bool self = false, children = false;
        widget.getInterceptsMouseClicks (self, children);
        // True only when clicks are taken by both the widget and its children, the state that
        // forwarding sets up.
        return self && children;
    };

    widget.SetMouseForwarded (false);
    EXPECT_FALSE (intercepts()) << "clicks pass through while not forwarded";
    EXPECT_TRUE (slotsAfter ([&] { widget.ForwardMouseDown (eventAt (widget, left)); }).empty());

    widget.SetMouseForwarded (true);
    EXPECT_TRUE (intercepts());
    // Forwarding is on again here, so the missing descriptor alone has to stop the event.
    widget.SetDescriptor (nullptr);
    widget.ForwardMouseDown (eventAt (widget, left));
    EXPECT_TRUE (module.calls().empty());
}

TEST_F (Forwarding, ADisabledOwnerForwardsOnlyMouseDownsAndOnlyWhenAsked)
{
    parent.setEnabled (false);   // disabled through its parent

    // Sends five kinds of event in a row, so the list shows which of them got through: none while
    // the widget is disabled, then just 37 from the press once clicks are allowed.
    const auto all = [&]
    {
        widget.ForwardMouseDown (eventAt (widget, left));
        widget.ForwardMouseUp (eventAt (widget, left));
        widget.ForwardMouseMove (eventAt (widget, {}));
        widget.ForwardMouseDoubleClick (eventAt (widget, left));
        widget.ForwardMouseModifiers (eventAt (widget, {}));
    };

    EXPECT_EQ (slotsAfter (all), std::vector<int>());

    widget.SetForwardClicksWhenDisabled (true);
    EXPECT_EQ (slotsAfter (all), std::vector<int> { 37 });
    EXPECT_EQ (slotsAfter ([&] { widget.ForwardMouseDown (eventAt (widget, right)); }), std::vector<int> { 39 });

    // Without an owner every event passes.
    ZTComponent ownerless (nullptr, nullptr);
    ownerless.SetDescriptor (&module.descriptor());
    ownerless.SetMouseForwarded (true);
    // The event still names the disabled widget. A release is the telling case, as the widget held
    // it back even with clicks allowed; here there is no owner to ask, so 38 arrives.
    EXPECT_EQ (slotsAfter ([&] { ownerless.ForwardMouseUp (eventAt (widget, left)); }), std::vector<int> { 38 });
}
