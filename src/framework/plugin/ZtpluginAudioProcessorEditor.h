#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <functional>

class GuiManager;
class ZtpluginAudioProcessor;

/** The plug-in's window: it shows the instance's window root (GuiManager), which the instance
    core owns and which outlives every editor. The editor sizes itself from the module's default
    size, the side panel, the toolbar, the zoom and the screen, scales the window root to its own
    size by a transform, and renders through OpenGL when the preferences ask for it.

    Message thread only: the window root's and the module container's messages reach it through
    JUCE's action broadcasters, which deliver there. */
class ZtpluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::ActionListener
{
public:
    explicit ZtpluginAudioProcessorEditor (ZtpluginAudioProcessor& processor);
    ~ZtpluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The host's limits from the module container's smallest and largest sizes, and the fixed
        aspect ratio of the container's default size with the side panel and toolbar. */
    void UpdateResizeLimits();

    /** With a module loaded the window keeps the window root's aspect ratio. */
    void UpdateAspectRatio();

    /** Where the window may go: the display's user area; empty (no display) fits anything. */
    using UserAreaSource = std::function<juce::Rectangle<int>()>;

    static constexpr int noModuleWidth = 700, noModuleHeight = 450;
    static constexpr int screenMarginX = 10, screenMarginY = 30;
    static constexpr int windowSizeEvent = 54;

    /** True while the OpenGL context is attached to this window, whether or not its native
        context exists yet (it does only while the window is on screen). */
    bool IsOpenGLAttached() const noexcept                       { return glContext.getTargetComponent() != nullptr; }

    /** Notes in the preferences (in memory) whether the side panel shows and, standalone, the
        window's size, as closing the window does; nothing without a loaded module. */
    void RememberWindowInPrefs();

    /** The message handler, reachable for the window's own events. */
    void HandleMessage (const juce::String& message)             { actionListenerCallback (message); }

private:
    void actionListenerCallback (const juce::String& message) override;
    juce::Point<int> fitToScreen (int width, int height, const juce::String& logPrefix) const;
    bool moduleLoaded() const;
    juce::String instanceName() const;

    ZtpluginAudioProcessor& processor;
    juce::Component::SafePointer<GuiManager> gui;
    juce::OpenGLContext glContext;
    bool listensToGL = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZtpluginAudioProcessorEditor)
};
