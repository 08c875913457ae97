#pragma once

#include <juce_data_structures/juce_data_structures.h>

class ZTCore;
class ZTJack;

/** One run-time change of a multi-jack's members (0 a jack was added, 1 removed), found again by
    the group's name. Made after the change, so its first perform does nothing.

    Threads: message thread, inside the instance's undo manager. */
class MultiJackUndo : public juce::UndoableAction
{
public:
    enum Action { added = 0, removed = 1 };

    /** Takes the jack's group name, its index in the group and its id. */
    MultiJackUndo (ZTCore* core, int action, ZTJack& jack);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override                            { return 32; }

private:
    bool add();
    bool remove();

    ZTCore* core;
    int action;
    juce::String multiJackName;
    int jackIndex = -1;
    int jackId = 0;
    bool skipFirstPerform = true;
};
