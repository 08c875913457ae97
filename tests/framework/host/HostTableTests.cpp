/*
 * Pins the slot numbers through which host and modules call each other, and the answers of a host
 * and a resource table used without any derived class. Host slots are checked against the names in
 * zthost::slotNames, control callback slots against the positions the compiler really gave the
 * virtual members, which compiledSlotOf reads out of pointers to members. A plain ZTHost must
 * leave output arguments alone and return empty values, and a plain ZTResources must turn text
 * into log lines.
 */
#include "framework/host/ZTHost.h"
#include "framework/host/ZTModule.h"
#include "framework/host/ZTResources.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>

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

    // The number indexes the name table directly, so a name inserted or dropped anywhere before a
    // row makes that row fail even if the row's own group was not touched.
    for (const auto& [number, name] : rows)
        EXPECT_STREQ (zthost::slotNames[number], name) << number;
}

TEST (ZTHostTable, AnUnimplementedSlotAnswersNothing)
{
    ZTHost host;
    ZTHost& table = host;
    double left = 3.0, right = 4.0;

    // The outputs start at values other than zero, so a body that cleared them would be noticed.
    table.GetAudioInput (0, &left, &right);
    EXPECT_EQ (left, 3.0);
    EXPECT_EQ (table.KnobCreate (nullptr, 0.0, 1.0, 0.5), 0);
    EXPECT_FALSE (table.QueryHost (2, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr));
    EXPECT_EQ (table.GetMidiInput(), nullptr);
    EXPECT_TRUE (table.GetPluginProperty ("x").isVoid());
    EXPECT_EQ (table.CurveEvaluate (7, 0.5f), juce::Point<float>());
}

namespace
{
    /** The slot of the compiled table through which a call of `member` goes, or -1. On x86 g++
        gives a pointer to a virtual member its table entry's byte offset plus one, and the
        destructor fills two entries, so slot n is entry n + 1. */
    template <typename Member>
    int compiledSlotOf (Member member)
    {
        // The second word is the adjustment of the this pointer. It plays no part in the slot, but
        // bit_cast needs a target of exactly the same size.
        struct Representation { std::ptrdiff_t pointer, adjustment; };
        static_assert (sizeof (Member) == sizeof (Representation));
        const auto r = std::bit_cast<Representation> (member);

        // An even value is the address of an ordinary function. A callback that stopped being
        // virtual therefore yields -1, which matches no row.
        if ((r.pointer & 1) == 0)
            return -1;

        // With 8-byte pointers, slot 5 is entry 6 at byte offset 48, stored as 49: (49 - 1) / 8 -
        // 1 gives 5.
        return (int) ((r.pointer - 1) / (std::ptrdiff_t) sizeof (void*)) - 1;
    }
}

TEST (ZTControlCallbackTable, EveryCallbackIsCalledThroughItsOwnSlot)
{
   #if ! (defined (__x86_64__) || defined (__i386__))
    // The skip returns from the test at run time only; the table below must still compile on other
    // processors.
    GTEST_SKIP() << "reads pointers to members as the x86 ABI lays them out";
   #endif

    // A module built elsewhere answers at these positions; one row out of place would send a
    // value to a mouse handler.
    struct Row { int slot; const char* name; int compiled; };
    // Slots between the listed ones, such as 9 to 34, have no row, but a member added or removed
    // there shifts each later row and so fails the test.
    const Row rows[] = {
        { 5,  "GetText",          compiledSlotOf (&ZTControlCallbacks::GetText) },
        { 6,  "GetValue",         compiledSlotOf (&ZTControlCallbacks::GetValue) },
        { 8,  "ValueChanged",     compiledSlotOf (&ZTControlCallbacks::ValueChanged) },
        { 35, "MouseMoved",       compiledSlotOf (&ZTControlCallbacks::MouseMoved) },
        { 36, "ModifiersChanged", compiledSlotOf (&ZTControlCallbacks::ModifiersChanged) },
        { 37, "LeftButtonDown",   compiledSlotOf (&ZTControlCallbacks::LeftButtonDown) },
        { 38, "LeftButtonUp",     compiledSlotOf (&ZTControlCallbacks::LeftButtonUp) },
        { 39, "PopupButtonDown",  compiledSlotOf (&ZTControlCallbacks::PopupButtonDown) },
        { 40, "PopupButtonUp",    compiledSlotOf (&ZTControlCallbacks::PopupButtonUp) },
        { 41, "LeftDoubleClick",  compiledSlotOf (&ZTControlCallbacks::LeftDoubleClick) },
        { 46, "MPEChanged",       compiledSlotOf (&ZTControlCallbacks::MPEChanged) },
        { 50, "Notify",           compiledSlotOf (&ZTControlCallbacks::Notify) },
        { 52, "TextChanged",      compiledSlotOf (&ZTControlCallbacks::TextChanged) },
        { 53, "Connected",        compiledSlotOf (&ZTControlCallbacks::Connected) },
        { 54, "Disconnected",     compiledSlotOf (&ZTControlCallbacks::Disconnected) },
        { 55, "AddJack",          compiledSlotOf (&ZTControlCallbacks::AddJack) },
        { 56, "RemoveJack",       compiledSlotOf (&ZTControlCallbacks::RemoveJack) },
        { 57, "GetCanvasImage",   compiledSlotOf (&ZTControlCallbacks::GetCanvasImage) },
        { 58, "SetCableId",       compiledSlotOf (&ZTControlCallbacks::SetCableId) },
        { 59, "GetSignalValue",   compiledSlotOf (&ZTControlCallbacks::GetSignalValue) },
        { 60, "GetChannelCount",  compiledSlotOf (&ZTControlCallbacks::GetChannelCount) },
        { 61, "GetChannelValue",  compiledSlotOf (&ZTControlCallbacks::GetChannelValue) },
        { 62, "GetMPELevel",      compiledSlotOf (&ZTControlCallbacks::GetMPELevel) },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.compiled, row.slot) << row.name;
}

TEST (ZTResources, SlotOneWritesOneLogLine)
{
    CapturingLogger log;
    ZTResources resources;

    resources.WriteToLog ("module says hello");
    resources.WriteToLog (nullptr);

    // The whole list is compared, so the null text must neither crash nor leave an empty line
    // behind.
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "module says hello" }));
}

} // namespace olvane::test
