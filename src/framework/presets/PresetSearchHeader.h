#pragma once

#include "framework/presets/ComboBox_IgnoreKeys.h"
#include "framework/presets/SearchEditBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZTCore;

/** The head of the preset browser: the collection drop with its refresh button, the type filter
    buttons ("All Button", "FX Button", "Inst Button") and the search field with the pin beside
    it. It filters nothing itself: every choice becomes an action message to its listener, the
    browser ("search_changed", "search_collection_changed", "show_presets_all",
    "show_presets_fx", "show_presets_insts", "refresh_presets"). The pin writes "bPinPresetDrop".

    Message thread only. */
class PresetSearchHeader : public juce::Component,
                           public juce::ActionBroadcaster,
                           private juce::TextEditor::Listener,
                           private juce::ComboBox::Listener,
                           private juce::Button::Listener
{
public:
    explicit PresetSearchHeader (ZTCore* core = nullptr);
    ~PresetSearchHeader() override;

    /** Fills the collection drop: "<All Collections>", a separator, then the names; selects the
        pending collection (else the one shown so far), or the first item when it is missing. */
    void SetCollections (const juce::StringArray& names);

    /** Shows a collection: chosen in the drop when it is on screen, else at the next fill. */
    void SetCurrentCollection (const juce::String& name);
    juce::String GetCurrentCollection() const                    { return currentCollection; }

    void SetSearchText (const juce::String& text);
    juce::String GetSearchText() const                           { return textSearch.GetText(); }

    bool IsCollectionMenuOpen() const                            { return collectionDrop.isPopupActive(); }

    /** Hides the three type buttons, lifts the search field and the pin to the buttons' row and
        shrinks the header to fit; then lays the header out again. */
    void HideTypeButtons();

    void paint (juce::Graphics& g) override;
    void resized() override;

    ComboBox_IgnoreKeys collectionDrop { "Collection Drop" };
    juce::TextButton allButton { "All Button" };
    juce::TextButton fxButton { "FX Button" };
    juce::TextButton instButton { "Inst Button" };
    SearchEditBox textSearch;
    juce::DrawableButton refreshButton { "refresh", juce::DrawableButton::ImageFitted };
    juce::DrawableButton pinButton { "pin", juce::DrawableButton::ImageFitted };

    /** The collection to select at the next SetCollections. */
    juce::String pendingCollection;
    /** The collection shown; the browser reads it. */
    juce::String currentCollection;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button* button) override;

    ZTCore* core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearchHeader)
};
