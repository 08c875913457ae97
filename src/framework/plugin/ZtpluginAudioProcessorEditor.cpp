/*
 * Sizes, scales and tears down the window around a window root that it borrows from the core. The
 * constructor starts from an unscaled size, applies the zoom and the screen's limits and calls
 * setSize, which makes JUCE call resized(), where a transform stretches the root over the window.
 * Later changes come in as messages to actionListenerCallback, whose resizing branches each finish
 * by fixing the aspect ratio again. The core and the root can both be null, so they are tested
 * before use. The destructor takes back what the constructor registered or attached, and notes the
 * window's state first while the root is still there to ask.
 */
#include "framework/plugin/ZtpluginAudioProcessorEditor.h"

#include "framework/component/ControlMappingService.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/host/ZTModule.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"
#include "ui/DrovixGLManager.h"

namespace
{
void processorEditorLog (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

// Null while no user exists; callers then go on without preferences, so no saved window size is
// used, OpenGL stays off and nothing is noted on closing.
ZTPrefsOptions* processorEditorOptions()
{
    return ZTPrefs::GetUserCount() > 0 ? ZTPrefs::GetInterfaceOptions() : nullptr;
}
} // namespace

ZtpluginAudioProcessorEditor::ZtpluginAudioProcessorEditor (ZtpluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    processorEditorLog ("ZtpluginAudioProcessorEditor::ZtpluginAudioProcessorEditor() ENTER instance (" + instanceName() + ")");
    setResizable (true, true);

    auto* core = processor.GetCore();
    gui = core != nullptr ? core->GetGuiManager() : nullptr;
    auto* container = core != nullptr ? core->GetContainer() : nullptr;

    if (gui != nullptr)
        gui->AttachToEditor (*this, this);

    if (core != nullptr && core->GetControlMapping() != nullptr)
        if (auto* keys = core->GetControlMapping()->GetKeyListener())
            addKeyListener (keys);

    // These sizes stand when no module is loaded: the zoom, the minimum size and the fit to the
    // screen are then all skipped.
    int width = noModuleWidth, height = noModuleHeight;
    auto* options = processorEditorOptions();

    if (gui != nullptr && container != nullptr && moduleLoaded())
    {
        double zoom = 1.0;
        width = gui->GetDefaultWidth();
        height = gui->GetDefaultHeight();

        if (! ZTComponent::IsStandalone())
        {
            zoom = gui->GetZoom();
            gui->ShowTabWindow (gui->GetShowTab(), gui->GetCurrentTabMember(), false);
            // Read again after ShowTabWindow, so that a default size which changed with the panel
            // is the one used.
            width = gui->GetDefaultWidth();
            height = gui->GetDefaultHeight();
        }
        else if (options != nullptr)
        {
            const bool hasComponents = container->GetNumComponents() > 0;

            // A width of -1 means that no window size has been saved yet, and the defaults stay.
            if (options->windowWidth != -1)
            {
                // Without components the saved size is used as it is, at zoom 1.0. With components
                // only the saved zoom counts, and the size is worked out from the defaults.
                if (! hasComponents)
                {
                    width = options->windowWidth;
                    height = options->windowHeight;
                }
                else
                {
                    gui->SetZoom (options->windowZoom, true);
                    zoom = options->windowZoom;
                }
            }

            gui->ShowTabWindow (options->lastStandaloneShowTab, options->lastTabShowing, false);

            if (options->lastStandaloneShowTab && hasComponents)
            {
                gui->SetZoom (zoom, true);
                // The width was read before ShowTabWindow, so the panel is added by hand. It is
                // added before the zoom is multiplied in, so the panel grows too: at zoom 1.5 it
                // takes 1.5 times tabPanelWidth.
                width += GuiManager::tabPanelWidth;
            }
        }

        // The container's minimum is compared with the unscaled size; the zoom is applied to the
        // result.
        width = juce::jmax (width, container->GetMinimumSize().getWidth());
        height = juce::jmax (height, container->GetMinimumSize().getHeight());

        if (zoom != 1.0)
        {
            // The cast cuts the fraction off: 1001 at zoom 1.5 gives 1501.
            width = (int) (width * zoom);
            height = (int) (height * zoom);
            processorEditorLog ("ZtpluginAudioProcessorEditor::ZtpluginAudioProcessorEditor() lastZoom = " + juce::String (zoom)
                                + " adjusting width and height to (" + juce::String (width) + "," + juce::String (height) + ")");
        }

        const auto fitted = fitToScreen (width, height,
                                         "ZtpluginAudioProcessorEditor::ZtpluginAudioProcessorEditor() Initial show and fx window was bigger than screen -> resizing to ");
        width = fitted.x;
        height = fitted.y;
    }

    // Runs resized() before it returns, so the root is already scaled, and a loaded module has
    // been sent its size event, when the lines below run.
    setSize (width, height);
    UpdateResizeLimits();

    if (gui != nullptr)
        gui->SetZoomByTransform (true);

    auto* gl = core != nullptr ? core->GetGLManager() : nullptr;

    if (options != nullptr && options->useOpenGL && gl != nullptr)
    {
        // JUCE takes a renderer only while the context is unattached, so this comes before
        // attachTo.
        glContext.setRenderer (gl);
        glContext.attachTo (*this);

        if (options->doOpenGLCheck)
        {
            gl->addActionListener (this);
            // Remembers that this editor is registered, so that the destructor and the
            // OPENGL_UNSUPPORTED branch remove it only if it was added.
            listensToGL = true;
            gl->AttachContext (&glContext);
        }
    }

    // UpdateResizeLimits fixes the ratio only for a container with components; this call also
    // covers a module whose container has none.
    if (moduleLoaded())
        UpdateAspectRatio();

    processorEditorLog ("ZtpluginAudioProcessorEditor::ZtpluginAudioProcessorEditor() EXIT instance (" + instanceName() + ")");
}

ZtpluginAudioProcessorEditor::~ZtpluginAudioProcessorEditor()
{
    processorEditorLog ("ZtpluginAudioProcessorEditor::~ZtpluginAudioProcessorEditor() ENTER instance (" + instanceName() + ")");
    juce::PopupMenu::dismissAllActiveMenus();

    auto* core = processor.GetCore();

    if (core != nullptr && core->GetControlMapping() != nullptr)
        if (auto* keys = core->GetControlMapping()->GetKeyListener())
            removeKeyListener (keys);

    // Must come before DetachFromEditor: it asks the root whether the panel shows, and reads this
    // window's size.
    RememberWindowInPrefs();

    // The renderer belongs to the core, not to this window, so the context lets go of it before
    // the window's members are destroyed.
    if (IsOpenGLAttached())
        glContext.detach();

    if (listensToGL && core != nullptr)
        if (auto* gl = core->GetGLManager())
            gl->removeActionListener (this);

    // The window root outlives this window: it leaves it, it is not deleted with it.
    if (gui != nullptr)
    {
        gui->DetachFromEditor (*this, this);
        // Clears this window's stretch, so that the root does not carry it into the next editor.
        gui->setTransform ({});
    }

    processorEditorLog ("ZtpluginAudioProcessorEditor::~ZtpluginAudioProcessorEditor() EXIT instance (" + instanceName() + ")");
}

// The panel's state is noted under any host, the size only standalone. The size is the window's
// real one, with zoom and panel included.
void ZtpluginAudioProcessorEditor::RememberWindowInPrefs()
{
    auto* options = processorEditorOptions();

    if (options == nullptr || gui == nullptr || ! moduleLoaded())
        return;

    options->showingTab = gui->IsTabPanelShowing();

    if (ZTComponent::IsStandalone())
    {
        options->windowWidth = getWidth();
        options->windowHeight = getHeight();
        options->lastStandaloneShowTab = gui->IsTabPanelShowing();
    }
}

//==============================================================================
bool ZtpluginAudioProcessorEditor::moduleLoaded() const
{
    return processor.GetCore() != nullptr && processor.GetCore()->GetModule() != nullptr;
}

juce::String ZtpluginAudioProcessorEditor::instanceName() const
{
    return processor.GetCore() != nullptr ? processor.GetCore()->GetInstanceName() : juce::String();
}

// Returns the size unchanged if it fits, otherwise the largest size of the root's aspect ratio
// inside the area less its margins. On an area of 1000 x 700 with ratio 2.0, a window of 1400 x
// 700 gives byWidth 990 / 2 = 495 and byHeight 670; the smaller one wins, so the result is 990 x
// 495.
juce::Point<int> ZtpluginAudioProcessorEditor::fitToScreen (int width, int height, const juce::String& logPrefix) const
{
    const auto area = processor.GetUserArea();

    // Without a display there is no screen to fit.
    if (area.isEmpty() || gui == nullptr)
        return { width, height };

    const int panel = gui->IsTabPanelShowing() ? GuiManager::tabPanelWidth : 0;

    if (area.getWidth() >= width - panel && area.getHeight() >= height - screenMarginY)
        return { width, height };

    const double aspect = gui->GetAspectRatio();
    const double byWidth = (area.getWidth() - screenMarginX) / aspect;
    const double byHeight = area.getHeight() - screenMarginY;

    height = (int) juce::jmin (byWidth, byHeight);
    // The side that limits takes its full room and the other follows from the ratio: with ratio
    // 1.0 on the same area, byHeight 670 is below byWidth 990 and the result is 670 x 670.
    width = byWidth <= byHeight ? area.getWidth() - screenMarginX : (int) (byHeight * aspect);
    processorEditorLog (logPrefix + juce::String (width) + " x " + juce::String (height));
    return { width, height };
}

void ZtpluginAudioProcessorEditor::UpdateResizeLimits()
{
    auto* core = processor.GetCore();
    auto* container = core != nullptr ? core->GetContainer() : nullptr;

    if (container == nullptr || gui == nullptr)
        return;

    const auto smallest = container->GetMinimumSize();
    const auto largest = container->GetMaximumSize();
    // The container's largest size does not count the side panel and the toolbar, so both are
    // added to the upper limits.
    setResizeLimits (smallest.getWidth(), smallest.getHeight(),
                     largest.getWidth() + GuiManager::tabPanelWidth, largest.getHeight() + GuiManager::toolbarHeight);

    if (auto* constrainer = getConstrainer(); constrainer != nullptr && container->GetNumComponents() > 0)
        constrainer->setFixedAspectRatio (juce::jmax (0.0, gui->GetAspectRatio()));
}

void ZtpluginAudioProcessorEditor::UpdateAspectRatio()
{
    // JUCE reads a ratio of 0 as no fixed ratio, so a negative answer from the root leaves the
    // window free instead of being passed on.
    if (auto* constrainer = getConstrainer(); constrainer != nullptr && gui != nullptr && moduleLoaded())
        constrainer->setFixedAspectRatio (juce::jmax (0.0, gui->GetAspectRatio()));
}

//==============================================================================
void ZtpluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}

void ZtpluginAudioProcessorEditor::resized()
{
    if (gui == nullptr)
        return;

    const int defaultWidth = gui->GetDefaultWidth();
    const int defaultHeight = gui->GetDefaultHeight();
    auto* module = processor.GetModule();

    // Besides covering the window without a module, this keeps the divisions below from a zero
    // default size; the root then simply fills the window, unscaled.
    if (module == nullptr || defaultWidth <= 0 || defaultHeight <= 0)
    {
        gui->setTransform ({});
        gui->setBounds (getLocalBounds());
        return;
    }

    // The window root keeps its unscaled size (the window's bounds scaled back) and is stretched
    // over the window.
    const auto scale = juce::AffineTransform::scale ((float) getWidth() / (float) defaultWidth,
                                                     (float) getHeight() / (float) defaultHeight);
    gui->setTransform (scale);
    // With a default of 800 x 600 and a window of 1200 x 900, the root stays 800 x 600 and the
    // transform draws it 1.5 times as large.
    gui->setBounds (0, 0, defaultWidth, defaultHeight);
    // The module is told the window's real size, not the root's unscaled one.
    module->HandleEvent (nullptr, windowSizeEvent, 0.0, 0, getWidth(), getHeight(), nullptr);
}

void ZtpluginAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    processorEditorLog ("ZtpluginAudioProcessorEditor::actionListenerCallback message=" + message);

    if (gui == nullptr)
        return;

    if (message == "TAB_PANEL_SHOWN" || message == "TAB_PANEL_HIDDEN")
    {
        // The root's size is the divisor below.
        if (gui->getWidth() <= 0 || gui->getHeight() <= 0)
            return;

        // The present stretch is measured first and kept, so showing or hiding the panel changes
        // the width but not the scale. For a root of 800 x 600 in a window of 1200 x 900 both
        // factors are 1.5; if the panel were 200 wide, showing it would give (800 + 200) * 1.5 =
        // 1500 by 900.
        const double horizontal = (double) getWidth() / gui->getWidth();
        const double vertical = (double) getHeight() / gui->getHeight();
        const int panel = message == "TAB_PANEL_SHOWN" ? GuiManager::tabPanelWidth : -GuiManager::tabPanelWidth;
        const int newWidth = (int) ((gui->getWidth() + panel) * horizontal);
        const int newHeight = (int) (gui->getHeight() * vertical);

        processorEditorLog ("ZtpluginAudioProcessorEditor::actionListenerCallback horizScale:" + juce::String (horizontal)
                            + " vertScale: " + juce::String (vertical) + " to new size of (" + juce::String (newWidth)
                            + "," + juce::String (newHeight) + ")");

        // The old ratio no longer suits the new width, so it is lifted for the resize;
        // UpdateAspectRatio then sets the new one.
        if (auto* constrainer = getConstrainer())
            constrainer->setFixedAspectRatio (0.0);

        setSize (newWidth, newHeight);
        UpdateAspectRatio();
    }
    else if (message == "Plugin_Initial_Resize")
    {
        UpdateResizeLimits();
        const auto fitted = fitToScreen (gui->GetDefaultWidth(), gui->GetDefaultHeight(),
                                         "ZtpluginAudioProcessorEditor::actionListenerCallback message == PLUGIN_INITIAL_RESIZE Initial show and fx window was bigger than screen -> resizing to ");
        setSize (fitted.x, fitted.y);
        UpdateAspectRatio();
    }
    else if (message == "changing_layout")
    {
        UpdateResizeLimits();
        // Taken before setSize, because resized() replaces the root's transform; the new layout
        // thus opens at the scale the old one had.
        const double zoom = gui->GetTransformScale();
        setSize (juce::roundToInt (gui->GetDefaultWidth() * zoom), juce::roundToInt (gui->GetDefaultHeight() * zoom));
        UpdateAspectRatio();
    }
    else if (message == "OPENGL_UNSUPPORTED")
    {
        processorEditorLog ("Testing Open GL: FAILED!");

        // JUCE's isAttached answers only once the window is on screen; a context attached
        // before then must let go of its renderer too, which goes below.
        if (IsOpenGLAttached())
            glContext.detach();

        if (auto* core = processor.GetCore())
        {
            // The editor leaves the broadcaster before DeleteGLManager destroys it.
            if (auto* gl = core->GetGLManager(); gl != nullptr && listensToGL)
                gl->removeActionListener (this);

            // Detached from its context above; JUCE touches the broadcaster no more once this
            // callback returns.
            core->DeleteGLManager();
        }

        listensToGL = false;

        // Later editors of every instance draw with the software renderer too.
        if (auto* options = processorEditorOptions())
            options->useOpenGL = false;
    }
}
