#include "app/MainWindow.h"

namespace
{
/** What the window shows until the product views exist. */
class ShellContent : public juce::Component
{
public:
    ShellContent() { setSize (1024, 830); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff282828));
        g.setColour (juce::Colours::white);
        g.setFont (28.0f);
        g.drawText ("Vaskel Audio Olvane", getLocalBounds(), juce::Justification::centred);
    }
};
} // namespace

MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new ShellContent(), true);
    setResizeLimits (1024, 830, 2000, 2000);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setBounds (getX(), getY(), 1024, 830);
    setVisible (true);
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
