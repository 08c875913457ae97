#include "app/MainWindow.h"

#include "app/MainComponent.h"
#include "framework/plugin/XWindowResize.h"
#include "store/ZTInternet.h"

MainWindow::MainWindow (const juce::String& name) : MainWindow (name, MainComponent::Options {})
{
}

MainWindow::MainWindow (const juce::String& name, MainComponent::Options options)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      false)
{
    // The native window is made once everything that sets its style is set: each such change on
    // the desktop (the title bar, resizing, a new look and feel) would make it anew.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (std::move (options)), true);
    setResizeLimits (1024, 830, 2000, 2000);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setBounds (getX(), getY(), 1024, 830);
    addToDesktop();
    setVisible (true);

    // JUCE paints a window at the next tick of a timer that runs at the display's rate, up to a
    // frame after it is shown, and the message thread waits idle until then. The first frame is
    // painted now; the window system draws it once it has mapped the window, which it does first.
    if (auto* peer = getPeer())
    {
        peer->repaint (getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }

    // After the first paint: JUCE asks for the window's place and size again at its first paint.
    SizeLimitsChanged();
}

void MainWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();

    if (! isActiveWindow() || ZTInternet::getReferenceCount() < 1)
        return;

    if (auto* client = ZTInternet::getInstance(); client->IsLoggedIn())
        client->CartRequest (getContentComponent(), 1, {});
}

void MainWindow::SizeLimitsChanged()
{
    auto* peer = getPeer();
    auto* limits = getConstrainer();

    if (peer == nullptr || limits == nullptr)
        return;

    // Also where the peer was made anew; the watch keeps them through JUCE's own rewrites.
    sizeLimits.Hold (*peer,
                     { limits->getMinimumWidth(), limits->getMinimumHeight() },
                     { limits->getMaximumWidth(), limits->getMaximumHeight() });

    if (withinLimits (getBounds()) != getBounds())
        triggerAsyncUpdate();
}

juce::Rectangle<int> MainWindow::withinLimits (juce::Rectangle<int> bounds)
{
    auto* limits = getConstrainer();

    if (limits == nullptr || isFullScreen() || isMinimised())
        return bounds;

    return bounds.withSize (juce::jlimit (limits->getMinimumWidth(), juce::jmax (limits->getMinimumWidth(), limits->getMaximumWidth()), bounds.getWidth()),
                            juce::jlimit (limits->getMinimumHeight(), juce::jmax (limits->getMinimumHeight(), limits->getMaximumHeight()), bounds.getHeight()));
}

void MainWindow::handleAsyncUpdate()
{
    const auto wanted = withinLimits (getBounds());

    if (wanted == getBounds())
        return;

    // The size alone: asked with a place too, a window manager that reads the place as the
    // window's own moves it by its border at every correction.
    if (auto* peer = getPeer(); peer == nullptr || ! XWindowResize::RequestSize (*peer, wanted.withZeroOrigin()))
        setBounds (wanted);
}

void MainWindow::resized()
{
    DocumentWindow::resized();
    SizeLimitsChanged();
    sizeLimits.WindowResized();
}

void MainWindow::moved()
{
    // A move does not put limits given up on back: a window manager that places the window again
    // at each write of its hints would have the watch answer for ever.
    DocumentWindow::moved();
    SizeLimitsChanged();
}

void MainWindow::closeButtonPressed()
{
    if (auto* content = dynamic_cast<MainComponent*> (getContentComponent()))
        content->AskBeforeQuit();
}
