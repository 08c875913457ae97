#pragma once

#include "dialogs/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A movable frame drawn inside the application's window around one content component.

    The frame has a title bar with the title and a close button, can be dragged by its title bar,
    can be resized by its borders when built resizable, and keeps itself inside its host (the
    window, or a DialogHost). Showing registers it with the SafeDialogManager, which veils
    everything behind a modal dialog and stacks the open dialogs.

    Nothing blocks: showing returns at once, and the owner hears about the dialog through its
    SafeDialogListener on the message thread. The frame does not own its content; closing detaches
    it, and the same frame may be shown again with other content.

    Geometry: the content sits at (outline + border, outline + title bar); the frame is the
    content's width plus 2 * (outline + border) wide and its height plus title bar + 2 * outline +
    border high. The border (resizable frames only) runs along the left, right and bottom.
*/
class SafeDialog : public juce::Component,
                   public juce::Button::Listener,
                   public juce::ComponentListener,
                   public juce::AsyncUpdater
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x5000000,  ///< the body below the title bar
        titleBarColourId   = 0x5000001,  ///< the title bar
        titleTextColourId  = 0x5000002   ///< the title text
    };

    /** What a drag at a point does (GetDragZone). */
    enum DragZone
    {
        noZone = 0,
        titleBarZone = 1,       ///< moves the dialog
        bottomRightZone = 2,    ///< resizes width and height
        leftEdgeZone = 3,       ///< resizes the width, moving the left side
        rightEdgeZone = 4,      ///< resizes the width
        bottomEdgeZone = 5      ///< resizes the height
    };

    SafeDialog (bool modal, bool followContentSize, bool resizable);
    ~SafeDialog() override;

    /** Shows the dialog centred over the host of `parent`; the usual way to show a dialog. */
    void ShowCentred (juce::Component* parent, juce::Component* content,
                      const juce::String& title, const juce::String& dialogId);

    /** Shows the dialog at the given bounds: the position in the host's coordinates, the size
        without outline and border (content width, content height plus the title bar). The
        rectangle is updated with the size that was used. A null parent or content shows nothing. */
    void ShowDialog (juce::Component* parent, juce::Component* content, const juce::String& title,
                     juce::Rectangle<int>& bounds, const juce::String& dialogId);

    /** Detaches the content, unregisters and removes the frame; harmless when not shown. */
    void CloseDialog();

    /** (0, 0, width, height), less the border for a resizable frame. */
    juce::Rectangle<int> GetContentArea() const;

    /** True while the content exists and has a parent. */
    bool IsContentAttached() const;

    /** Pushes the dialog back inside its host (at least 40 pixels of it left and right, the top
        between 0 and 40 pixels above the host's bottom), without centring. */
    void KeepInsideHost();

    /** Centres a centred dialog in its host (modal ones always, others when forced), then keeps it
        inside as KeepInsideHost does with the border added to the margin. */
    void PlaceInHost (bool forceCentre);

    /** The drag zone under a point in the dialog's coordinates. */
    int GetDragZone (int x, int y) const;

    bool IsModal() const noexcept                    { return modal; }
    bool IsResizable() const noexcept                { return resizable; }
    const juce::String& GetDialogId() const noexcept { return dialogId; }
    const juce::String& GetTitle() const noexcept    { return title; }
    juce::Component* GetContent() const noexcept     { return content.getComponent(); }
    juce::Component* GetHost() const noexcept        { return host.getComponent(); }
    juce::Button& GetCloseButton() noexcept          { return *closeButton; }

    static constexpr int titleBarHeight = 29;
    static constexpr int borderSize = 6;
    static constexpr int outlineWidth = 1;

    /** The owner; set before showing. May be null: the dialog then closes without asking. */
    SafeDialogListener* listener = nullptr;

    /** When set, a dialog larger than its parent is scaled down to fit. */
    bool scaleToFit = false;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void handleAsyncUpdate() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    class EscapeWatcher;

    int border() const noexcept { return resizable ? borderSize : 0; }
    juce::Point<int> frameSizeFor (juce::Rectangle<int> contentSize) const;
    juce::Point<int> constrainedInHost (juce::Point<int> positionInHost, int margin) const;
    juce::Point<int> positionInHost() const;
    void setPositionInHost (juce::Point<int>);
    juce::Colour colourOf (int colourId, juce::Colour fallback);
    void updateCursor();
    void moveTo (juce::Point<int> delta);
    void resizeBy (juce::Point<int> delta);
    void rememberFocus();
    void attachHost (juce::Component*);
    void detachHost();

    const bool modal, resizable, followContentSize;
    juce::String title;
    std::unique_ptr<juce::ImageButton> closeButton;
    juce::Point<int> dragStartPosition;
    juce::Rectangle<int> dragStartBounds;
    juce::String dialogId;
    juce::Component::SafePointer<juce::Component> content;
    juce::Component::SafePointer<juce::Component> host;
    bool centred = false;
    bool shown = false;
    juce::Component::SafePointer<juce::Component> previousFocus;
    int dragZone = noZone;
    std::unique_ptr<EscapeWatcher> escapeWatcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeDialog)
};
