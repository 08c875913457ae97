#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MPETableModel;
class ZTCore;

/** The MPE settings table: six columns ("Name", "Param", "Abs.", "Bipolar", "Amt/Range",
    "Curve"), rows of 36 pixels on a dark background, both scroll bars. The model draws and edits
    the rows; the MPE tab owns both and deletes this first.

    Message thread only, like every component. */
class MPETableListBox : public juce::TableListBox
{
public:
    /** The core is the instance's whose rows the model shows. */
    MPETableListBox (ZTCore& core, MPETableModel& model);

private:
    JUCE_DECLARE_NON_COPYABLE (MPETableListBox)
};
