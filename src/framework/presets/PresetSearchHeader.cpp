/*
 * Builds the head of the preset browser and turns what the user does in it into action messages,
 * leaving the filtering to the listener. A collection asked for while the drop is not on screen
 * waits in pendingCollection until SetCollections next fills the drop. Layout starts from fixed
 * bounds set in the constructor, and resized() then fits the two fields and their side buttons to
 * the width. The pin sends no message: it writes a shared interface option, which each layout
 * reads back.
 */
#include "framework/presets/PresetSearchHeader.h"

#include "PresetBrowserArtwork.h"
#include "services/ZTPrefs.h"

namespace
{
std::unique_ptr<juce::Drawable> presetHeaderDrawing (const char* svg, int size)
{
    // The size is the length of the data in bytes; the result is null when no drawing can be made
    // from it.
    return juce::Drawable::createFromImageData (svg, (size_t) size);
}
} // namespace

PresetSearchHeader::PresetSearchHeader (ZTCore* instanceCore) : core (instanceCore)
{
    juce::ignoreUnused (core);

    collectionDrop.setEditableText (false);
    collectionDrop.setJustificationType (juce::Justification::centredLeft);
    collectionDrop.setTextWhenNothingSelected ({});
    collectionDrop.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));

    // JUCE's ComboBox requires item texts that are not empty, so a blank translation adds no
    // entry.
    if (juce::translate ("<All>").isNotEmpty())
        collectionDrop.addItem (juce::translate ("<All>"), 1);

    collectionDrop.setSelectedId (1, juce::dontSendNotification);
    collectionDrop.addListener (this);
    collectionDrop.setBounds (1, 0, 151, 19);
    addAndMakeVisible (collectionDrop);

    const std::pair<juce::TextButton*, const char*> typeButtons[] = { { &allButton, "All" }, { &fxButton, "FX" }, { &instButton, "Insts" } };
    int x = 2;

    // The step of 53 is a width of 50 plus a gap of 3: the buttons start at 2, 55 and 108. The
    // shared radio group keeps one type on at a time.
    for (auto [button, text] : typeButtons)
    {
        button->setButtonText (juce::translate (text));
        button->setRadioGroupId (1);
        button->setClickingTogglesState (true);
        button->addListener (this);
        button->setBounds (x, 22, 50, 20);
        addAndMakeVisible (button);
        x += 53;
    }

    allButton.setToggleState (true, juce::dontSendNotification);

    textSearch.setName ("Text Search");
    textSearch.setBounds (0, 43, 151, 20);
    textSearch.AddTextListener (this);
    addAndMakeVisible (textSearch);

    using namespace PresetBrowserArtwork;
    const auto refreshNormal = presetHeaderDrawing (refreshnormal_svg, refreshnormal_svgSize);
    const auto refreshHover = presetHeaderDrawing (refreshhover_svg, refreshhover_svgSize);
    const auto refreshPressed = presetHeaderDrawing (refreshpressed_svg, refreshpressed_svgSize);
    // setImages copies the drawings, so the local ones may go when the constructor ends.
    refreshButton.setImages (refreshNormal.get(), refreshHover.get(), refreshPressed.get());
    refreshButton.setEdgeIndent (0);
    refreshButton.setTooltip ("Refresh Presets");
    refreshButton.addListener (this);
    refreshButton.setBounds (153, 0, 20, 20);
    addAndMakeVisible (refreshButton);

    const auto offNormal = presetHeaderDrawing (pinoffnormal_svg, pinoffnormal_svgSize);
    const auto offHover = presetHeaderDrawing (pinoffhover_svg, pinoffhover_svgSize);
    const auto offPressed = presetHeaderDrawing (pinoffpressed_svg, pinoffpressed_svgSize);
    const auto onNormal = presetHeaderDrawing (pinonnormal_svg, pinonnormal_svgSize);
    const auto onHover = presetHeaderDrawing (pinonhover_svg, pinonhover_svgSize);
    const auto onPressed = presetHeaderDrawing (pinonpressed_svg, pinonpressed_svgSize);
    // The nulls are the two disabled images, for the off and the on state.
    pinButton.setImages (offNormal.get(), offHover.get(), offPressed.get(), nullptr,
                         onNormal.get(), onHover.get(), onPressed.get(), nullptr);
    pinButton.setEdgeIndent (0);
    pinButton.setClickingTogglesState (true);
    pinButton.setTooltip ("Preset Browser Pin");
    pinButton.addListener (this);
    pinButton.setBounds (153, 43, 20, 20);
    addAndMakeVisible (pinButton);

    // Comes last because it calls resized(), which needs the children's sizes set above.
    setSize (150, 70);
}

PresetSearchHeader::~PresetSearchHeader()
{
    for (auto* button : std::initializer_list<juce::Button*> { &allButton, &fxButton, &instButton, &refreshButton, &pinButton })
        button->removeListener (this);

    collectionDrop.removeListener (this);
    textSearch.GetEditor().removeListener (this);
}

//==============================================================================
void PresetSearchHeader::SetCollections (const juce::StringArray& names)
{
    // Must be read before clear() empties the drop's text.
    const auto wanted = pendingCollection.isNotEmpty() ? pendingCollection : collectionDrop.getText();

    collectionDrop.clear (juce::dontSendNotification);

    if (juce::translate ("<All Collections>").isNotEmpty())
        collectionDrop.addItem (juce::translate ("<All Collections>"), 1);

    collectionDrop.addSeparator();

    currentCollection = {};
    int selected = 1;

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == wanted)
        {
            // Id 1 is the entry for all collections, so name i gets id i + 2: with {"A", "B"}, "B"
            // gets 3. Without a match, id 1 stays selected and currentCollection stays empty.
            selected = i + 2;
            currentCollection = names[i];
        }

        // An empty name keeps its id, so the ids still follow the list.
        if (names[i].isNotEmpty())
            collectionDrop.addItem (names[i], i + 2);
    }

    collectionDrop.setSelectedId (selected, juce::dontSendNotification);
    pendingCollection = {};
}

void PresetSearchHeader::SetCurrentCollection (const juce::String& name)
{
    // setText reports later, through comboBoxChanged; currentCollection is already set when this
    // method returns.
    if (collectionDrop.isShowing())
        collectionDrop.setText (name, juce::sendNotificationAsync);
    else
        pendingCollection = name;

    currentCollection = name;
}

void PresetSearchHeader::SetSearchText (const juce::String& text)
{
    textSearch.GetEditor().setText (text, juce::dontSendNotification);
}

//==============================================================================
void PresetSearchHeader::textEditorTextChanged (juce::TextEditor&)
{
    sendActionMessage ("search_changed");
}

void PresetSearchHeader::comboBoxChanged (juce::ComboBox*)
{
    // Action messages are posted, not delivered at once, so listeners run after currentCollection
    // has its new value.
    sendActionMessage ("search_collection_changed");
    currentCollection = collectionDrop.getText();
    textSearch.GetEditor().grabKeyboardFocus();
}

void PresetSearchHeader::buttonClicked (juce::Button* button)
{
    // A radio button turned off by its neighbour reports a click too: only the one turned on counts.
    const bool typeButton = button == &allButton || button == &fxButton || button == &instButton;

    if (typeButton && ! button->getToggleState())
        return;

    if (button == &allButton)
        sendActionMessage ("show_presets_all");
    else if (button == &fxButton)
        sendActionMessage ("show_presets_fx");
    else if (button == &instButton)
        sendActionMessage ("show_presets_insts");
    else if (button == &refreshButton)
        sendActionMessage ("refresh_presets");
    else if (button == &pinButton)
        ZTPrefs::GetInterfaceOptions()->pinPresetDrop = pinButton.getToggleState();
}

//==============================================================================
void PresetSearchHeader::HideTypeButtons()
{
    if (allButton.isVisible())
    {
        // With the constructor's bounds the row is at 22, so the 20-high field ends at 42 and the
        // header shrinks from 70 to 43. A second call finds the buttons hidden and only lays out
        // again.
        const auto top = allButton.getY();

        allButton.setVisible (false);
        fxButton.setVisible (false);
        instButton.setVisible (false);

        // The pin moves with the field it belongs to, so it stays inside the shorter header.
        textSearch.setTopLeftPosition (textSearch.getX(), top);
        pinButton.setTopLeftPosition (pinButton.getX(), top);

        setSize (getWidth(), textSearch.getBottom() + 1);
    }

    resized();
}

void PresetSearchHeader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}

void PresetSearchHeader::resized()
{
    pinButton.setToggleState (ZTPrefs::GetInterfaceOptions()->pinPresetDrop, juce::dontSendNotification);

    // Widths come first, since the side buttons are placed by the fields' right edges. At width
    // 150 the search field gets 150 - 20 - 1 = 129 and the pin stands at 130; the drop gets 128
    // from x = 1, so the refresh button also stands at 130.
    textSearch.setSize (getWidth() - pinButton.getWidth() - 1, textSearch.getHeight());
    collectionDrop.setSize (getWidth() - refreshButton.getWidth() - 2, collectionDrop.getHeight());
    refreshButton.setTopLeftPosition (collectionDrop.getRight() + 1, refreshButton.getY());
    pinButton.setTopLeftPosition (textSearch.getRight() + 1, pinButton.getY());
}
