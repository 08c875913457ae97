/*
 * Keeps a text in step between the label on screen, the whole-number field and the module's
 * descriptor. SetLabelText sets the label and has the number field read the same text; when the
 * change notifies, the label hears it as its own listener and copyTextToDescriptor passes it to
 * the module. Numbers changed in the field come back through ValueChanged into SetLabelText.
 * Restored state waits for the async update and then takes the same path silently. Mouse handlers
 * serve the number field, hover colour and text editor, and hand most events on through the
 * Forward methods.
 */
#include "framework/widgets/ZTLabel.h"

#include "framework/component/GuiManager.h"
#include "framework/component/TSUpdaters.h"
#include "framework/component/ZTCore.h"
#include "services/ZTPrefs.h"
#include "ui/ResourceManager.h"

#include <cstring>

namespace
{
/** SetLabelText as queued from another thread. It runs the whole message-thread form, so the
    number field takes the text in the same step and a number it refuses never shows as text. */
class QueuedLabelText final : public TSUpdaterBase
{
public:
    QueuedLabelText (ZTComponent* label, const juce::String& newText, bool isSilent)
        : TSUpdaterBase (label), text (newText), silent (isSilent)
    {
    }

    int GetKind() const override                             { return 4; }
    std::unique_ptr<TSUpdaterBase> Clone() const override    { return std::make_unique<QueuedLabelText> (*this); }

    bool Apply() override
    {
        // The cast gives null for a null target or one that is not a ZTLabel, and the text is then
        // dropped.
        if (auto* label = dynamic_cast<ZTLabel*> (GetTarget()))
            label->SetLabelText (text, silent);

        return true;
    }

private:
    juce::String text;
    bool silent;
};
} // namespace

ZTLabel::ZTLabel (ZTCore* instanceCore)
    : juce::Label ({}, {}),
      ZTComponent (instanceCore, this),
      CNumberEditor (this)
{
    juce::Label::setFont (labelFont);
    setMinimumHorizontalScale (0.0f);
    // The label listens to itself: labelTextChanged and editorShown are reached only through this
    // registration.
    addListener (this);
    setColour (juce::Label::textColourId, normalTextColour);
}

ZTLabel::~ZTLabel()
{
    removeListener (this);
}

void ZTLabel::Destroy()
{
    ZTComponent::Destroy();
    // The label owns itself here, so the caller must not touch it after this call.
    delete this;
}

//==============================================================================
void ZTLabel::SetLabelText (const juce::String& newText, bool withoutNotification)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // A synchronous notification runs labelTextChanged, and so the copy into the descriptor,
        // before setText returns. JUCE sends none when the text is unchanged, and the silent form
        // does not reach the descriptor.
        setText (newText, withoutNotification ? juce::dontSendNotification : juce::sendNotificationSync);

        if (IsNumberEditing())
            CNumberEditor::SetValueFromText (newText);

        return;
    }

    // Without a GUI manager there is no queue, and the text is dropped.
    if (auto* gui = GetGuiManager())
        gui->GetUpdateManager().Add (std::make_unique<QueuedLabelText> (this, newText, withoutNotification));
}

void ZTLabel::copyTextToDescriptor()
{
    auto* d = GetDescriptor();

    if (d == nullptr)
        return;

    // The value area is the module's: at most its size less the terminator, never half a
    // character.
    const auto utf8 = getText().toStdString();
    size_t length = juce::jmin (utf8.size(), ZTControlDescriptor::valueAreaSize - 1);

    // length is the index of the first byte left out. If that is a UTF-8 continuation byte
    // (10xxxxxx), the cut would split a character, so it moves back to the character's start. With
    // room for 2 bytes, "aé" (61 C3 A9) would be cut before A9; length goes back to 1 and "a" is
    // stored.
    while (length > 0 && length < utf8.size() && (static_cast<unsigned char> (utf8[length]) & 0xC0) == 0x80)
        --length;

    // The bounded length keeps the read inside the area even if it holds no terminator. Comparing
    // the cut form means that a change beyond the cut is not reported.
    const auto stored = strnlen (d->valueArea, ZTControlDescriptor::valueAreaSize);

    if (stored == length && std::memcmp (d->valueArea, utf8.data(), length) == 0)
        return;

    std::memcpy (d->valueArea, utf8.data(), length);
    d->valueArea[length] = 0;

    if (d->callbacks != nullptr)
    {
        // Both calls are given the descriptor's own area, so it has to be written and terminated
        // before them.
        d->callbacks->TextChanged (*d, d->valueArea);
        d->callbacks->Notify (*d, 17, 0.0, 0, 0, 0, d->valueArea);
    }
}

void ZTLabel::labelTextChanged (juce::Label*)
{
    copyTextToDescriptor();
}

//==============================================================================
void ZTLabel::SetFont (const juce::String& fontName, int height, bool bold, bool italic)
{
    const int styleFlags = (bold ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0);

    if (auto* moduleFont = ResourceManager::FindFont (fontName))
    {
        // The assignment makes a copy, so the resized font does not alter the module's. It also
        // replaces any scale and kerning set earlier, so SetHorizontalScale and SetKerning belong
        // after SetFont.
        labelFont = *moduleFont;
        labelFont.setHeight ((float) height);
        labelFont.setStyleFlags (labelFont.getStyleFlags() | styleFlags);
    }
    else
    {
        labelFont.setTypefaceName (fontName.equalsIgnoreCase ("Trebuchet") ? juce::String ("Trebuchet MS") : fontName);
        labelFont.setHeight ((float) height);
        labelFont.setStyleFlags (styleFlags);
    }

    // The style name "Black" takes the place of the bold and italic styles, so those two arguments
    // have no effect for this font.
    if (fontName.equalsIgnoreCase ("Arial Black"))
    {
        labelFont.setTypefaceName ("Arial");
        labelFont.setTypefaceStyle ("Black");
    }
    else
    {
        labelFont.setTypefaceStyle ({});
        labelFont.setStyleFlags (styleFlags);
    }

    juce::Label::setFont (labelFont);
}

void ZTLabel::SetMultiLine (bool on)
{
    // The flag is read in editorShown, so an editor that is already open keeps its form.
    multiLine = on;
    getProperties().set ("multiLine", on ? "on" : "");
}

void ZTLabel::SetTextColour (juce::Colour colour)
{
    // Kept apart from the label's colour because mouseExit needs it to undo the hover colour.
    normalTextColour = colour;
    setColour (juce::Label::textColourId, colour);
}

void ZTLabel::SetHoverColouring (bool on)
{
    hoverColouring = on;
    applyInterception();
}

void ZTLabel::SetNumberEditing (bool on)
{
    SetEnabled (on);

    // The number field starts from the text already on show.
    if (on)
        CNumberEditor::SetValueFromText (getText());
}

void ZTLabel::SetBorder (int pixels)
{
    const juce::BorderSize<int> newBorder (pixels);

    if (getBorderSize() != newBorder)
    {
        setBorderSize (newBorder);
        repaint();
    }
}

void ZTLabel::SetEditable (bool onSingleClick, bool onDoubleClick)
{
    setEditable (onSingleClick, onDoubleClick);

    if (! onSingleClick && ! onDoubleClick)
        setInterceptsMouseClicks (IsMouseForwarded(), IsMouseForwarded());
    else
        setInterceptsMouseClicks (true, true);
}

void ZTLabel::SetHorizontalScale (double scale)
{
    // A scale of 0 or less means unscaled, 1.0.
    labelFont.setHorizontalScale (scale <= 0.0 ? 1.0f : (float) scale);
    juce::Label::setFont (labelFont);
    repaint();
}

void ZTLabel::SetKerning (float factor)
{
    labelFont.setExtraKerningFactor (factor);
    juce::Label::setFont (labelFont);
    repaint();
}

void ZTLabel::SetMaxLines (int lines)
{
    getProperties().set ("maxLines", lines);
    repaint();
}

//==============================================================================
bool ZTLabel::InterceptsMouseClicks()
{
    // Each of these needs mouse events. With none of them in use, clicks pass through to whatever
    // lies behind the label.
    return IsMouseForwarded() || isEditableOnSingleClick() || isEditableOnDoubleClick()
        || IsNumberEditing() || hoverColouring;
}

void ZTLabel::applyInterception()
{
    const bool intercepts = InterceptsMouseClicks();
    setInterceptsMouseClicks (intercepts, intercepts);
}

void ZTLabel::SetEnabled (bool on)
{
    CNumberEditor::SetEnabled (on);
    // IsNumberEditing is one of the reasons to intercept the mouse, so the answer is worked out
    // again after the switch.
    applyInterception();
}

void ZTLabel::ValueChanged (int newValue)
{
    if (IsNumberEditing())
        SetLabelText (juce::String (newValue), false);
}

bool ZTLabel::HasState()
{
    // Only a text that the user can edit counts as state.
    return isEditableOnSingleClick() || isEditableOnDoubleClick() || IsNumberEditing();
}

void ZTLabel::SaveState (juce::ValueTree& tree)
{
    // The component's name is the key, so labels saved into one tree need different names.
    tree.setProperty (GetName(), getText(), nullptr);
}

void ZTLabel::LoadState (const juce::ValueTree& tree)
{
    if (! tree.hasProperty (GetName()))
        return;

    // The text is applied later, in handleAsyncUpdate. A second load before then replaces the
    // first, and only the last one is shown.
    pendingText = tree.getProperty (GetName()).toString();
    pendingTextSet = true;
    triggerAsyncUpdate();
}

void ZTLabel::handleAsyncUpdate()
{
    // Taking the flag down in the same step keeps later async updates, which also serve
    // ZTComponent, from putting the old text back.
    if (std::exchange (pendingTextSet, false))
        SetLabelText (pendingText, true);

    ZTComponent::handleAsyncUpdate();
}

//==============================================================================
juce::TextEditor* ZTLabel::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();

    // Twelve characters hold any int, as "-2147483648" has 11. The minus sign is accepted only if
    // the range goes below zero: 0 to 127 refuses it, -24 to 24 takes it.
    if (IsNumberEditing())
        textEditor->setInputRestrictions (12, GetMinimum() < 0 || GetMaximum() < 0 ? "0123456789-" : "0123456789");

    return textEditor;
}

void ZTLabel::editorShown (juce::Label*, juce::TextEditor& shown)
{
    if (multiLine)
    {
        if (! shown.isMultiLine())
        {
            shown.setMultiLine (true, true);
            shown.setReturnKeyStartsNewLine (true);
        }
    }
    else if (shown.isMultiLine())
    {
        shown.setMultiLine (false, false);
    }

    if (shown.getJustificationType().getFlags() != getJustificationType().getFlags())
    {
        shown.setJustification (getJustificationType());
        shown.repaint();
    }

    // Text already in the editor keeps its old font unless it is applied to all of it.
    shown.applyFontToAllText (labelFont);
}

void ZTLabel::textWasEdited()
{
    // JUCE calls this for typed text only, not for setText, which is why SetLabelText passes its
    // text to the number field itself.
    if (IsNumberEditing())
        CNumberEditor::SetValueFromText (getText());
}

//==============================================================================
void ZTLabel::mouseMove (const juce::MouseEvent& e)
{
    if (IsNumberEditing() && isEnabled())
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    // The flag limits the colour change and repaint to the first move after entering; mouseExit
    // resets it.
    if (hoverColouring && ! hovering)
    {
        hovering = true;
        setColour (juce::Label::textColourId, hoverTextColour);
        repaint();
    }

    ForwardMouseMove (e);
}

void ZTLabel::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (hoverColouring && hovering)
    {
        hovering = false;
        setColour (juce::Label::textColourId, normalTextColour);
        repaint();
    }

    ForwardMouseModifiers (e);
}

void ZTLabel::mouseDown (const juce::MouseEvent& e)
{
    MouseDown (e);
    ForwardMouseDown (e);
}

void ZTLabel::mouseDrag (const juce::MouseEvent& e)
{
    MouseDrag (e);
    ForwardMouseMove (e);
}

void ZTLabel::mouseUp (const juce::MouseEvent& e)
{
    MouseUp (e);

    // This replaces the base class's mouseUp, so its conditions are repeated here. The drag test
    // keeps the end of a number drag from opening the editor.
    if (isEditableOnSingleClick() && isEnabled() && contains (e.getPosition())
        && ! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isPopupMenu())
        showEditor();

    ForwardMouseUp (e);
}

void ZTLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEditableOnDoubleClick() && isEnabled() && ! e.mods.isPopupMenu())
        showEditor();

    ForwardMouseDoubleClick (e);
}

void ZTLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // With the option off the wheel turn ends here, because the base method that would pass it to
    // the parent is not called.
    if (ZTPrefs::GetInterfaceOptions()->mouseWheelingOverControlsAdjustsValue)
        MouseWheel (wheel);
}
