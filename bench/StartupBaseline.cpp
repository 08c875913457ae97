// The start-up benchmark's baseline: the least a JUCE program does before its first paint. It
// opens a 1024 x 830 window, says so on standard output when the window first paints, and runs
// until it is ended.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
class Content : public juce::Component
{
public:
    Content() { setSize (1024, 830); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1e1e1e));

        if (! painted)
        {
            painted = true;
            std::printf ("baseline: first paint\n");
            std::fflush (stdout);
        }
    }

private:
    bool painted = false;
};

class BaselineApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override       { return "Start-up baseline"; }
    const juce::String getApplicationVersion() override    { return "1.0"; }
    bool moreThanOneInstanceAllowed() override              { return true; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Start-up baseline", juce::Colours::black, juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new Content(), true);
        window->centreWithSize (1024, 830);
        window->setVisible (true);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (BaselineApplication)
