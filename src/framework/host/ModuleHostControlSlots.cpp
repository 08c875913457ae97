// The host slots of the push button, the toggle and the label. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/widgets/ZTButton.h"
#include "framework/widgets/ZTLabel.h"
#include "framework/widgets/ZTToggle.h"
#include "services/SharedHelpers.h"

namespace
{
// Turns text passed in by a module into a juce::String, reading the bytes as UTF-8, for the
// button, toggle and label slots below. A null pointer becomes an empty string, so those slots
// hand over their char pointers without testing them first. A setter given null text therefore
// still reaches its widget and passes it an empty string; it does not leave the old text alone.
juce::String textOf (const char* text)
{
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}

// Takes alpha last, as the four-byte juce::Colour constructor does. A packed argb value has alpha
// in its top byte instead: (255, 0, 0, 128) here is the same half-transparent red as 0x80ff0000 in
// the slots that take a uint32.
juce::Colour colourOf (juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    return juce::Colour (red, green, blue, alpha);
}
} // namespace

// Resolves a resource name to its id through the container that the GUI manager belongs to. With
// no GUI manager or no container link the answer is the null Uuid, so callers need only one isNull
// test for those cases.
juce::Uuid ModuleHost::moduleResource (const char* name, const char* typeName)
{
    auto* gui = link.GetGuiManager();
    // Each step of the chain may be null, so each is tested before the next is used.
    auto* containerLink = gui != nullptr ? gui->GetContainer() : nullptr;
    return containerLink != nullptr ? containerLink->LookupResource (textOf (name), typeName) : juce::Uuid::null();
}

//==============================================================================
int ModuleHost::ButtonCreate (ZTControlDescriptor* descriptor)
{
    // The new id, or 0 if adoptWidget refused the widget, goes straight back to the module. The
    // button needs no set-up after registration, so no pointer to it is kept.
    return adoptWidget (std::make_unique<ZTButton> (widgetCore()), descriptor);
}

// Looks the name up as an overlay first and as a plain image second, so an overlay wins when both
// types hold the same name.
void ModuleHost::ButtonSetOverlay (int id, const char* name)
{
    if (auto* button = findWidget<ZTButton> (id))
    {
        auto resourceId = moduleResource (name, "overlay");

        if (resourceId.isNull())
            resourceId = moduleResource (name, "image");

        // Runs even if both lookups came back null, so a name that matches nothing passes the null
        // Uuid on. ButtonSetStateOverlay differs here: it drops that case for state 0.
        button->SetOverlay (resourceId);
    }
}

void ModuleHost::ButtonSetStateOverlay (int id, const char* name, int state)
{
    if (auto* button = findWidget<ZTButton> (id))
    {
        // Uses the same two lookups as ButtonSetOverlay. With a name that matches nothing, state 2
        // passes on a null id for that state, while state 0 makes no call at all.
        auto resourceId = moduleResource (name, "overlay");

        if (resourceId.isNull())
            resourceId = moduleResource (name, "image");

        // A name without a picture clears a state's own overlay, never the shared one.
        if (! resourceId.isNull() || state != 0)
            button->SetStateOverlay (resourceId, state);
    }
}

void ModuleHost::ButtonSetAutoRepeat (int id, bool repeat)
{
    if (auto* button = findWidget<ZTButton> (id))
        button->SetAutoRepeat (repeat);
}

void ModuleHost::ButtonShowContent (int id, bool show)
{
    if (auto* button = findWidget<ZTButton> (id))
        button->ShowContent (show);
}

void ModuleHost::ButtonSetContentArea (int id, const int* xywh)
{
    // Only null can be refused here. The array carries no length, so the caller must supply at
    // least four ints, in the order x, y, width, height.
    if (xywh == nullptr)
        return;

    if (auto* button = findWidget<ZTButton> (id))
        button->SetContentArea ({ xywh[0], xywh[1], xywh[2], xywh[3] });
}

// The height arrives as a whole number and is widened to float for the button; LabelSetFont passes
// its int on unchanged.
void ModuleHost::ButtonSetFont (int id, const char* fontName, int height, bool bold, bool italic)
{
    if (auto* button = findWidget<ZTButton> (id))
        button->SetFont (textOf (fontName), (float) height, bold, italic);
}

void ModuleHost::ButtonSetText (int id, const char* text)
{
    if (auto* button = findWidget<ZTButton> (id))
        button->SetText (textOf (text));
}

void ModuleHost::ButtonSetJustification (int id, int index)
{
    if (auto* button = findWidget<ZTButton> (id))
    {
        // Starts with no flags set, and ApplyJustificationIndex then works on this variable. The
        // slot takes an index, not JUCE flag bits, unlike LabelSetJustification.
        juce::Justification justification (0);
        ApplyJustificationIndex (justification, index);
        button->SetJustification (justification);
    }
}

void ModuleHost::ButtonSetGroupDrag (int id, bool on)
{
    if (auto* button = findWidget<ZTButton> (id))
        button->SetGroupDrag (on);
}

// Sets the colour with state 0 and a last argument of true, where ButtonSetStateTextColour passes
// the caller's state and false. Calling that slot with state 0 is therefore not the same request
// as this one. The top byte of argb is alpha, so 0x00ff0000 is a fully transparent red and
// 0xffff0000 a solid one.
void ModuleHost::ButtonSetTextColour (int id, juce::uint32 argb)
{
    if (auto* button = findWidget<ZTButton> (id))
        button->SetTextColour (juce::Colour (argb), 0, true);
}

void ModuleHost::ButtonSetStateTextColour (int id, juce::uint32 argb, int state)
{
    if (auto* button = findWidget<ZTButton> (id))
        button->SetTextColour (juce::Colour (argb), state, false);
}

// Answers false for an id that has no button, and otherwise whatever the button's own DragFileOut
// reports.
bool ModuleHost::ButtonDragFileOut (int id, const char* path)
{
    auto* button = findWidget<ZTButton> (id);
    return button != nullptr && button->DragFileOut (textOf (path));
}

//==============================================================================
int ModuleHost::ToggleCreate (ZTControlDescriptor* descriptor, juce::uint8 initialState, int radioGroupId)
{
    auto toggle = std::make_unique<ZTToggle> (widgetCore(), radioGroupId);
    // Taken before the move, because the unique_ptr is empty once adoptWidget has it.
    auto* created = toggle.get();
    const int id = adoptWidget (std::move (toggle), descriptor);

    // An id of 0 means adoptWidget kept ownership and destroyed the toggle on return, which leaves
    // this pointer dangling. It may be used only after a non-zero id.
    if (id != 0)
        created->SetInitialState (initialState != 0);

    return id;
}

// Looks only for an overlay; there is no second try as an image, as the button slots have.
void ModuleHost::ToggleSetOnOverlayImage (int id, const char* name, int state)
{
    if (auto* toggle = findWidget<ZTToggle> (id))
    {
        const auto resourceId = moduleResource (name, "overlay");

        // Same rule as in ButtonSetStateOverlay: a null id is passed on for a non-zero state but
        // ignored for state 0, so a misspelt name leaves the state 0 picture as it was.
        if (! resourceId.isNull() || state != 0)
            toggle->SetOnOverlayImage (resourceId, state);
    }
}

void ModuleHost::ToggleSetOnTextColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue,
                                        juce::uint8 alpha, int state)
{
    if (auto* toggle = findWidget<ZTToggle> (id))
        toggle->SetOnTextColour (colourOf (red, green, blue, alpha), state);
}

//==============================================================================
int ModuleHost::LabelCreate (ZTControlDescriptor* descriptor, const char* text)
{
    auto label = std::make_unique<ZTLabel> (widgetCore());
    auto* created = label.get();
    const int id = adoptWidget (std::move (label), descriptor);

    // As in ToggleCreate, the pointer is good only when the id is not 0. The first text is set
    // without a notification, so label listeners do not take it for an edit.
    if (id != 0)
        created->setText (textOf (text), juce::dontSendNotification);

    return id;
}

void ModuleHost::LabelSetText (int id, const char* text)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetLabelText (textOf (text), false);
}

// Goes through the widget's own SetTextColour, while the background, outline and editing colours
// are stored under JUCE's label colour ids with setColour.
void ModuleHost::LabelSetTextColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetTextColour (colourOf (red, green, blue, alpha));
}

void ModuleHost::LabelSetBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->setColour (juce::Label::backgroundColourId, colourOf (red, green, blue, alpha));
}

void ModuleHost::LabelSetOutlineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->setColour (juce::Label::outlineColourId, colourOf (red, green, blue, alpha));
}

// Sets the colour used while the text editor is open; LabelSetBackgroundColour covers the label at
// rest. A module that wants both to match must set both.
void ModuleHost::LabelSetEditingBackgroundColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->setColour (juce::Label::backgroundWhenEditingColourId, colourOf (red, green, blue, alpha));
}

void ModuleHost::LabelSetFont (int id, const char* fontName, int height, bool bold, bool italic)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetFont (textOf (fontName), height, bold, italic);
}

// Takes raw juce::Justification flags, not the index that the button uses. For example, 36 is 4
// (horizontally centred) plus 32 (vertically centred), which centres the text both ways.
void ModuleHost::LabelSetJustification (int id, int justificationFlags)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->setJustificationType (juce::Justification (justificationFlags));
}

void ModuleHost::LabelSetHoverTextColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetHoverTextColour (colourOf (red, green, blue, alpha));
}

void ModuleHost::LabelSetHoverColouring (int id, bool on)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetHoverColouring (on);
}

void ModuleHost::LabelSetNumberEditing (int id, bool on)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetNumberEditing (on);
}

// Passes the limits on in the order given and does not sort them, so the caller puts the lower one
// first.
void ModuleHost::LabelSetNumberRange (int id, int minimum, int maximum)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetRange (minimum, maximum);
}

void ModuleHost::LabelSetNumberStep (int id, int step)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetStep (step);
}

void ModuleHost::LabelSetNumberWheel (int id, bool on)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetWheelEnabled (on);
}

void ModuleHost::LabelSetEditingTextColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->setColour (juce::Label::textWhenEditingColourId, colourOf (red, green, blue, alpha));
}

void ModuleHost::LabelSetEditingOutlineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->setColour (juce::Label::outlineWhenEditingColourId, colourOf (red, green, blue, alpha));
}

void ModuleHost::LabelSetBorder (int id, int pixels)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetBorder (pixels);
}

// The two flags are independent: false for both asks for a label that neither kind of click opens
// for editing.
void ModuleHost::LabelSetEditable (int id, bool onSingleClick, bool onDoubleClick)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetEditable (onSingleClick, onDoubleClick);
}

void ModuleHost::LabelSetMultiLine (int id, bool on)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetMultiLine (on);
}

void ModuleHost::LabelSetHorizontalScale (int id, double scale)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetHorizontalScale (scale);
}

void ModuleHost::LabelSetKerning (int id, float factor)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetKerning (factor);
}

void ModuleHost::LabelSetLineSpacing (int id, float spacing)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetLineSpacing (spacing);
}

void ModuleHost::LabelSetMaxLines (int id, int lines)
{
    if (auto* label = findWidget<ZTLabel> (id))
        label->SetMaxLines (lines);
}
