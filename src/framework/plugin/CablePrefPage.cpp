/*
 * Shows the patch cable settings as toggles and sliders and applies changes while the user makes
 * them. RefreshControls fills the controls from the preferences' cable block without notifying, so
 * no listener runs. In the other direction, toggles write to the block that settingsInUse picks,
 * and both sliders also store their value in the preferences. The cable manager is looked up
 * through the core at each use; without one the changes land in the preferences alone, with
 * nothing to redraw.
 */
#include "framework/plugin/CablePrefPage.h"

#include "framework/component/ZTCore.h"
#include "framework/modular/patch/CableMgr.h"
#include "services/ZTPrefs.h"

namespace cableprefpage
{
std::unique_ptr<juce::ToggleButton> toggle (const juce::String& name, const juce::String& text = {})
{
    auto button = std::make_unique<juce::ToggleButton> (text.isEmpty() ? name : text);
    button->setName (name);
    return button;
}

// The range starts at 0.1 and moves in steps of 0.1, so the slider can't reach zero; the signal
// animation is switched off by its toggle instead. The text box is read-only.
std::unique_ptr<juce::Slider> slider (const juce::String& name, int boxWidth, juce::uint32 thumb)
{
    auto made = std::make_unique<juce::Slider> (name);
    made->setSliderStyle (juce::Slider::LinearHorizontal);
    made->setRange (0.1, 1.0, 0.1);
    made->setTextBoxStyle (juce::Slider::TextBoxRight, true, boxWidth, 20);
    made->setColour (juce::Slider::thumbColourId, juce::Colour (thumb));
    return made;
}

std::unique_ptr<juce::Label> label (const juce::String& name, const juce::String& text)
{
    auto made = std::make_unique<juce::Label> (name, text);
    PrefPage::StyleLabel (*made, juce::Justification::centredRight);
    return made;
}

template <typename Control>
void place (juce::Component& page, std::unique_ptr<Control>& control, std::unique_ptr<Control> made,
            juce::Rectangle<int> bounds)
{
    control = std::move (made);
    page.addAndMakeVisible (*control);
    control->setBounds (bounds);
}
} // namespace cableprefpage

CablePrefPage::CablePrefPage (ZTCore& instanceCore) : core (instanceCore)
{
    using namespace cableprefpage;

    // Placed first so that the frame lies behind the two radio buttons at y 128, which are
    // children of the page and would otherwise be covered.
    place (*this, transparent, std::make_unique<juce::GroupComponent> ("Transparent", "Transparent Cables"), { 16, 104, 368, 64 });
    place (*this, showSignalAnimation, toggle ("Show Signal Animation"), { 16, 176, 176, 24 });
    place (*this, signalAnimation, slider ("Signal Animation", 40, 0xFFB9B012), { 264, 176, 120, 24 });
    place (*this, cables3D, toggle ("3DCables", "3D Cables"), { 16, 40, 192, 24 });
    place (*this, drawShadow, toggle ("Draw Shadow"), { 224, 40, 192, 24 });
    place (*this, animateCables, toggle ("Animate Cables"), { 16, 8, 224, 24 });
    place (*this, allCables, toggle ("All Cables"), { 32, 128, 112, 24 });
    place (*this, thicknessLabel, label ("Cable Thickness Label", "Cable Thickness:"), { 32, 72, 120, 24 });
    place (*this, thickness, slider ("Cable Thickness", 30, 0xFFD2C817), { 160, 72, 96, 24 });
    place (*this, speedLabel, label ("Speed Label", "Speed:\n"), { 200, 176, 55, 24 });
    place (*this, moveCablesAway, toggle ("Move Cables Away"), { 224, 8, 160, 24 });
    place (*this, enableAnimations, toggle ("Enable Animations", "Enable Animations For Jacks"), { 16, 208, 400, 24 });
    place (*this, allButHoverJack, toggle ("All But Hover Jack", "All But Current Jack"), { 152, 128, 216, 24 });

    allCables->setRadioGroupId (1);
    allButHoverJack->setRadioGroupId (1);

    for (auto* button : { showSignalAnimation.get(), cables3D.get(), drawShadow.get(), animateCables.get(),
                          allCables.get(), moveCablesAway.get(), enableAnimations.get(), allButHoverJack.get() })
        button->addListener (this);

    signalAnimation->addListener (this);
    thickness->addListener (this);

    setSize (pageWidth, pageHeight);
    RefreshControls();
}

CablePrefPage::~CablePrefPage() = default;

void CablePrefPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

CableMgr* CablePrefPage::cableManager() const
{
    return dynamic_cast<CableMgr*> (core.GetCableMgr());
}

CableSettings& CablePrefPage::settingsInUse() const
{
    // The result is a live reference, so an assignment through it changes the block itself at
    // once.
    if (auto* cables = cableManager())
        return cables->GetCableSettings();

    return ZTPrefs::GetInterfaceOptions()->cables;
}

//==============================================================================
void CablePrefPage::RefreshControls()
{
    const auto& s = ZTPrefs::GetInterfaceOptions()->cables;
    const auto quiet = juce::dontSendNotification;

    // An intensity of 0 is below the slider's range and shows as 0.1, so ticking the toggle from
    // that state starts the animation at 0.1.
    signalAnimation->setValue (s.antensity, quiet);
    cables3D->setToggleState (s.cables3D, quiet);
    drawShadow->setToggleState (s.cableShadows, quiet);
    animateCables->setToggleState (s.animateCables, quiet);
    moveCablesAway->setToggleState (s.cablesMoveAway, quiet);
    enableAnimations->setToggleState (s.doJackPlatterAnimations, quiet);
    (s.transButCurJack ? allButHoverJack : allCables)->setToggleState (true, quiet);
    thickness->setValue (s.cableThickness, quiet);

    const auto animated = s.antensity != 0.0;
    signalAnimation->setEnabled (animated);
    speedLabel->setEnabled (animated);
    showSignalAnimation->setToggleState (animated, quiet);
}

void CablePrefPage::setIntensity (double intensity)
{
    if (auto* cables = cableManager())
    {
        cables->SetSignalAnimationIntensity (intensity, true);
        return;
    }

    // Without a manager the limits are applied here: 1.5 is stored as 1.0, 0.1 counts as on and
    // 0.0 as off.
    auto& s = ZTPrefs::GetInterfaceOptions()->cables;
    s.antensity = juce::jlimit (0.0, 1.0, intensity);
    s.signalAnimationOn = s.antensity >= 0.01;
}

void CablePrefPage::buttonClicked (juce::Button* button)
{
    auto& s = settingsInUse();
    const auto on = button->getToggleState();

    if (button == showSignalAnimation.get())
    {
        // Switching off sends 0.0 but leaves the slider where it is, so a slider at 0.6 gives 0.6
        // back when the toggle is ticked again.
        setIntensity (on ? signalAnimation->getValue() : 0.0);
        signalAnimation->setEnabled (on);
        speedLabel->setEnabled (on);
    }
    else if (button == cables3D.get())           s.cables3D = on;
    else if (button == drawShadow.get())         s.cableShadows = on;
    else if (button == animateCables.get())      s.animateCables = on;
    else if (button == allCables.get())          s.transButCurJack = false;
    else if (button == allButHoverJack.get())    s.transButCurJack = true;
    else if (button == moveCablesAway.get())     s.cablesMoveAway = on;
    else if (button == enableAnimations.get())   s.doJackPlatterAnimations = on;

    // Most branches above merely assign to a field, which tells the manager nothing, so it is
    // asked to refresh and redraw here.
    if (auto* cables = cableManager())
    {
        cables->RefreshAllCables();
        cables->repaint();
    }
}

void CablePrefPage::sliderValueChanged (juce::Slider* slider)
{
    auto& prefsBlock = ZTPrefs::GetInterfaceOptions()->cables;

    if (slider == signalAnimation.get())
    {
        setIntensity (slider->getValue());
        // The intensity is read back after setIntensity, so the preferences receive what the
        // manager kept and not the raw slider value. Without a manager both references name the
        // same block and the copies change nothing.
        const auto& s = settingsInUse();
        prefsBlock.antensity = s.antensity;
        prefsBlock.signalAnimationOn = s.signalAnimationOn;
    }
    else if (slider == thickness.get())
    {
        // The limits match the slider's own range, so they alter nothing it can send. The
        // preferences get the value even when no manager is there to take it.
        const auto value = juce::jlimit (0.1, 1.0, slider->getValue());
        prefsBlock.cableThickness = value;

        if (auto* cables = cableManager())
            cables->SetCableThickness (value);
    }

    if (auto* cables = cableManager())
        cables->repaint();
}
