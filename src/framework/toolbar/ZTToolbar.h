#pragma once

#include "framework/component/PluginToolbar.h"
#include "framework/toolbar/ZTToolbarItemFactory.h"

#include <functional>
#include <memory>
#include <optional>

class CustomToolbarButton;
class ZTCore;

/** The strip of buttons along the top of the plugin window. Its items only draw and report a
    click; every action lives here, dispatched by item id to the GUI manager, the preset
    service, the undo manager, the cable layer, the processor or the module. RefreshItems keeps
    the items' display in line with that state.

    Threads: the message thread owns the toolbar, its items and its factory. RefreshItems alone
    may be called from any thread (the standalone tempo changes on the audio thread): off the
    message thread it only posts the refresh there. Menus and the file chooser run modally, so
    a click handler returns when they close. */
class ZTToolbar : public juce::Toolbar,
                  public juce::ChangeListener,
                  public juce::Button::Listener,
                  public PluginToolbar,
                  private juce::AsyncUpdater
{
public:
    /** Runs a file chooser for opening one file: title, starting folder, pattern. Answers the
        confirmed file (a default File when nothing was chosen), nothing when cancelled. */
    using FileChooserRunner = std::function<std::optional<juce::File> (const juce::String&, const juce::File&, const juce::String&)>;

    /** The outside world the toolbar reaches besides the instance: what tests and other shells
        replace. */
    struct Seams
    {
        FileChooserRunner chooseFile;

        /** Hands an address to the browser; answers whether it was handed over. */
        std::function<bool (const juce::String&)> openAddress;

        /** The help address of this product's catalog record; may be empty or anything the
            catalog holds. */
        std::function<juce::String()> helpAddress;
    };

    explicit ZTToolbar (ZTCore& core, Seams seams = {});
    ~ZTToolbar() override;

    //==============================================================================
    juce::Component& GetToolbarComponent() override           { return *this; }
    void UpdateItemTooltips() override;
    void RefreshItems() override;
    void AddModuleItem (juce::Component* component) override;
    void RemoveModuleItems() override;
    void ShowPresetDropList (bool show) override;

    void UpdatePresetDisplay();
    void ItemClicked (juce::ToolbarItemComponent* item);

    juce::ToolbarItemComponent* FindItem (int itemId) const;
    int FindItemIndex (int itemId) const;

    /** Takes the item out and deletes it; false when no item has the id. */
    bool RemoveItem (int itemId);

    void SetMPEItemVisible (bool show);
    void SetUpdateItemVisible (bool show);
    void FlashMidiActivity();

    /** Deletes every item and stops listening to them and to the presets. */
    void ClearItems();

    /** Whether the library's button for the items that do not fit shows. */
    bool IsOverflowButtonVisible() const;

    ZTToolbarItemFactory& GetFactory() noexcept               { return *factory; }
    juce::DrawableButton* GetFavoriteButton() const noexcept   { return favoriteButton.get(); }

    /** The zoom of the GUI manager's transform in percent. */
    int GetZoomPercent() const;

    /** " (" + the first default key of the command + ")", or nothing when it has none. */
    juce::String GetKeySuffix (int commandId) const;

    static constexpr int midiFlashMilliseconds = 30;
    static constexpr int zoomToNormalItem = 1001, zoomInItem = 1002, zoomOutItem = 1003;

    /** The "Help" address used when the catalog gives none that a browser may open. */
    static juce::String GetFallbackHelpAddress();

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override          {}

private:
    void handleAsyncUpdate() override                         { RefreshItems(); }

    void ShowZoomMenu (CustomToolbarButton& item);
    void ShowQualityMenu (CustomToolbarButton& item);
    std::unique_ptr<juce::DrawableButton> CreateFavoriteButton (bool favourite);
    void LoadPresetFromChooser();
    void SavePresetClicked();
    void OpenHelp();
    void ShowTab (int tab);
    void ToggleCables (juce::ToolbarItemComponent& item);
    void MarkStateDirty();
    void RefreshUndoItem (int itemId, bool undo);
    void RefreshQualityItem();
    void ResetAfterMenu (CustomToolbarButton& item);
    void Listen (juce::ToolbarItemComponent* item);
    void StopListening (juce::ToolbarItemComponent* item);
    void ListenToPresets();
    bool AddItemAt (int itemId, int index);

    // The tempo, transparency and cable colour items: their clicks and their refresh.
    void TempoItemClicked (juce::ToolbarItemComponent& item);
    void TransparencyItemClicked (juce::ToolbarItemComponent& item);
    void CableColourItemClicked (juce::ToolbarItemComponent& item);
    void RefreshTempoItem();
    void RefreshTransparencyItem();
    void RefreshCableColourItem();

    ZTCore& core;
    Seams seams;
    std::unique_ptr<ZTToolbarItemFactory> factory;
    std::unique_ptr<juce::DrawableButton> favoriteButton;

    // The preset service's broadcaster while the toolbar listens to it; the service outlives
    // the instance's GUI manager, and so this toolbar.
    juce::ChangeBroadcaster* presetBroadcaster = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTToolbar)
};
