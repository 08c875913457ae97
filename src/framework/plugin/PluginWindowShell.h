#pragma once

#include "framework/component/PluginShell.h"
#include "dialogs/SafeDialogListener.h"

#include <memory>

class GuiManager;
class GuiManagerViewport;
class MessageBoxRunner;
class MTK;
class PresetService;
class SafeMsgDialog;
class AccountUpdateLink;
class TabbedPanel;
class WindowEvents;
class ZTCore;
class ZtpluginAudioProcessor;
class ZTPreferencePanel;

/** The plug-in's own parts of the plugin window, as the GUI manager reaches them: the message
    and text dialogs, the MIDI side panel, the computer keyboard window and the zoom view. The
    processor makes one per instance after the core and deletes it before the core; every part
    it makes is a child of the GUI manager while it lives. The windows of the process share the
    framework's look and feel: the first makes it the default, the last one deletes it.

    Message thread only. */
class PluginWindowShell : public PluginShell
{
public:
    /** The processor may be null (a window without audio: tests, tools). */
    PluginWindowShell (ZTCore& core, ZtpluginAudioProcessor* processor);
    ~PluginWindowShell() override;

    void ShowMessageDialog (const juce::String& dialogId, const juce::String& title, const juce::String& text,
                            int kind, bool question, const juce::String& valueText, bool withToggle,
                            const juce::String& toggleText) override;
    void ShowTextInputDialog (const juce::String& dialogId, int kind, const juce::String& title,
                              const juce::String& text, const juce::String& defaultText,
                              const juce::String& tag) override;

    SafeMsgDialog* GetWindowMessageDialog() override        { return messageDialog.get(); }
    SafeMsgDialog* GetWindowTextInputDialog() override      { return textInputDialog.get(); }

    bool HasToolbar() override                              { return false; }
    void RefreshToolbar() override                          {}

    void ShowViewport (bool show) override;
    void SetZoom (double) override                          {}
    bool IsViewportShowing() override                       { return viewport != nullptr; }
    void StartAutoScroll() override;
    void StopAutoScroll() override;
    void SetViewPosition (juce::Point<int> position, bool smooth) override;
    void ShowPresetDropList() override;

    int GetCurrentTab() override;
    void ShowTabWindow (bool show, int tab, bool broadcast) override;
    void UpdateMPETab() override;

    bool IsComputerKeyboardShowing() override;
    void ShowComputerKeyboard (bool show) override;

    void ShowAboutBox() override;
    void ShowSettings() override;
    void NewPreset (bool force) override;
    void AskToInstallUpdates() override;
    void OpenNewerFrameworkDownloadPage() override;

    juce::Component* GetSidePanel() override;
    juce::Viewport* GetViewport() override;
    void SetMPEMode (bool on) override;
    void UnloadModule() override;
    void ModuleLoaded() override;
    void ApplyPluginState (const juce::ValueTree& state) override;
    void LoadControllersFile (bool global) override;

    bool HasUpdates() override;
    void CheckForUpdates() override;
    void UpdateModeChanged() override;
    void ShowNotifications() override;
    void AllProductDownloadsDone() override;
    void ApplyCablePrefs() override;
    void SaveLastSession() override;
    bool ConfirmQuitWithDownloads() override;

    /** The update prompts, notifications, about box and last session of the window. */
    WindowEvents& GetWindowEvents() noexcept                { return *events; }

    /** What every blocking question box of the window is shown through; modal unless replaced. */
    MessageBoxRunner& GetMessageBoxRunner() noexcept        { return *messageBoxes; }
    void SetMessageBoxRunner (std::unique_ptr<MessageBoxRunner> runner);

    static constexpr const char* tabPanelShownMessage = "TAB_PANEL_SHOWN";
    static constexpr const char* tabPanelHiddenMessage = "TAB_PANEL_HIDDEN";

    TabbedPanel* GetTabbedPanel() const noexcept            { return tabbedPanel.get(); }
    MTK* GetMTK() const noexcept                            { return mtk.get(); }
    SafeMsgDialog& GetMessageDialog() noexcept              { return *messageDialog; }
    SafeMsgDialog& GetTextInputDialog() noexcept            { return *textInputDialog; }

    /** The "Settings" panel of the window; its seams are where the standalone program and the
        updater plug in. */
    ZTPreferencePanel* GetPreferencePanel() const noexcept  { return preferencePanel.get(); }

private:
    /** The answers of one of the two dialogs, handed to the GUI manager. */
    struct Answers : SafeDialogListener
    {
        Answers (PluginWindowShell& o, bool text) : owner (o), forText (text) {}
        juce::Rectangle<int> GetMaxDialogBounds() override;
        juce::Rectangle<int> GetMinDialogBounds() override;
        bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

        PluginWindowShell& owner;
        bool forText;
    };

    GuiManager& gui();

    ZTCore& core;
    ZtpluginAudioProcessor* processor;
    Answers messageAnswers { *this, false }, textAnswers { *this, true };
    std::unique_ptr<SafeMsgDialog> messageDialog, textInputDialog;
    std::unique_ptr<TabbedPanel> tabbedPanel;
    std::unique_ptr<MTK> mtk;
    std::unique_ptr<GuiManagerViewport> viewport;
    std::unique_ptr<ZTPreferencePanel> preferencePanel;
    std::unique_ptr<MessageBoxRunner> messageBoxes;
    std::unique_ptr<WindowEvents> events;
    std::unique_ptr<AccountUpdateLink> updaterLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindowShell)
};
