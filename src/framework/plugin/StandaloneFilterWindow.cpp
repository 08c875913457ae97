/*
 * Shows the plug-in's editor in a desktop window and passes size changes both ways between them. A
 * size set by the editor goes to the content component and from there, through childBoundsChanged,
 * to the window; a size set by the window reaches the editor through resized(). The
 * followingEditor flag marks the first direction, so that the editor isn't resized by its own
 * change. The content reaches the processor through the window's holder, so the holder is made
 * before it and deleted after it.
 */
#include "framework/plugin/StandaloneFilterWindow.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/plugin/XWindowResize.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"

ZTStandaloneFilterWindow::ZTStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                    ZTStandalonePluginHolder::ProcessorFactory createProcessor)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    pluginHolder = std::make_unique<ZTStandalonePluginHolder> (std::move (createProcessor));

    // Without a processor the window stays empty, as the content component uses the processor
    // unchecked. The true makes the window follow the content's size.
    if (getAudioProcessor() != nullptr)
        setContentOwned (new MainContentComponent (*this), true);

    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);
}

ZTStandaloneFilterWindow::~ZTStandaloneFilterWindow()
{
    pluginHolder->stopPlaying();
    // Deletes the content, whose destructor still asks the holder for the processor; the holder
    // must outlive this call.
    clearContentComponent();
    pluginHolder = nullptr;
}

void ZTStandaloneFilterWindow::closeButtonPressed()
{
    // Only a refusal from ConfirmQuitWithDownloads() keeps the window open. If the processor is
    // another class, or has no core or GUI manager, the quit goes ahead unasked.
    if (auto* framework = dynamic_cast<ZtpluginAudioProcessor*> (getAudioProcessor()))
        if (auto* core = framework->GetCore())
            if (auto* gui = core->GetGuiManager(); gui != nullptr && ! gui->ConfirmQuitWithDownloads())
                return;

    // The holder keeps no plug-in state: the session lives in the last-session preset, which the
    // processor saves as it goes.
    juce::JUCEApplicationBase::quit();
}

void ZTStandaloneFilterWindow::childBoundsChanged (juce::Component* child)
{
    auto* peer = getPeer();

    // A fixed-size window's size limits would refuse the new size: it goes JUCE's way.
    if (child != nullptr && child == getContentComponent() && peer != nullptr && isResizable()
        && ! isFullScreen() && ! isMinimised())
    {
        // The window is larger than its content by the borders: with 4 pixels on each side, 800 by
        // 600 asks for 808 by 608.
        const auto borders = getContentComponentBorder();
        const juce::Rectangle<int> size (child->getWidth() + borders.getLeftAndRight(),
                                         child->getHeight() + borders.getTopAndBottom());

        // The window component takes the size once the window manager has applied it, and lays
        // the content out again at that size.
        if (size == getLocalBounds() || XWindowResize::RequestSize (*peer, size))
            return;
    }

    // Also the way for other children, and for a size request that was not taken.
    juce::DocumentWindow::childBoundsChanged (child);
}

//==============================================================================
ZTStandaloneFilterWindow::MainContentComponent::MainContentComponent (ZTStandaloneFilterWindow& filterWindow)
    : owner (filterWindow)
{
    auto* processor = owner.getAudioProcessor();
    editor.reset (processor->hasEditor() ? processor->createEditorIfNeeded()
                                         : new juce::GenericAudioProcessorEditor (*processor));

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // Called by hand because the editor got its first size before the listener was attached.
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }
}

ZTStandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        // The listener goes first, so the editor's end calls nothing here. The processor is then
        // told to forget the editor before it is deleted.
        editor->removeComponentListener (this);
        owner.getAudioProcessor()->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void ZTStandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    const auto area = getLocalBounds();
    // Bounds are set in the editor's own coordinates, before its transform. With an editor scaled
    // by 2, a content area of 1000 by 600 becomes editor bounds of 500 by 300.
    const auto topLeft = area.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

    // The window following the editor's own size must not push that size back at it.
    if (followingEditor)
        editor->setTopLeftPosition (topLeft.roundToInt());
    else
        editor->setBoundsConstrained (editor->getLocalArea (this, area.toFloat()).withPosition (topLeft).toNearestInt());
}

void ZTStandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // setSize() below calls resized() before it returns, so the flag must already be set; the
    // setter restores it on each way out.
    const juce::ScopedValueSetter<bool> following (followingEditor, true);

    if (editor == nullptr)
        return;

    const auto size = getLocalArea (editor.get(), editor->getLocalBounds());

    // A mere move ends here, as does an editor that already fits, which stops the two sizes from
    // chasing each other.
    if (size.getWidth() == getWidth() && size.getHeight() == getHeight())
        return;

    setSize (size.getWidth(), size.getHeight());
}
