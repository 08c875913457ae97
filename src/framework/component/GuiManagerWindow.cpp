// The window root's window: layout, zoom and sizes, module load and unload, the side panel, the
// zoom view's scrolling and the editor it sits in. The deferred work and the commands are in
// GuiManager.cpp.
#include "framework/component/GuiManager.h"

#include "framework/component/MPEMappingService.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/PluginShell.h"
#include "framework/component/PluginToolbar.h"
#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "dialogs/SafeDialogManager.h"
#include "services/ZTPrefs.h"
#include "ui/ZTComponentInterface.h"

namespace guimanagerwindow
{
// The module's MPE notifications: the mode, then the settings changed.
constexpr int mpeModeEvent = 44;
constexpr int mpeChangedEvent = 46;

// Only the first window of the process to paint does the first-paint work.
std::atomic<bool> firstPaintDone { false };

// Every use of the interface options in this file sits behind this check, so with no user
// registered the zoom, theme and tooltip choices are neither read nor stored.
bool hasPrefs()
{
    return ZTPrefs::GetUserCount() > 0;
}
} // namespace guimanagerwindow

// Takes ownership of the strip; null just removes the present one. The new strip is added without
// being made visible, so whoever shows it decides when, while the closing layout already gives it
// its place.
void GuiManager::SetNoticeWindow (std::unique_ptr<juce::Component> strip)
{
    if (noticeWindow != nullptr)
        removeChildComponent (noticeWindow.get());

    noticeWindow = std::move (strip);

    if (noticeWindow != nullptr)
        addChildComponent (*noticeWindow);

    resized();
}

// Cuts the window up in a fixed order: the toolbar takes the top, the side panel the left of what
// remains, and the content gets the rest. Height is not checked like width, so the bands below are
// clamped to it.
void GuiManager::resized()
{
    const int width = getWidth(), height = getHeight();

    if (width <= 0)
        return;

    auto area = getLocalBounds();
    auto* viewport = shell != nullptr ? shell->GetViewport() : nullptr;
    auto* panel = shell != nullptr ? shell->GetSidePanel() : nullptr;

    if (toolbar != nullptr)
    {
        auto& bar = toolbar->GetToolbarComponent();

        // A hidden bar takes no height, which is how UnloadPlugin returns the toolbar's band to
        // the rest of the window.
        if ((core.GetModule() != nullptr || viewport != nullptr) && bar.isVisible())
        {
            const int barHeight = juce::jmin (toolbarHeight, height);
            bar.setBounds (0, 0, width, barHeight);
            area.removeFromTop (barHeight);
        }
    }

    if (panel != nullptr)
    {
        const int panelWidth = juce::jmin (tabPanelWidth, area.getWidth());
        panel->setBounds (0, area.getY(), panelWidth, area.getHeight());
        area.removeFromLeft (panelWidth);
    }

    if (layoutContainer)
    {
        // With a zoom view only the view is placed, one pixel inside the area on each side: an
        // area of 800 by 600 gives 798 by 598. The clamp keeps an area under two pixels from
        // yielding a negative size.
        if (viewport != nullptr)
            viewport->setBounds (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2),
                                 juce::jmax (0, area.getHeight() - 2));
        else if (ownContainer != nullptr)
            ownContainer->setBounds (area);
    }

    if (noticeWindow != nullptr)
    {
        // The strip is laid over the bottom of the window and not taken out of the content's area,
        // so showing or hiding it never moves the content. That is also why it has to come to the
        // front.
        const int stripHeight = juce::jmin (statusStripHeight, height);
        const juce::Rectangle<int> strip (0, height - stripHeight, width, stripHeight);
        // A fade ends by putting the strip where it was when the fade began: a running one is
        // finished first, on the strip's own animator (the product's strip fades itself), so
        // that the strip then stays in its new place.
        if (noticeWindow->getBounds() != strip)
        {
            if (auto* ownAnimator = dynamic_cast<juce::ComponentAnimator*> (noticeWindow.get()))
                ownAnimator->cancelAllAnimations (true);
            else
                juce::Desktop::getInstance().getAnimator().cancelAnimation (noticeWindow.get(), true);
        }

        noticeWindow->setBounds (strip);
        noticeWindow->toFront (false);
    }

    // A resize must not bring the dialog manager into being, so only an existing one learns the
    // new backdrop size.
    if (auto* dialogs = SafeDialogManager::getInstanceWithoutCreating())
        dialogs->SetBackdropSize (width, height);

    // With no module loaded the stored zoom stays as it is, so resizing an empty window does not
    // overwrite the user's last choice. Standalone and plugin keep separate values.
    if (core.GetModule() != nullptr && zoomByTransform && guimanagerwindow::hasPrefs())
    {
        auto* options = ZTPrefs::GetInterfaceOptions();

        if (ZTComponent::IsStandalone())
        {
            options->windowZoom = GetTransformScale();
        }
        else
        {
            zoom = GetTransformScale();
            options->lastPluginZoom = zoom;
        }
    }
}

void GuiManager::paint (juce::Graphics&)
{
    // The exchange returns the old value, so among all windows of the process just one paint sees
    // false and raises the work.
    if (! guimanagerwindow::firstPaintDone.exchange (true))
        RaisePending (firstPaintPending);
}

void GuiManager::ResetFirstPaintForTests() noexcept
{
    guimanagerwindow::firstPaintDone = false;
}

//==============================================================================
juce::AudioProcessorEditor* GuiManager::activeEditor() const
{
    auto* processor = core.GetProcessor();
    return processor != nullptr ? processor->GetAudioProcessor().getActiveEditor() : nullptr;
}

// The enclosing editor wins over a document window further out; the document window is the target
// only when no editor is among the parents.
juce::Component* GuiManager::windowToResize() const
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;

    return findParentComponentOfClass<juce::DocumentWindow>();
}

// Does nothing while the processor has no active editor, since the size limits to be lifted and
// restored belong to that editor. The target keeps its top left corner.
void GuiManager::resizeWindowTo (int width, int height)
{
    auto* editor = activeEditor();

    if (editor == nullptr)
        return;

    // The old ratio would bend the new size; the window's own ratio returns once it is set.
    if (auto* constrainer = editor->getConstrainer())
        constrainer->setFixedAspectRatio (0.0);

    if (auto* target = windowToResize())
        target->setBounds (target->getX(), target->getY(), width, height);

    // A fixed ratio returns only with a module loaded. Zero means no fixed ratio to the
    // constrainer, so a negative result is raised to zero and leaves the window free.
    if (core.GetModule() != nullptr)
        if (auto* constrainer = editor->getConstrainer())
            constrainer->setFixedAspectRatio (juce::jmax (0.0, GetAspectRatio()));
}

juce::Point<int> GuiManager::GetZoomedSize (double factor) const
{
    const auto content = ownContainer != nullptr ? ownContainer->GetContentBounds() : juce::Rectangle<int>();
    const double width = content.getWidth() + (IsTabPanelShowing() ? tabPanelWidth : 0);
    const double height = content.getHeight();

    // Within one percent of full size the unscaled numbers are returned, with no rounding through
    // the ratio.
    if (factor >= 0.99 && factor <= 1.01)
        return { (int) width, (int) height + toolbarHeight };

    const bool barIsChild = toolbar != nullptr && toolbar->GetToolbarComponent().getParentComponent() == this;
    const double ratio = width / (height + (barIsChild ? toolbarHeight : 0));
    const double zoomedWidth = width * factor;
    // Empty content makes the ratio zero or not a number; both fail the comparison and give height
    // 0 instead of a division by zero.
    const double zoomedHeight = ratio > 0.0 ? zoomedWidth / ratio : 0.0;
    return { (int) (zoomedWidth + 0.5), (int) (zoomedHeight + 0.5) };
}

void GuiManager::SetZoom (double factor, bool remember)
{
    const bool standalone = ZTComponent::IsStandalone();

    if (standalone && guimanagerwindow::hasPrefs())
        ZTPrefs::GetInterfaceOptions()->windowZoom = factor;

    juce::Logger::writeToLog ("GuiManager::SetZoom(" + juce::String (factor) + "," + (remember ? "true" : "false") + ")");
    const auto size = GetZoomedSize (factor);
    juce::Logger::writeToLog ("GuiManager::SetZoom updated zoom size = " + juce::String (factor));

    resizeWindowTo (size.x, size.y);

    // Written after the resize on purpose to keep: a layout run by the resize may store the
    // transform's scale in the same option, and this puts the requested factor last.
    if (remember && ! standalone && guimanagerwindow::hasPrefs())
        ZTPrefs::GetInterfaceOptions()->lastPluginZoom = factor;

    juce::Logger::writeToLog ("GuiManager::SetZoom() Exit");

    if (shell != nullptr)
        shell->SetZoom (factor);
}

// Sets the content to the module's unscaled size and the window to the scaled total. With no side
// panel, a toolbar of 40 and a scale of 1.25, a module of 800 by 560 asks for 1000 by 750.
void GuiManager::SetModuleSize (int width, int height, double scale)
{
    // Written as a negated comparison so that a scale that is not a number is refused along with
    // zero and negative ones.
    if (ownContainer == nullptr || ! (scale > 0.0))
        return;

    ownContainer->SetContentBounds ({ 0, 0, width, height });
    const int sidePanel = IsTabPanelShowing() ? tabPanelWidth : 0;
    resizeWindowTo (juce::roundToInt ((width + sidePanel) * scale), juce::roundToInt ((height + toolbarHeight) * scale));

    if (! ZTComponent::IsStandalone() && guimanagerwindow::hasPrefs())
        ZTPrefs::GetInterfaceOptions()->lastPluginZoom = scale;
}

void GuiManager::SetContainerSize (int width, int height)
{
    if (ownContainer == nullptr)
        return;

    // The differences must be taken before the container changes. Growing it from 800 by 600 to
    // 900 by 650 adds 100 and 50 to this component and to the editor, so everything around the
    // container keeps its size.
    const int dw = width - ownContainer->getWidth();
    const int dh = height - ownContainer->getHeight();
    ownContainer->setSize (width, height);
    ownContainer->SetContentBounds ({ 0, 0, width, height });
    setSize (getWidth() + dw, getHeight() + dh);

    if (auto* editor = activeEditor())
        editor->setSize (editor->getWidth() + dw, editor->getHeight() + dh);
}

//==============================================================================
void GuiManager::OnModuleLoaded()
{
    // Shown before the layout at the end, which reserves height only for a visible bar.
    if (toolbar != nullptr)
        toolbar->GetToolbarComponent().setVisible (true);

    // The MPE settings below tell the module the mode with the rest, so it hears each once.
    auto* mpeSettings = core.GetMPEMapping();
    applyMPEMode (guimanagerwindow::hasPrefs() && ZTPrefs::GetInterfaceOptions()->mpeMode, mpeSettings == nullptr);

    const bool standalone = ZTComponent::IsStandalone();

    // Raised here and carried out later, not run inside the load. A standalone program gets the
    // command line, a plugin the host start, never both.
    if (standalone)
        RaisePending (newCommandLinePending);

    if (failedState.isValid())
        RaisePending (applyFailedStatePending);

    if (! standalone)
        RaisePending (hostStartPending);

    // The stored theme, chosen in the preferences, holds from the start, not only from the next
    // change of preferences.
    if (ownContainer != nullptr && ownContainer->GetThemeCount() > 1 && guimanagerwindow::hasPrefs())
        if (const auto theme = ZTPrefs::GetInterfaceOptions()->activeTheme; theme.isNotEmpty())
            ownContainer->SetTheme (theme);

    if (shell != nullptr)
        shell->ApplyCablePrefs();

    if (mpeSettings != nullptr)
        mpeSettings->SendMPESettingsToModule();

    if (shell != nullptr)
        shell->ModuleLoaded();

    // Comes last, when the bar is visible and the shell knows the module, so that the layout sees
    // the final state.
    resized();
}

// The listener hears both this component and the container. Pass the same one to DetachFromEditor,
// or it stays registered with both.
void GuiManager::AttachToEditor (juce::Component& editor, juce::ActionListener* listener)
{
    setVisible (true);
    editor.addChildComponent (this);

    if (listener != nullptr)
    {
        addActionListener (listener);

        if (ownContainer != nullptr)
            ownContainer->addActionListener (listener);
    }
}

void GuiManager::DetachFromEditor (juce::Component& editor, juce::ActionListener* listener)
{
    if (listener != nullptr)
    {
        removeActionListener (listener);

        if (ownContainer != nullptr)
            ownContainer->removeActionListener (listener);
    }

    // If another editor has adopted this component meanwhile, it is left there.
    if (getParentComponent() == &editor)
        editor.removeChildComponent (this);
}

// Dialogs close first, then the shell resets its preset and drops the module, and the toolbar
// loses the module's items. The layout runs once the bar is hidden and the panel closed, so
// neither keeps its old space by mistake.
void GuiManager::UnloadPlugin()
{
    juce::Logger::writeToLog ("GuiManager::Unload Plugin enter");

    if (auto* dialogs = SafeDialogManager::getInstanceWithoutCreating())
        dialogs->CloseAll();

    if (shell != nullptr)
    {
        shell->NewPreset (true);
        shell->UnloadModule();
    }

    if (toolbar != nullptr)
    {
        toolbar->RemoveModuleItems();
        toolbar->GetToolbarComponent().setVisible (false);
    }

    ShowTabWindow (false, 2, true);
    resized();
    juce::Logger::writeToLog ("GuiManager::Unload Plugin exit");
}

//==============================================================================
void GuiManager::ShowTabWindow (bool show, int tab, bool broadcast)
{
    // The shell acts before the two fields change, so during its call they still hold the previous
    // panel state.
    if (shell != nullptr)
        shell->ShowTabWindow (show, tab, broadcast);

    showTab = show;
    currentTab = tab;
}

int GuiManager::GetCurrentTab() const
{
    // The shell's answer counts, not the field set by ShowTabWindow; without a shell the tab is 2,
    // the one UnloadPlugin also selects.
    return shell != nullptr ? shell->GetCurrentTab() : 2;
}

bool GuiManager::IsTabWindowShowing() const
{
    return IsTabPanelShowing();
}

void GuiManager::SetMPEMode (bool on)
{
    applyMPEMode (on, true);
}

// Passes the mode to the shell and, if asked, to the module. OnModuleLoaded withholds the module's
// part when the MPE service is going to send it; SetMPEMode always asks for it.
void GuiManager::applyMPEMode (bool on, bool tellModule)
{
    juce::Logger::writeToLog (juce::String ("MPE Mode = ") + (on ? "true" : "false"));
    usingMPEInPreset = on;

    if (shell != nullptr)
        shell->SetMPEMode (on);

    if (ownContainer != nullptr)
    {
        if (auto* m = core.GetModule(); m != nullptr && tellModule)
        {
            m->SendEvent (guimanagerwindow::mpeModeEvent, on ? 1.0 : 0.0, nullptr);
            m->SendEvent (guimanagerwindow::mpeChangedEvent, 0.0, nullptr);
        }

        ownContainer->RepaintAll();
    }
}

void GuiManager::ScrollViewportTo (int x, int y, bool animate)
{
    auto* viewport = shell != nullptr ? shell->GetViewport() : nullptr;

    if (viewport == nullptr)
        return;

    if (! animate)
    {
        // An animation still running would pull the view away from this position at its next step.
        stopTimer (scrollTimer);
        viewport->setViewPosition (x, y);
        return;
    }

    // A new target restarts the animation from wherever the view is now.
    scrollStart = viewport->getViewPosition();
    scrollEnd = { x, y };
    scrollProgress = 0.0;
    // AnimateScrollStep needs ten steps to arrive, so at 15 ms each the move takes about 150 ms.
    startTimer (scrollTimer, 15);
}

void GuiManager::AnimateScrollStep()
{
    auto* viewport = shell != nullptr ? shell->GetViewport() : nullptr;

    if (viewport == nullptr)
    {
        stopTimer (scrollTimer);
        return;
    }

    scrollProgress += 0.1;

    // Ten additions of 0.1 in floating point end just below 1, so without this snap an eleventh
    // step would overshoot the target by a tenth of the way.
    if (scrollProgress >= 0.95)
        scrollProgress = 1.0;

    // Each position is computed from the start, so the cut-off fractions do not add up. From 0 to
    // 200, the fifth step stands at 100 and the last exactly at 200.
    const auto progress = (float) scrollProgress;
    const int dx = (int) ((float) (scrollEnd.x - scrollStart.x) * progress);
    const int dy = (int) ((float) (scrollEnd.y - scrollStart.y) * progress);
    viewport->setViewPosition (scrollStart.x + dx, scrollStart.y + dy);

    if (scrollProgress >= 1.0)
        stopTimer (scrollTimer);
}

void GuiManager::StartAutoScroll (bool on)
{
    if (shell == nullptr || shell->GetViewport() == nullptr)
        return;

    auto& desktop = juce::Desktop::getInstance();

    if (on)
    {
        // JUCE then repeats drag events every 50 ms even when the mouse is still, so a dragged
        // item keeps up with the view moving beneath it. An interval of 0 turns the repeat off.
        desktop.beginDragAutoRepeat (50);
        startTimer (autoScrollTimer, 50);
    }
    else
    {
        desktop.beginDragAutoRepeat (0);
        stopTimer (autoScrollTimer);
    }
}

void GuiManager::autoScrollStep()
{
    auto* viewport = shell != nullptr ? shell->GetViewport() : nullptr;

    if (viewport == nullptr)
        return;

    bool held = false;

    // One pressed mouse button or touch is enough; with none held the view stays put although the
    // timer runs.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        held = held || source.isDragging();

    // Measured against the view itself, so its border zones are its own edges.
    if (held)
    {
        const auto mouse = viewport->getMouseXYRelative();
        // The border zone is 30 pixels wide and 40 pixels is the most the view moves in one step.
        viewport->autoScroll (mouse.x, mouse.y, 30, 40);
    }
}

void GuiManager::ComponentHovered (ZTComponent* component)
{
    if (guimanagerwindow::hasPrefs())
    {
        auto* options = ZTPrefs::GetInterfaceOptions();

        // Either option alone lets the bubble through; only with both off is the hover dropped.
        if (! options->showTooltipsOnMouseDown && ! options->showTooltipsWhenAdjustingAControl)
            return;
    }

    tooltips->ComponentHovered (component);
}
