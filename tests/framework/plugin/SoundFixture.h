#pragma once

#include "framework/component/ZTContainer.h"
#include "framework/plugin/PluginFixture.h"
#include "framework/plugin/ZTSound.h"
#include "framework/plugin/ZTSoundManager.h"
#include "framework/plugin/ZTSoundView.h"
#include "support/EventRecorder.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace olvane::test
{
/** One audio file the tests write with JUCE's own writers. */
struct SoundFileSpec
{
    const char* name;
    int channels;
    double rate;
    int frames;
};

/** A sine of `frames` at `rate` (a different pitch per channel), written in the format the
    name's extension chooses; WAV files carry a broadcast-wave description. */
inline juce::File writeSoundFile (const juce::File& folder, const SoundFileSpec& spec)
{
    const auto file = folder.getChildFile (spec.name);
    file.deleteFile();
    folder.createDirectory();

    std::unique_ptr<juce::AudioFormat> format;
    juce::StringPairArray metadata;

    if (file.hasFileExtension ("wav"))
    {
        format = std::make_unique<juce::WavAudioFormat>();
        metadata = juce::WavAudioFormat::createBWAVMetadata ("A test tone", "Olvane", "tone", juce::Time (2026, 0, 1, 0, 0), 0, {});
    }
    else if (file.hasFileExtension ("flac"))
    {
        format = std::make_unique<juce::FlacAudioFormat>();
    }
    else
    {
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    }

    juce::AudioBuffer<float> samples (spec.channels, spec.frames);

    for (int channel = 0; channel < spec.channels; ++channel)
        for (int i = 0; i < spec.frames; ++i)
            samples.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + 110.0 * channel) * i / spec.rate));

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), spec.rate, (unsigned int) spec.channels,
                                                                              16, metadata, 0));
    EXPECT_NE (writer, nullptr) << spec.name;

    if (writer == nullptr)
        return {};

    stream.release();   // the writer owns it now
    writer->writeFromAudioSampleBuffer (samples, 0, spec.frames);
    return file;
}

/** A plug-in instance whose test module made its sounds ("soundWidgets"), prepared for 64-sample
    blocks at 48 kHz, with the ids the module reported. */
struct SoundFixture : PluginFixture
{
    ZtpluginAudioProcessor& makeSoundInstance (int maximumBlock = 64)
    {
        soundFile = writeSoundFile (root.root().getChildFile ("sounds"), { "tone.wav", 1, 48000.0, 2400 });
        module.setScript ("soundWidgets", "on");
        module.setScript ("soundFile", soundFile.getFullPathName().toRawUTF8());
        module.setScript ("soundMetadataKey", "bwav description");
        auto& processor = makePrepared (maximumBlock);
        readIds();
        return processor;
    }

    /** The ids (and load answers) of the module's record line. */
    void readIds()
    {
        const auto lines = module.linesContaining ("SoundWidgets");
        ASSERT_EQ (lines.size(), 1);
        record = lines[0];

        auto idOf = [this] (const juce::String& key)
        {
            return record.fromFirstOccurrenceOf (" " + key + "=", false, false).upToFirstOccurrenceOf (":", false, false).getIntValue();
        };

        fileId = idOf ("file");
        bytesId = idOf ("bytes");
        resourceId = idOf ("resource");
        samplesId = idOf ("samples");
        viewId = idOf ("view");
        buttonId = record.fromFirstOccurrenceOf (" button=", false, false).getIntValue();
    }

    ModuleHost& host()                      { return *hostOf (*processors.front()); }
    ZTCore& core()                          { return *processors.front()->GetCore(); }
    ZTSoundManager& manager()               { return *ZTSoundManager::Of (&core()); }

    template <typename Kind = ZTSound>
    Kind* find (int id)
    {
        return dynamic_cast<Kind*> (core().GetContainer()->FindComponent (id).get());
    }

    /** Calls a host slot the way the module does, from its own code. */
    int callAsModule (const char* operation, const juce::String& text = {}, int a = 0)
    {
        return module.callHost (&host(), operation, text.toRawUTF8(), a, 0, 0);
    }

    juce::File soundFile;
    juce::String record;
    int fileId = 0, bytesId = 0, resourceId = 0, samplesId = 0, viewId = 0, buttonId = 0;
};

} // namespace olvane::test
