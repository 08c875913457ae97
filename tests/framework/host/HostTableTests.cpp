#include "framework/host/ZTHost.h"
#include "framework/host/ZTModule.h"
#include "framework/host/ZTResources.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

namespace olvane::test
{
TEST (ZTHostTable, SlotsKeepTheirNumbersAcrossGroups)
{
    // One row per group boundary: a slot moving would break every module built before.
    const std::pair<int, const char*> rows[] = {
        { 0, "~ZTHost" }, { 1, "GetAudioInput" }, { 12, "ZoomToComponent" }, { 25, "SaveUserPreset" },
        { 26, "ComponentSetValue" }, { 43, "ComponentToBack" }, { 44, "KnobCreate" }, { 58, "ButtonCreate" },
        { 71, "SliderCreate" }, { 92, "LabelCreate" }, { 128, "ImageCreate" }, { 151, "CreateKeyboard" },
        { 172, "LineCreate" }, { 186, "ScrollbarCreate" }, { 194, "CreateSound" }, { 219, "ToggleCreate" },
        { 222, "VUMeterCreate" }, { 232, "CurveCreate" }, { 258, "ShowPopupMenu" }, { 259, "SendMidiMessage" },
        { 260, "SetOversampling" }, { 270, "ComponentContainerCreate" }, { 278, "ADSRCreate" },
        { 297, "LayoutCreate" }, { 303, "RemovePreferencePage" },
    };

    for (const auto& [number, name] : rows)
        EXPECT_STREQ (zthost::slotNames[number], name) << number;
}

TEST (ZTHostTable, AnUnimplementedSlotAnswersNothing)
{
    ZTHost host;
    ZTHost& table = host;
    double left = 3.0, right = 4.0;

    table.GetAudioInput (0, &left, &right);
    EXPECT_EQ (left, 3.0);
    EXPECT_EQ (table.KnobCreate (nullptr, 0.0, 1.0, 0.5), 0);
    EXPECT_FALSE (table.QueryHost (2, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr));
    EXPECT_EQ (table.GetMidiInput(), nullptr);
    EXPECT_TRUE (table.GetPluginProperty ("x").isVoid());
    EXPECT_EQ (table.CurveEvaluate (7, 0.5f), juce::Point<float>());
}

TEST (ZTResources, SlotOneWritesOneLogLine)
{
    CapturingLogger log;
    ZTResources resources;

    resources.WriteToLog ("module says hello");
    resources.WriteToLog (nullptr);

    EXPECT_EQ (log.getLines(), juce::StringArray ({ "module says hello" }));
}

} // namespace olvane::test
