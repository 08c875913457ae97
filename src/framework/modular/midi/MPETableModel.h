#pragma once

#include "framework/component/MPEControlMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class MPEMappingManager;
class ZTComponent;
class ZTCore;

/** The model of the MPE settings table: one row per MPE assignment of the instance, edited in
    place. Cell widgets carry the assigned control's name (property "name"), by which every edit
    finds the control and its row again and writes the row back through the MPE mapping manager,
    so each becomes an undo step: one per click, per knob drag and per curve drag or entry. A
    left click on a row makes its control blink; a popup click offers "Remove" and "Remove All".
    Every 20 ms it reads each control's MPE level for the activity bars beside the names.

    The list box goes before the model: its cells call the model as their listener.
    Threads: message thread only; rows are read through the manager, under its lock. */
class MPETableModel : public juce::TableListBoxModel,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public juce::Timer,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener
{
public:
    explicit MPETableModel (ZTCore& core);
    ~MPETableModel() override;

    void SetListBox (juce::TableListBox* box)                { listBox = box; }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void sortOrderChanged (int columnId, bool forwards) override;

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Reads the activity levels and repaints the rows whose bar changed. */
    void timerCallback() override;

    /** "Remove" (1) and "Remove All" (3) for a row, at a point on the screen. */
    void ShowRowMenu (juce::Point<int> screenPoint, int row);

    /** The bar lengths last drawn, one per row. */
    const juce::Array<int>& GetMeterLevels() const noexcept  { return meterLevels; }

    enum ColumnId { nameColumn = 1, paramColumn, absColumn, bipolarColumn, rangeColumn, curveColumn };
    enum RowMenuItem { removeItem = 1, removeAllItem = 3 };
    static constexpr int rowHeight = 36;

private:
    MPEMappingManager* manager() const;

    /** The control whose name the widget carries and its row; null when either is missing. */
    ZTComponent* findRow (const juce::Component& widget, MPEControlMapping& row) const;

    /** The row's field the knob edits: minimum, maximum or amount, by the knob's name. */
    static double& fieldOf (MPEControlMapping& row, const juce::Slider& knob);

    juce::Component* comboCell (const MPEControlMapping& row, juce::Component* existing);
    juce::Component* toggleCell (const MPEControlMapping& row, juce::Component* existing, const char* type, bool on);
    juce::Component* knobCell (const MPEControlMapping& row, juce::Component* existing);
    juce::Component* curveCell (const MPEControlMapping& row, juce::Component* existing);

    ZTCore& core;
    juce::Component::SafePointer<juce::TableListBox> listBox;
    juce::Array<int> meterLevels;
    MPEControlMapping dragStartRow;

    /** The curve each curve cell's control had when a drag of it first reached the model. */
    std::map<const juce::ChangeBroadcaster*, float> curveDragStarts;

    JUCE_DECLARE_NON_COPYABLE (MPETableModel)
};
