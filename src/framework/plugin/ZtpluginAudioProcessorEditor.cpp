#include "framework/plugin/ZtpluginAudioProcessorEditor.h"

#include "framework/component/GuiManager.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"

ZtpluginAudioProcessorEditor::ZtpluginAudioProcessorEditor (ZtpluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    auto* core = p.GetCore();
    content = core != nullptr ? core->GetGuiManager() : nullptr;

    if (content != nullptr)
        addAndMakeVisible (content.getComponent());

    const auto size = content != nullptr && ! content->getBounds().isEmpty() ? content->getBounds()
                                                                            : juce::Rectangle<int> (800, 537);
    setSize (size.getWidth(), size.getHeight());
}

ZtpluginAudioProcessorEditor::~ZtpluginAudioProcessorEditor()
{
    // The GUI manager outlives this window: it leaves it, it is not deleted with it.
    if (content != nullptr)
        removeChildComponent (content.getComponent());
}

void ZtpluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}

void ZtpluginAudioProcessorEditor::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}
