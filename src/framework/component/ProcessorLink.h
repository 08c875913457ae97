#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What the framework needs of the plugin's audio processor: the JUCE processor itself (its
    parameters, wrapper type and active editor) and the oversampling calls. The plugin shell's
    processor implements it; a core without one runs headless (tests, tools).

    Threads: GetAudioProcessor on any thread; the oversampling calls on the thread the module
    makes them from (the processor keeps its own state consistent). */
class ProcessorLink
{
public:
    virtual ~ProcessorLink() = default;

    virtual juce::AudioProcessor& GetAudioProcessor() = 0;

    /** Records the module's oversampling factor; a change of the total factor reaches the core,
        the module's rate and the output filters. */
    virtual void SetModuleOversampling (int factor) = 0;

    /** The user's oversampling quality, 1 to 4. */
    virtual void SetOversamplingQuality (int quality) = 0;
};
