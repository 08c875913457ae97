#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class SafeMsgDialog;
class ZTComponent;

/** The plugin shell's own parts that the GUI manager reaches: its dialogs, toolbar, zoom view,
    tabs, computer keyboard, about box, settings, presets and updates.
    The plugin shell implements it; without one these parts do not exist and the calls do
    nothing. Message thread. */
class PluginShell
{
public:
    virtual ~PluginShell() = default;

    /** Shows a message or a yes/no question; the answer comes back through
        GuiManager::DialogAnswered with the same id. */
    virtual void ShowMessageDialog (const juce::String& dialogId, const juce::String& title,
                                    const juce::String& text, int kind, bool question,
                                    const juce::String& valueText, bool doNotShowAgain,
                                    const juce::String& buttonText) = 0;

    /** Shows a text-input dialog; the entry comes back through GuiManager::TextEntered. */
    virtual void ShowTextInputDialog (const juce::String& dialogId, int kind, const juce::String& text1,
                                      const juce::String& text2, const juce::String& text3,
                                      const juce::String& tag) = 0;

    /** The window's two dialogs, for questions the calls above do not ask (yes/no/cancel, a text
        input with its own button); their answers go to GuiManager::DialogResult. Null when the
        shell has none: the window then asks nothing. */
    virtual SafeMsgDialog* GetWindowMessageDialog()              { return nullptr; }
    virtual SafeMsgDialog* GetWindowTextInputDialog()            { return nullptr; }

    virtual bool HasToolbar() = 0;
    virtual void RefreshToolbar() = 0;

    /** Puts the module container into the "ccview" viewport, or takes it out again. */
    virtual void ShowViewport (bool show) = 0;
    virtual void SetZoom (double factor) = 0;

    /** Whether the module container is shown in the "ccview" viewport. */
    virtual bool IsViewportShowing() { return false; }

    /** While a cable is dragged in the zoom view: the view scrolls toward the pointer (the GUI
        manager's 50 ms timer) while a mouse button is held, until stopped. */
    virtual void StartAutoScroll() {}
    virtual void StopAutoScroll() {}

    /** Moves the zoom view to a position; smoothly (on the GUI manager's 15 ms timer) when the
        scale did not change. */
    virtual void SetViewPosition (juce::Point<int> /*position*/, bool /*smooth*/) {}

    /** Shows the toolbar's preset list again below the preset display. */
    virtual void ShowPresetDropList() {}

    /** Puts a module widget into the toolbar as the next module item, after the Help item. */
    virtual void AddModuleToolbarItem (juce::Component& /*widget*/) {}

    /** The tab shown in the side panel: 0 MIDI mapping, 1 MPE mapping, 2 none. */
    virtual int GetCurrentTab() = 0;
    virtual void ShowTabWindow (bool show, int tab, bool broadcast) = 0;

    /** Shows the current MPE settings in the side panel's MPE tab, when the panel exists. */
    virtual void UpdateMPETab() {}

    virtual bool IsComputerKeyboardShowing() = 0;
    virtual void ShowComputerKeyboard (bool show) = 0;

    virtual void ShowAboutBox() = 0;
    virtual void ShowSettings() = 0;

    /** Starts a blank preset, asking to save first unless forced. */
    virtual void NewPreset (bool force) = 0;
    virtual void AskToInstallUpdates() = 0;

    /** The user agreed to update: when the framework's updater knows a newer version, its
        download page opens. Nothing without an updater. */
    virtual void OpenNewerFrameworkDownloadPage() {}

    //==============================================================================
    /** The side panel and the zoom view for the window's layout; null while they do not exist. */
    virtual juce::Component* GetSidePanel()                      { return nullptr; }
    virtual juce::Viewport* GetViewport()                        { return nullptr; }

    /** Rebuilds the side panel's pages and shows the toolbar's MPE item for MPE mode. */
    virtual void SetMPEMode (bool /*on*/) {}

    /** Shuts the module down once and frees it, keeping audio blocks out meanwhile; nothing
        without a module. */
    virtual void UnloadModule() {}

    /** After a module was loaded and the window's own start-up work was queued. */
    virtual void ModuleLoaded() {}

    /** Applies a saved plugin state that arrived before the module. */
    virtual void ApplyPluginState (const juce::ValueTree& /*state*/) {}

    /** Reads the global ("controllers", true) or the new plug-ins' controller mappings. */
    virtual void LoadControllersFile (bool /*global*/) {}

    //==============================================================================
    // Updates, notifications and the last session; without a shell there are none.

    /** Whether the plug-in, a present product or the program's installer has an update. */
    virtual bool HasUpdates()                                    { return false; }

    /** After the catalog arrived: shows the update item and asks as the update mode says. */
    virtual void CheckForUpdates() {}
    virtual void UpdateModeChanged() {}

    /** Shows the first unread server notification once its picture is there. */
    virtual void ShowNotifications() {}

    /** The store client finished its last download; installing says the run quits after it. */
    virtual void AllProductDownloadsDone() {}

    /** The preferences changed: the cables take their new settings. */
    virtual void ApplyCablePrefs() {}

    /** The standalone application closes: remembers its sound and saves the controllers file. */
    virtual void SaveLastSession() {}

    /** The standalone window's close button: false keeps the window while downloads run. */
    virtual bool ConfirmQuitWithDownloads()                      { return true; }
};
