/*
 * Checks how a widget passes MPE assignments and per-channel values to a module through the raw
 * descriptor they share. SetMPEAssignment writes a row's settings into the descriptor, reports on
 * or off through callback 46 and may raise the channel flags. SetMPEChannelValue then writes to
 * the values array and to its channel's flag, but only while an assignment is set. The fixture
 * connects callbacks and values before the widget gets the descriptor.
 */
#include "ValueWidget.h"

#include <cstring>

using namespace olvane::test;

namespace
{
struct MPEWidget : ::testing::Test
{
    MPEWidget()
    {
        descriptor.callbacks = &callbacks;
        descriptor.mpeValues = values;
        widget.SetDescriptor (&descriptor);
    }

    CallbackRecorder callbacks;
    ZTControlDescriptor descriptor;
    double values[17] {};   // the 17th is a sentinel past the module's 16 channels
    ValueWidget widget { nullptr };
};

// Reads by byte offset instead of member name, so a shifted struct layout fails the test; memcpy
// keeps the read valid whatever the alignment.
template <typename T>
T at (const ZTControlDescriptor& d, size_t offset)
{
    T v;
    std::memcpy (&v, reinterpret_cast<const char*> (&d) + offset, sizeof (T));
    return v;
}
} // namespace

TEST_F (MPEWidget, ARowSwitchesMPEOnAndWritesItsSettingsWhereTheModuleReadsThem)
{
    descriptor.mpeOn = 1;
    const MPEControlMapping row { 1, 1, 1, 0.2, 0.7, -0.5 };
    widget.SetMPEAssignment (&row);

    ASSERT_EQ (callbacks.callsTo (46).size(), 1u);
    EXPECT_EQ (callbacks.callsTo (46)[0].args, std::vector<double> { 1.0 });
    EXPECT_EQ (at<juce::uint8> (descriptor, 1433), 1);
    EXPECT_EQ (at<double> (descriptor, 1472), 0.2);
    EXPECT_EQ (at<double> (descriptor, 1480), 0.7);
    EXPECT_EQ (at<double> (descriptor, 1488), -0.5);

    // Sixteen two-byte flags start at 1436: channel 15 is at 1436 + 30 = 1466, and the block ends
    // before 1468.
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ (at<juce::uint16> (descriptor, 1436 + 2 * (size_t) ch), 1) << ch;

    ASSERT_NE (widget.GetMPEAssignment(), nullptr);
    EXPECT_EQ (widget.GetMPEAssignment()->paramType, 1);

    widget.SetMPEAssignment (nullptr);
    EXPECT_EQ (callbacks.callsTo (46).back().args, std::vector<double> { 0.0 });
    EXPECT_EQ (widget.GetMPEAssignment(), nullptr);
}

TEST_F (MPEWidget, ChannelFlagsRiseOnlyWhenTheModuleHasMPEOnOrASettingChanged)
{
    struct Case { const char* what; juce::uint8 mpeOn; MPEControlMapping row; juce::uint16 flag; juce::uint8 relative; };
    const Case cases[] = {
        { "same settings, MPE off", 0, { 0, 0, 0, 0.0, 0.0, 0.0 }, 0, 0 },
        { "same settings, MPE on", 1, { 0, 0, 0, 0.0, 0.0, 0.0 }, 1, 0 },
        { "a new maximum", 0, { 0, 0, 1, 0.0, 0.5, 0.0 }, 1, 1 },
    };

    for (const auto& c : cases)
    {
        // A fresh descriptor keeps the settings and flags of the previous case out of this one.
        // Its address is unchanged, so the widget needs no new SetDescriptor, but the callbacks
        // pointer has to be set again.
        descriptor = ZTControlDescriptor {};
        descriptor.callbacks = &callbacks;
        descriptor.mpeOn = c.mpeOn;
        widget.SetMPEAssignment (&c.row);
        EXPECT_EQ (descriptor.channelChanged[0], c.flag) << c.what;
        EXPECT_EQ (descriptor.channelChanged[15], c.flag) << c.what;
        EXPECT_EQ (descriptor.mpeRelative, c.relative) << c.what;
    }
}

TEST_F (MPEWidget, ChannelValuesStayInsideTheSixteenChannels)
{
    const MPEControlMapping row;
    widget.SetMPEAssignment (&row);
    // The assignment may have raised flags itself; zeroed, they show what the channel values do on
    // their own.
    std::fill (std::begin (descriptor.channelChanged), std::end (descriptor.channelChanged), (juce::uint16) 0);
    values[16] = 42.0;

    // The changed column is the flag after the call: 1 for a new value without the flag argument,
    // 2 with it. The last two rows leave channel 0 at the 2 set by the second.
    struct Case { int channel; double value; bool flag; bool reset; double stored; juce::uint16 changed; };
    const Case cases[] = {
        { 15, 2.5, false, false, 1.0, 1 },     // clamped
        { 0, -0.25, true, false, -0.25, 2 },
        { 0, -0.25, false, false, -0.25, 2 },  // same value without the flag: untouched
        { 0, 0.75, false, true, 0.0, 2 },      // reset: the value only
    };

    for (const auto& c : cases)
    {
        widget.SetMPEChannelValue (c.channel, c.value, c.flag, c.reset);
        EXPECT_EQ (values[c.channel], c.stored) << c.channel;
        EXPECT_EQ (descriptor.channelChanged[c.channel], c.changed) << c.channel;
    }

    // Outside 0...15 nothing changes, neither the values nor the descriptor around the flags.
    const auto snapshot = descriptor;
    double valuesBefore[17];
    std::copy (std::begin (values), std::end (values), valuesBefore);

    // Channel 16 would hit the sentinel in values and the bytes right behind the flags, hence the
    // comparison of the whole descriptor.
    for (int channel : { 16, -1, 1000 })
        widget.SetMPEChannelValue (channel, 0.5, true, false);

    EXPECT_EQ (std::memcmp (&snapshot, &descriptor, sizeof (descriptor)), 0);
    EXPECT_TRUE (std::equal (std::begin (values), std::end (values), valuesBefore));
    EXPECT_EQ (values[16], 42.0);
}

TEST_F (MPEWidget, WithoutAnAssignmentChannelValuesAreIgnored)
{
    widget.SetMPEChannelValue (3, 0.5, true, false);
    EXPECT_EQ (values[3], 0.0);
    EXPECT_EQ (descriptor.channelChanged[3], 0);
}
