/*
 * Wraps one horizontal slider in a panel of the same size and relays its value changes as change
 * messages. ShowAt opens the panel through PopupPlacement, which also registers it for the
 * application's clicks, and mouseDown uses those to close it again.
 */
#include "framework/toolbar/PopupSlider.h"

#include "PickerArtwork.h"
#include "framework/toolbar/PopupPlacement.h"

PopupSlider::SettingSlider::SettingSlider (ZTCore* instanceCore)
    : ZTSlider (instanceCore, juce::Slider::LinearHorizontal)
{
    mappable = false;
    undoable = false;
}

// Eleven positions leave ten gaps, so a range of 0 to 1 moves in steps of 0.1.
PopupSlider::PopupSlider (ZTCore* core, double minimum, double maximum)
    : slider (core)
{
    using namespace PickerArtwork;
    slider.GetTrackBack().Clear();
    slider.GetTrackFilled().Clear();
    slider.GetHandle().Clear();
    slider.GetTrackBack().SetStateFromMemory (sliderbar_svg, sliderbar_svgSize, StateImageSet::normalState);
    slider.GetHandle().SetStateFromMemory (sliderknob_svg, sliderknob_svgSize, StateImageSet::normalState);
    // The bar's picture gives the slider its size, so it has to be set first; the panel then
    // copies that size.
    slider.setSize (slider.GetTrackBack().GetNormalBounds().getWidth(), slider.GetTrackBack().GetNormalBounds().getHeight());

    slider.addListener (this);
    addAndMakeVisible (slider);
    setSize (slider.getWidth(), slider.getHeight());

    // Eleven positions, ends included.
    slider.SetRange (minimum, maximum, minimum, 11);
}

PopupSlider::~PopupSlider()
{
    // Destroyed while open (its owner went first), it must not be called for the next click.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    slider.removeListener (this);
}

void PopupSlider::ShowAt (juce::Component& target, juce::Point<int> point)
{
    PopupPlacement::Open (*this, target, point);
}

void PopupSlider::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on other components arrive here too, in their own coordinates, so Contains converts
    // them to the panel's first.
    if (! PopupPlacement::Contains (*this, e))
        PopupPlacement::Close (*this);
}

void PopupSlider::paint (juce::Graphics& g)
{
    g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::backgroundColourId));
}

void PopupSlider::sliderValueChanged (juce::Slider*)
{
    // Change messages are asynchronous and can merge during a fast drag, so listeners should read
    // the slider's current value.
    sendChangeMessage();
}
