#pragma once

#include "framework/plugin/StandalonePluginHolder.h"
#include "framework/plugin/XEventQueueWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The standalone application's window: a native title bar with minimise and close buttons
    only, holding the plug-in's editor. It owns the audio holder. Message thread only. */
class ZTStandaloneFilterWindow : public juce::DocumentWindow
{
public:
    ZTStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                              ZTStandalonePluginHolder::ProcessorFactory createProcessor);

    /** Stops playing and deletes the holder; the position is the application's to keep. */
    ~ZTStandaloneFilterWindow() override;

    /** Quits, unless the window root asks the user first and is told to stay. */
    void closeButtonPressed() override;

    /** Asks the window manager for the content's new size alone: the window keeps its place. */
    void childBoundsChanged (juce::Component* child) override;

    ZTStandalonePluginHolder* getPluginHolder() const noexcept      { return pluginHolder.get(); }
    juce::AudioProcessor* getAudioProcessor() const noexcept        { return pluginHolder->getProcessor(); }

private:
    /** The processor's editor (a generic one for a processor without), followed in size. */
    class MainContentComponent : public juce::Component,
                                 private juce::ComponentListener
    {
    public:
        explicit MainContentComponent (ZTStandaloneFilterWindow& owner);
        ~MainContentComponent() override;

        void resized() override;

    private:
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        ZTStandaloneFilterWindow& owner;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool followingEditor = false;
    };

    std::unique_ptr<ZTStandalonePluginHolder> pluginHolder;

    // Without it a click or key can wait unseen in Xlib's queue (see the class).
    XEventQueueWatch inputWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTStandaloneFilterWindow)
};
