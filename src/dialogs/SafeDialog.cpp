/*
 * Runs the life of a dialog frame: showing, placing, dragging, resizing and closing it.
 * ShowCentred works out a position and hands over to ShowDialog, which attaches the host and the
 * content, sizes the frame, registers it with the manager and leaves focus and the DialogShown
 * call to an asynchronous update. The close button and Escape both end in buttonClicked, which
 * asks the listener before CloseDialog undoes the showing. Content, host and previous focus are
 * held through safe pointers because others own them and may delete them first.
 */
#include "dialogs/SafeDialog.h"

#include "dialogs/DialogHost.h"
#include "dialogs/DialogImages.h"
#include "dialogs/SafeBackground.h"
#include "dialogs/SafeDialogManager.h"

namespace
{
    /** Keeps at least this much of a dialog inside its host. */
    constexpr int hostMargin = 40;

    /** Finds the default child of a frame by asking its content first: a content that is a
        focus traverser names the control that should have the focus when the dialog opens. */
    class ContentFirstTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        // The content is held weakly; once it is deleted the cast below yields null and the
        // standard search takes over.
        explicit ContentFirstTraverser (juce::Component* c) : content (c) {}

        juce::Component* getDefaultComponent (juce::Component* parentComponent) override
        {
            if (auto* traverser = dynamic_cast<juce::ComponentTraverser*> (content.getComponent()))
                if (auto* preferred = traverser->getDefaultComponent (parentComponent))
                    if (preferred->isShowing() && preferred->isEnabled())
                        return preferred;

            return juce::KeyboardFocusTraverser::getDefaultComponent (parentComponent);
        }

    private:
        juce::Component::SafePointer<juce::Component> content;
    };
} // namespace

//==============================================================================
/** Escape pressed anywhere in the host's window closes the dialog in front, also when the
    keyboard focus is outside every dialog. */
class SafeDialog::EscapeWatcher : public juce::KeyListener
{
public:
    explicit EscapeWatcher (SafeDialog& d) : dialog (d) {}

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (! key.isKeyCode (juce::KeyPress::escapeKey))
            return false;

        // Asking without creating keeps a key press from bringing the manager into being just to
        // learn that no dialog is registered.
        auto* manager = SafeDialogManager::getInstanceWithoutCreating();

        // Several open dialogs can watch the same host, so those not in front return false and let
        // the key travel on to the others.
        if (manager == nullptr || ! manager->IsFrontDialog (&dialog))
            return false;

        return dialog.keyPressed (key);
    }

private:
    SafeDialog& dialog;
};

//==============================================================================
SafeDialog::SafeDialog (bool isModal, bool shouldFollowContentSize, bool isResizable)
    : modal (isModal),
      resizable (isResizable),
      followContentSize (shouldFollowContentSize),
      escapeWatcher (std::make_unique<EscapeWatcher> (*this))
{
    using olvane::DialogImages::CloseButtonState;
    using olvane::DialogImages::createCloseButtonImage;

    closeButton = std::make_unique<juce::ImageButton> ("Go Away");
    // The first true makes the button take the picture's size, 29 x 29, which equals
    // titleBarHeight; resized() relies on that width.
    closeButton->setImages (true, true, true,
                            createCloseButtonImage (CloseButtonState::normal), 1.0f, juce::Colours::transparentBlack,
                            createCloseButtonImage (CloseButtonState::over), 1.0f, juce::Colours::transparentBlack,
                            createCloseButtonImage (CloseButtonState::down), 1.0f, juce::Colours::transparentBlack);
    // Together with the next line this leaves the keyboard focus where it is when the button is
    // clicked.
    closeButton->setWantsKeyboardFocus (false);
    closeButton->setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (*closeButton);
    closeButton->addListener (this);

    // As a focus container the frame supplies the traverser for its children, which is how
    // createKeyboardFocusTraverser gets to pick the first control.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

SafeDialog::~SafeDialog()
{
    cancelPendingUpdate();

    // Also when the content went first: the registry must never keep a deleted dialog.
    if (shown)
        CloseDialog();

    // After CloseDialog the host is already null and this does nothing. The host keeps raw
    // pointers to this frame and its key listener, so neither may still be registered when they
    // are destroyed.
    detachHost();

    if (auto* c = content.getComponent(); c != nullptr && c->getParentComponent() == this)
        removeChildComponent (c);

    closeButton->removeListener (this);
}

//==============================================================================
void SafeDialog::ShowCentred (juce::Component* parent, juce::Component* newContent,
                              const juce::String& newTitle, const juce::String& newDialogId)
{
    if (parent == nullptr || newContent == nullptr)
        return;

    rememberFocus();
    // This must be set before ShowDialog, which recentres on the host when there is one. The
    // position worked out below therefore counts when no host is found. The flag lasts until
    // CloseDialog.
    centred = true;

    const auto scale = olvane::getComponentScale (*parent);
    const auto centre = parent->getBounds().getCentre();
    const int contentHeight = newContent->getHeight() + titleBarHeight;

    juce::Rectangle<int> bounds (juce::jmax (0, (int) ((float) (centre.x - newContent->getWidth() / 2) * scale)),
                                 juce::jmax (0, (int) ((float) (centre.y - contentHeight / 2) * scale)),
                                 newContent->getWidth(),
                                 contentHeight);

    ShowDialog (parent, newContent, newTitle, bounds, newDialogId);
}

void SafeDialog::ShowDialog (juce::Component* parent, juce::Component* newContent, const juce::String& newTitle,
                             juce::Rectangle<int>& bounds, const juce::String& newDialogId)
{
    if (parent == nullptr || newContent == nullptr)
        return;

    // An old scale has to go before measuring: a frame still at half size could pass as fitting
    // and would then stay small.
    if (scaleToFit)
        setTransform ({});

    rememberFocus();
    title = newTitle;

    // Shown again without a close: let go of the previous content first.
    if (auto* old = content.getComponent(); old != nullptr && old != newContent)
    {
        // Once the content pointer moves on, CloseDialog can no longer reach the old content,
        // which would keep a pointer to this frame and might outlive it.
        if (followContentSize)
            old->removeComponentListener (this);

        if (old->getParentComponent() == this)
            removeChildComponent (old);
    }

    attachHost (olvane::findDialogHost (parent));

    // A modal dialog shown again while open stays on the veil; taken off it, it would sit under it.
    juce::Component* veil = SafeDialogManager::getInstance()->GetBackdrop();
    // This reads shown as the previous showing left it, so it has to come before shown is set
    // below.
    const bool stayOnVeil = shown && modal && veil != nullptr && getParentComponent() == veil;

    setVisible (true);

    if (! stayOnVeil)
        parent->addAndMakeVisible (this);

    shown = true;

    // The comparison needs the old pointer and so precedes the assignment. The same content shown
    // again already has this listener.
    if (followContentSize && content.getComponent() != newContent)
        newContent->addComponentListener (this);

    content = newContent;
    addAndMakeVisible (newContent);
    // With the 1 pixel outline and the 29 pixel title bar the content lands at (1, 30), or at (7,
    // 30) in a resizable frame with its 6 pixel border.
    newContent->setTopLeftPosition (outlineWidth + border(), outlineWidth + titleBarHeight);

    if (! modal)
        setAlwaysOnTop (true);

    dialogId = newDialogId;

    auto* hostComponent = host.getComponent();

    if (followContentSize)
        bounds.setSize (newContent->getWidth(), newContent->getHeight() + titleBarHeight);

    // In an 800 x 600 host, content of 200 x 100 gives x = 400 - 100 = 300 and y = 300 - 129 / 2 =
    // 236. PlaceInHost later centres again using the real frame size.
    if (centred && hostComponent != nullptr)
        bounds.setPosition (juce::jmax (0, hostComponent->getWidth() / 2 - newContent->getWidth() / 2),
                            juce::jmax (0, hostComponent->getHeight() / 2 - (newContent->getHeight() + titleBarHeight) / 2));

    // The height in bounds already includes the title bar. Content of 200 x 100 arrives as 200 x
    // 129 and gives a frame of 202 x 131, or 214 x 137 when resizable.
    int width = bounds.getWidth() + 2 * outlineWidth + 2 * border();
    int height = bounds.getHeight() + 2 * outlineWidth + border();

    if (parent != hostComponent)
    {
        const auto parentScale = olvane::getComponentScale (*parent);

        // A scale of zero or less would make the division meaningless, so the size is then left as
        // it is. A scale of 2 turns a width of 214 into 107.
        if (parentScale > 0.0f)
        {
            width = (int) ((float) width / parentScale);
            height = (int) ((float) height / parentScale);
        }
    }

    // The frame may sit on the veil instead of the given parent, so the host position is converted
    // into the space of its actual parent.
    auto* placedIn = getParentComponent();
    auto position = hostComponent != nullptr ? placedIn->getLocalPoint (hostComponent, bounds.getPosition())
                                             : bounds.getPosition();
    setBounds (position.x, position.y, width, height);

    if (scaleToFit)
    {
        // Both areas are taken to the top-level component's space, so that they compare correctly
        // whatever transforms lie between.
        auto* top = getTopLevelComponent();
        auto parentArea = top->getLocalArea (parent, parent->getLocalBounds());
        auto dialogArea = top->getLocalArea (this, getLocalBounds());

        if (dialogArea.getHeight() > parentArea.getHeight() || dialogArea.getWidth() > parentArea.getWidth())
        {
            // The tighter side decides. A 500 x 800 dialog in a 600 x 400 parent gives the smaller
            // of 0.5 and 1.2, so it is drawn at half size.
            const float ratio = juce::jmin ((float) parentArea.getHeight() / (float) dialogArea.getHeight(),
                                            (float) parentArea.getWidth() / (float) dialogArea.getWidth());

            // A parent with no width or height gives a ratio of 0, and a zero scale cannot be
            // inverted for coordinate conversion.
            if (ratio > 0.0f)
            {
                setTransform (juce::AffineTransform::scale (ratio));
                setTopLeftPosition (getX(), 0);
            }
        }
    }

    SafeDialogManager::getInstance()->RegisterDialog (this);
    PlaceInHost (true);
    // Focus and the DialogShown call wait for the message loop, so the caller has returned from
    // showing before its listener hears of it.
    triggerAsyncUpdate();
}

void SafeDialog::CloseDialog()
{
    // A dialog closed before the update ran must not take the focus or report itself as shown
    // afterwards.
    cancelPendingUpdate();

    // The focus goes back while the frame is still in place, before removing components can move
    // it elsewhere. A target deleted or hidden meanwhile is skipped.
    if (auto* focus = previousFocus.getComponent(); focus != nullptr && focus->isShowing())
        focus->grabKeyboardFocus();

    previousFocus = nullptr;
    centred = false;

    if (auto* c = content.getComponent())
    {
        if (c->getParentComponent() != nullptr)
            c->getParentComponent()->removeChildComponent (c);

        // The content belongs to someone else and may live longer than this frame, so it must not
        // keep the frame as a listener.
        if (followContentSize)
            c->removeComponentListener (this);
    }

    content = nullptr;
    detachHost();

    // Closing while the application shuts down must not create a new manager, hence the variant
    // that may return null.
    if (auto* manager = SafeDialogManager::getInstanceWithoutCreating())
        manager->UnregisterDialog (this);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    shown = false;
}

//==============================================================================
juce::Rectangle<int> SafeDialog::GetContentArea() const
{
    // The outline and the title bar are not taken off: a resizable frame of 214 x 137 gives 202 x
    // 131.
    if (resizable)
        return { 0, 0, getWidth() - 2 * borderSize, getHeight() - borderSize };

    return { 0, 0, getWidth(), getHeight() };
}

bool SafeDialog::IsContentAttached() const
{
    auto* c = content.getComponent();
    return c != nullptr && c->getParentComponent() != nullptr;
}

juce::Point<int> SafeDialog::positionInHost() const
{
    auto* h = host.getComponent();
    auto* parent = getParentComponent();

    // When the frame sits directly in its host the two coordinate spaces are the same, and with
    // either one absent there is nothing to convert.
    if (h == nullptr || parent == nullptr || parent == h)
        return getPosition();

    return h->getLocalPoint (parent, getPosition());
}

void SafeDialog::setPositionInHost (juce::Point<int> position)
{
    auto* h = host.getComponent();
    auto* parent = getParentComponent();

    if (h != nullptr && parent != nullptr && parent != h)
        position = parent->getLocalPoint (h, position);

    setTopLeftPosition (position);
}

// Works in host coordinates. With a host of 800 x 600, a frame 214 wide and a margin of 40, x is
// held between -174 and 760 and y between 0 and 560. The vertical limit uses hostMargin whatever
// margin is passed. The check against 0 comes last, so in a host lower than 40 pixels the title
// bar still stays at the top edge.
juce::Point<int> SafeDialog::constrainedInHost (juce::Point<int> p, int margin) const
{
    auto* h = host.getComponent();

    if (h == nullptr)
        return p;

    const int hostW = h->getWidth(), hostH = h->getHeight();

    if (p.x + margin > hostW)        p.x = hostW - margin;
    if (p.y + hostMargin > hostH)    p.y = hostH - hostMargin;
    if (p.x < margin - getWidth())   p.x = margin - getWidth();
    if (p.y < 0)                     p.y = 0;

    return p;
}

void SafeDialog::KeepInsideHost()
{
    if (host != nullptr && getParentComponent() != nullptr)
        setPositionInHost (constrainedInHost (positionInHost(), hostMargin));
}

// A resize of the host arrives with forceCentre false: a centred modal dialog is centred again,
// while a non-modal one keeps the place the user gave it and is just pushed back inside.
void SafeDialog::PlaceInHost (bool forceCentre)
{
    auto* h = host.getComponent();

    if (h == nullptr || getParentComponent() == nullptr)
        return;

    // For a 202 x 131 frame centred in an 800 x 600 host the result is x = 400 - 101 = 299 and y =
    // 300 - (29 + 131) / 2 = 220.
    auto position = positionInHost();

    // The title bar height added to the frame's full height puts a centred dialog a little
    // above the middle, where the eye expects it.
    if (centred && (modal || forceCentre))
        position = { juce::jmax (0, h->getWidth() / 2 - getWidth() / 2),
                     juce::jmax (0, h->getHeight() / 2 - (titleBarHeight + getHeight()) / 2) };

    setPositionInHost (constrainedInHost (position, hostMargin + border()));
}

//==============================================================================
int SafeDialog::GetDragZone (int x, int y) const
{
    // The title bar is tested first and over the full width, so the side borders start to resize
    // below it, from y = 30.
    if (y <= titleBarHeight)
        return titleBarZone;

    if (! resizable)
        return noZone;

    // Without a listener both directions count as allowed.
    const bool horizontal = listener == nullptr || listener->CanResizeDialogHorizontally();
    const bool vertical = listener == nullptr || listener->CanResizeDialogVertically();
    const bool nearBottom = y >= getHeight() - borderSize;
    const bool nearRight = x >= getWidth() - borderSize;

    // The corner has to be tested before the edges, or the right edge would claim it. In a 214 x
    // 137 frame it starts at (208, 131). Where left and bottom borders meet, the left edge wins.
    if (horizontal && vertical && nearBottom && nearRight)  return bottomRightZone;
    if (horizontal && nearRight)                            return rightEdgeZone;
    if (horizontal && x >= 0 && x <= borderSize)            return leftEdgeZone;
    if (vertical && nearBottom)                             return bottomEdgeZone;

    return noZone;
}

void SafeDialog::updateCursor()
{
    switch (dragZone)
    {
        case bottomRightZone:   setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor); break;
        case leftEdgeZone:
        case rightEdgeZone:     setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case bottomEdgeZone:    setMouseCursor (juce::MouseCursor::BottomEdgeResizeCursor); break;
        default:
            // Away from the resize borders the frame takes its parent's cursor, which also clears
            // a resize cursor set earlier.
            setMouseCursor (getParentComponent() != nullptr ? getParentComponent()->getMouseCursor()
                                                            : juce::MouseCursor::NormalCursor);
            break;
    }
}

void SafeDialog::mouseMove (const juce::MouseEvent& e)
{
    dragZone = GetDragZone (e.x, e.y);
    updateCursor();
}

void SafeDialog::mouseUp (const juce::MouseEvent& e)
{
    // The zone stays fixed during a drag, so it is worked out afresh for where the pointer ended
    // up.
    dragZone = GetDragZone (e.x, e.y);
    updateCursor();
}

void SafeDialog::mouseDown (const juce::MouseEvent& e)
{
    // Drag offsets count from the mouse press, so each step starts from these saved values and not
    // from the last step, and clamping never adds up.
    dragStartPosition = getPosition();
    dragStartBounds = getBounds();
    dragZone = GetDragZone (e.x, e.y);
    updateCursor();

    // A dialog held behind the front modal one stays where it is.
    if (isEnabled())
        SafeDialogManager::getInstance()->RegisterDialog (this);
}

void SafeDialog::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const auto delta = e.getOffsetFromDragStart();

    if (dragZone == titleBarZone)
        moveTo (delta);
    else if (dragZone != noZone)
        resizeBy (delta);
}

void SafeDialog::moveTo (juce::Point<int> delta)
{
    auto position = dragStartPosition + delta;

    // The limits hold in host coordinates, so the position is converted there and back if the
    // parent is another component. In an 800 x 600 host a 214 wide frame keeps x within -174 to
    // 760 and y within 0 to 571, which leaves part of the title bar to grab.
    if (auto* h = host.getComponent())
    {
        auto* parent = getParentComponent();
        auto inHost = (parent != nullptr && parent != h) ? h->getLocalPoint (parent, position) : position;

        inHost.x = juce::jmax (hostMargin - getWidth(), juce::jmin (inHost.x, h->getWidth() - hostMargin));
        inHost.y = juce::jmax (0, juce::jmin (inHost.y, juce::jmax (0, h->getHeight() - titleBarHeight)));

        position = (parent != nullptr && parent != h) ? parent->getLocalPoint (h, inHost) : inHost;
    }

    setTopLeftPosition (position);
}

void SafeDialog::resizeBy (juce::Point<int> delta)
{
    // An edge drag ignores movement along the edge; the corner keeps both parts.
    int dx = (dragZone == bottomEdgeZone) ? 0 : delta.x;
    int dy = (dragZone == leftEdgeZone || dragZone == rightEdgeZone) ? 0 : delta.y;

    auto minimum = listener != nullptr ? listener->GetMinDialogBounds() : juce::Rectangle<int> (0, 0, 32767, 32767);
    auto maximum = listener != nullptr ? listener->GetMaxDialogBounds() : juce::Rectangle<int> (0, 0, 32767, 32767);

    const int o = outlineWidth, b = border();
    // This recovers the content rectangle from the frame, since the limits and the listener deal
    // in content sizes. A resizable 214 x 137 frame gives 200 x 100, offset by (7, 30).
    juce::Rectangle<int> area (dragStartBounds.getX() + o + b,
                               dragStartBounds.getY() + o + titleBarHeight,
                               juce::jmax (0, dragStartBounds.getWidth() - 2 * o - 2 * b),
                               juce::jmax (0, dragStartBounds.getHeight() - 2 * o - titleBarHeight - b));

    const int w = area.getWidth(), h = area.getHeight();

    if (dragZone == leftEdgeZone)
    {
        // On the left side a positive dx narrows the content. With a width of 200, a minimum of
        // 100 and dx = 150, dx is cut to 100.
        if (w - dx < minimum.getWidth())        dx = w - minimum.getWidth();
        else if (w - dx > maximum.getWidth())   dx = w - maximum.getWidth();
    }
    else
    {
        if (w + dx < minimum.getWidth())        dx = minimum.getWidth() - w;
        else if (w + dx > maximum.getWidth())   dx = maximum.getWidth() - w;
    }

    if (h + dy < minimum.getHeight())           dy = minimum.getHeight() - h;
    else if (h + dy > maximum.getHeight())      dy = maximum.getHeight() - h;

    if (dragZone == leftEdgeZone)
        area = area.withX (area.getX() + dx).withWidth (juce::jmax (0, w - dx));
    else
        area = area.withSize (juce::jmax (0, w + dx), juce::jmax (0, h + dy));

    // The rectangle is passed by reference before the frame is sized, so a change the listener
    // makes to it carries into the bounds below.
    if (listener != nullptr)
        listener->DialogBoundsChanged (area);

    setBounds (area.getX() - o - b, area.getY() - o - titleBarHeight,
               area.getWidth() + 2 * o + 2 * b, area.getHeight() + 2 * o + titleBarHeight + b);
}

//==============================================================================
bool SafeDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && closeButton->isEnabled() && shown)
    {
        // The click is delivered later through the message queue, so Escape passes the same
        // CanCloseDialog question as the mouse. The key counts as used even if the listener then
        // refuses.
        closeButton->triggerClick();
        return true;
    }

    return false;
}

juce::Colour SafeDialog::colourOf (int colourId, juce::Colour fallback)
{
    // Under a look and feel that does not know the frame (a plug-in host's, a test's), the
    // default theme's colours.
    if (isColourSpecified (colourId) || getLookAndFeel().isColourSpecified (colourId))
        return findColour (colourId);

    return fallback;
}

void SafeDialog::paint (juce::Graphics& g)
{
    // The resize border on the left, right and bottom is left unpainted. A resizable 214 x 137
    // frame paints an area of 202 x 131 starting at x = 6.
    const int b = border();
    const int w = juce::jmax (0, getWidth() - 2 * b);
    const int h = juce::jmax (0, getHeight() - b);
    // A frame lower than the title bar gets a shortened bar, which keeps the body height below
    // from going negative.
    const int t = juce::jmin (h, titleBarHeight);

    g.setColour (colourOf (titleBarColourId, juce::Colour (0xff896aa8)));
    g.fillRect (b, 0, w, t);

    g.setColour (colourOf (titleTextColourId, juce::Colour (0xff010101)));
    g.setFont (juce::Font (14.0f));
    g.drawText (title, b + 5, 1, juce::jmax (0, w - 10), juce::jmax (0, t - 2),
                juce::Justification::centredLeft, true);

    g.setColour (colourOf (backgroundColourId, juce::Colour (0xff282828)));
    g.fillRect (b, t, w, h - t);

    // The outline is drawn after the fills, which would otherwise cover it; the content starts one
    // pixel further in and leaves it visible.
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (b, 0, w, t);
    g.drawRect (b, 0, w, h);
}

void SafeDialog::resized()
{
    // The extra pixel keeps the button off the right outline: a resizable frame 214 wide puts it
    // at x = 214 - 6 - 29 - 1 = 178.
    closeButton->setTopLeftPosition (getWidth() - border() - closeButton->getWidth() - 1, 0);
}

void SafeDialog::buttonClicked (juce::Button* button)
{
    // A click queued by Escape can arrive after the dialog has been closed another way, so shown
    // is checked again.
    if (button != closeButton.get() || ! shown)
        return;

    if (listener != nullptr)
    {
        // The listener may delete this dialog while answering, so the safe pointer is tested
        // before a member is touched again.
        juce::Component::SafePointer<SafeDialog> self (this);
        const bool allowed = listener->CanCloseDialog (dialogId);

        if (self == nullptr || ! allowed)
            return;
    }

    CloseDialog();
}

void SafeDialog::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Neither the host nor the content matters here when it merely moves.
    if (! wasResized)
        return;

    if (&component == host.getComponent())
    {
        PlaceInHost (false);
    }
    else if (followContentSize && &component == content.getComponent())
    {
        // The frame grows around the new content size as in ShowDialog: 200 x 100 becomes 214 x
        // 137 when resizable, which in turn moves the close button.
        setSize (component.getWidth() + 2 * outlineWidth + 2 * border(),
                 component.getHeight() + titleBarHeight + 2 * outlineWidth + border());
    }
}

void SafeDialog::handleAsyncUpdate()
{
    if (! shown)
        return;

    // Taking the focus can run other components' callbacks, and one of them might delete this
    // dialog before the listener is called.
    juce::Component::SafePointer<SafeDialog> self (this);

    if (isShowing())
        grabKeyboardFocus();

    if (self != nullptr && listener != nullptr)
        listener->DialogShown();
}

std::unique_ptr<juce::ComponentTraverser> SafeDialog::createKeyboardFocusTraverser()
{
    // The traverser gets the content current at the time of the call, so a frame shown again with
    // other content asks the new one.
    return std::make_unique<ContentFirstTraverser> (content.getComponent());
}

//==============================================================================
void SafeDialog::rememberFocus()
{
    // Shown again while open, the focus is our own: keep the one to give back on close.
    auto* focus = juce::Component::getCurrentlyFocusedComponent();

    // With no focused component a null is stored, and CloseDialog then has nothing to give back.
    if (focus == nullptr || ! (focus == this || isParentOf (focus)))
        previousFocus = focus;
}

void SafeDialog::attachHost (juce::Component* newHost)
{
    // An unchanged host keeps its registrations. Otherwise the old host is released first, so the
    // frame listens to one host at a time.
    if (newHost == host.getComponent())
        return;

    detachHost();
    host = newHost;

    if (newHost != nullptr)
    {
        newHost->addComponentListener (this);
        newHost->addKeyListener (escapeWatcher.get());
    }
}

void SafeDialog::detachHost()
{
    // The pointer is null after an earlier detach or once the host is deleted, so repeated calls
    // do no harm.
    if (auto* h = host.getComponent())
    {
        h->removeComponentListener (this);
        h->removeKeyListener (escapeWatcher.get());
    }

    host = nullptr;
}
