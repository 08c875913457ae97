#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads one bundle of the framework's plug-in the way a host does and checks what a host relies
    on: the name, stereo in and out, MIDI in, sound from a note, and optionally the editor.

    Everything runs on the message thread of the calling process, which must have JUCE's GUI
    initialised; the plug-in's audio is driven from that thread too, so nothing is shared. */
class PluginCheck
{
public:
    enum class Format { vst3, lv2 };

    PluginCheck (Format format, const juce::File& bundle);
    ~PluginCheck();

    /** Finds the plug-in in the bundle and creates an instance; false with a message on failure. */
    bool load();

    /** Name, buses and MIDI input, as the instance reports them. */
    bool checkIdentity();

    /** A note-on through a few blocks must give a block that is not silent. */
    bool checkNoteSounds();

    /** Opens the editor in a window, waits until it shows, saves what the screen shows of it to
        `screenshot` (when given) and closes it again. */
    bool checkEditor (const juce::File& screenshot);

    /** The state round trip: the instance's block, given to a second instance, comes back from
        it byte for byte. The block is kept in `saved`. */
    bool checkStateRoundTrip (juce::MemoryBlock& saved);

    /** For an instance that found no module: a block given to it comes back unchanged, so a
        host's session outlives a module that is missing for a while. */
    bool checkStateKeptWithoutModule (const juce::MemoryBlock& saved);

    /** Deletes the instance (the plug-in's last one lets its preferences go). */
    void unload();

    /** What went wrong last. */
    const juce::String& getError() const noexcept { return error; }

    static constexpr const char* pluginName = "ZTPlugin";

private:
    bool fail (const juce::String& message);
    std::unique_ptr<juce::PluginDescription> findDescription();
    std::unique_ptr<juce::AudioPluginInstance> createInstance();

    Format format;
    juce::File bundle;
    juce::File lv2Home;     // LV2: the home JUCE's host looks in, holding only the bundle
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::PluginDescription> description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (PluginCheck)
};
