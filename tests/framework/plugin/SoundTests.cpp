// Module sounds through the host table, with the real processor and the real test module: every
// way of loading, lengths and positions in output samples, the answers for ids that name no
// sound, the events, and the mixer's output in the processor's block.
#include "framework/plugin/SoundFixture.h"
#include "services/SoundFileCheck.h"
#include "support/CapturingLogger.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace olvane::test
{
namespace
{
using SoundTest = SoundFixture;

/** A sound of the test's own through the host: `count` samples of `values` at `rate`. */
int makeSamplesSound (ModuleHost& host, ZTControlDescriptor& d, const std::vector<float>& left, const float* right, double rate)
{
    const int id = host.CreateSound (&d);
    EXPECT_TRUE (host.SetSoundSamples (id, left.data(), right, (int) left.size(), rate));
    return id;
}

/** A copy of a WAV file whose header claims another rate and another data length, as a damaged
    or cut file does. */
juce::File claimingWav (const juce::File& wav, const char* name, juce::uint32 rate, juce::uint32 dataBytes)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (wav.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());

    auto chunk = [&] (const char* id)
    {
        auto* end = data + bytes.getSize();
        return (size_t) (std::search (data, end, id, id + 4) - data);
    };

    auto put = [&] (size_t offset, juce::uint32 value)
    {
        ASSERT_LE (offset + 4, bytes.getSize());
        const auto little = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (data + offset, &little, 4);
    };

    put (chunk ("fmt ") + 12, rate);
    put (chunk ("data") + 4, dataBytes);

    const auto target = wav.getSiblingFile (name);
    EXPECT_TRUE (target.replaceWithData (bytes.getData(), bytes.getSize()));
    return target;
}

/** A WAV or AIFF file put together chunk by chunk, so that a test can write any header field and
    any chunk length. WAV fields are little-endian, AIFF fields big-endian. */
class HandMadeSound
{
public:
    explicit HandMadeSound (bool isAiff) : aiff (isAiff) {}

    /** A chunk whose length field says `claimed` bytes (its body's own length when negative). */
    HandMadeSound& chunk (const char* name, const juce::MemoryBlock& body, juce::int64 claimed = -1)
    {
        chunks.write (name, 4);
        put32 (chunks, claimed >= 0 ? (juce::uint32) claimed : (juce::uint32) body.getSize());
        chunks << body;

        if (body.getSize() % 2 != 0)
            chunks.writeByte (0);

        return *this;
    }

    /** A WAV's "RIFF" (or `kind`: "RF64", whose size field JUCE skips) and "WAVE"; an AIFF's
        "FORM" and "AIFF" (or `kind`: "AIFC"). */
    juce::MemoryBlock build (const char* kind = nullptr) const
    {
        juce::MemoryOutputStream out;
        out.write (aiff ? "FORM" : (kind != nullptr ? kind : "RIFF"), 4);
        put32 (out, (juce::uint32) chunks.getDataSize() + 4);
        out.write (aiff ? (kind != nullptr ? kind : "AIFF") : "WAVE", 4);
        out.write (chunks.getData(), chunks.getDataSize());
        return out.getMemoryBlock();
    }

    /** Fields of 16 and 32 bits in the file's byte order. */
    juce::MemoryBlock fields (std::initializer_list<std::pair<int, juce::int64>> sizedValues) const
    {
        juce::MemoryOutputStream out;

        for (auto [bits, value] : sizedValues)
        {
            if (bits == 8)
                out.writeByte ((char) value);
            else if (bits == 16)
                aiff ? out.writeShortBigEndian ((short) value) : out.writeShort ((short) value);
            else if (bits == 32)
                put32 (out, (juce::uint32) value);
            else
                aiff ? out.writeInt64BigEndian (value) : out.writeInt64 (value);
        }

        return out.getMemoryBlock();
    }

    /** A WAV's format chunk body of 16 bytes at 44.1 kHz. */
    juce::MemoryBlock wavFormat (int format, int channels, int bits) const
    {
        return fields ({ { 16, format }, { 16, channels }, { 32, 44100 }, { 32, 44100 * channels * bits / 8 },
                         { 16, channels * bits / 8 }, { 16, bits } });
    }

    /** An AIFF's common chunk body at 44.1 kHz (an 80-bit extended number), with an AIFC coding
        and its empty name when given. */
    juce::MemoryBlock aiffCommon (int channels, int bits, const char* coding = nullptr) const
    {
        auto body = fields ({ { 16, channels }, { 32, 16 }, { 16, bits } });
        body.append ("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);

        if (coding != nullptr)
        {
            body.append (coding, 4);
            body.append ("\0\0", 2);
        }

        return body;
    }

    /** An AIFF's sound data chunk body: the offset, a block size of 0 and 64 bytes of silence. */
    juce::MemoryBlock aiffSamples (int offset = 0) const
    {
        auto body = fields ({ { 32, offset }, { 32, 0 } });
        body.append (juce::MemoryBlock (64, true).getData(), 64);
        return body;
    }

private:
    void put32 (juce::MemoryOutputStream& out, juce::uint32 value) const
    {
        aiff ? out.writeIntBigEndian ((int) value) : out.writeInt ((int) value);
    }

    bool aiff;
    juce::MemoryOutputStream chunks;
};

juce::MemoryBlock soundBlock (const char* text)
{
    return { text, std::strlen (text) };
}

/** An audio thread of the test's own: 64-sample blocks through the processor until stopped. */
struct SoundTestAudioThread
{
    explicit SoundTestAudioThread (ZtpluginAudioProcessor& processor)
        : thread ([this, &processor]
          {
              juce::AudioBuffer<float> buffer (2, 64);
              juce::MidiBuffer midi;

              while (running)
              {
                  buffer.clear();
                  processor.processBlock (buffer, midi);

                  if (! std::isfinite (buffer.getMagnitude (0, 64)))
                      finite = false;

                  ++blocks;
              }
          })
    {
    }

    ~SoundTestAudioThread()    { stop(); }

    /** Ends the thread; whether every block it made was finite. */
    bool stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();

        return finite;
    }

    std::atomic<bool> running { true }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

std::vector<float> ramp (int count)
{
    std::vector<float> values ((size_t) count);

    for (int i = 0; i < count; ++i)
        values[(size_t) i] = (float) (i + 1) / (float) count;

    return values;
}
} // namespace

TEST_F (SoundTest, TheModuleLoadsSoundsFromAFileBytesAResourceAndItsOwnSamples)
{
    makeSoundInstance();

    EXPECT_TRUE (record.contains (" file=" + juce::String (fileId) + ":1")) << record;
    EXPECT_TRUE (record.contains (" bytes=" + juce::String (bytesId) + ":1")) << record;
    EXPECT_TRUE (record.contains (" resource=" + juce::String (resourceId) + ":1")) << record;
    EXPECT_TRUE (record.contains (" samples=" + juce::String (samplesId) + ":1")) << record;
    EXPECT_TRUE (record.contains (" view=" + juce::String (viewId) + ":1")) << record;
    EXPECT_TRUE (record.endsWith ("metadata=A test tone")) << record;

    auto& h = host();

    // Output samples at the instance's 48 kHz: the module's 4410 samples at 44.1 kHz are 4800.
    struct Case { int id; int length; bool stereo; };

    for (const auto& c : { Case { fileId, 2400, false }, Case { bytesId, 2400, false }, Case { resourceId, 2400, false },
                           Case { samplesId, 4800, true }, Case { viewId, 2400, false } })
    {
        EXPECT_EQ (h.GetSoundLength (c.id), c.length) << c.id;
        EXPECT_EQ (h.IsSoundStereo (c.id), c.stereo) << c.id;
        EXPECT_EQ (h.GetSoundSampleRate (c.id), 48000.0) << c.id;
    }

    // The resource's sound is the test module's own click, not the file.
    std::vector<float> click (2400), file (2400);
    EXPECT_EQ (h.RenderSoundSamples (resourceId, 2400, click.data(), nullptr), 2400);
    EXPECT_EQ (h.RenderSoundSamples (fileId, 2400, file.data(), nullptr), 2400);
    EXPECT_NE (click, file);
}

TEST_F (SoundTest, EveryBasicFormatLoadsFromAFileAndFromBytes)
{
    makeSoundInstance();
    const auto folder = root.root().getChildFile ("formats");

    const SoundFileSpec specs[] = { { "stereo-44k.wav", 2, 44100.0, 4410 }, { "mono-48k.wav", 1, 48000.0, 2400 },
                                    { "stereo-48k.flac", 2, 48000.0, 4800 }, { "mono-44k.flac", 1, 44100.0, 441 },
                                    { "stereo-44k.ogg", 2, 44100.0, 4410 }, { "mono-48k.ogg", 1, 48000.0, 960 } };

    for (const auto& spec : specs)
    {
        const auto file = writeSoundFile (folder, spec);
        const int expectedLength = (int) (spec.frames * 48000.0 / spec.rate + 0.5);

        for (const char* how : { "LoadSoundFromFile", "LoadSoundFromMemory" })
        {
            const int id = callAsModule ("CreateSound");
            ASSERT_GT (id, 0);
            EXPECT_EQ (callAsModule (how, file.getFullPathName(), id), 1) << spec.name << " " << how;
            EXPECT_EQ (host().GetSoundLength (id), expectedLength) << spec.name << " " << how;
            EXPECT_EQ (host().IsSoundStereo (id), spec.channels == 2) << spec.name << " " << how;
        }
    }
}

TEST_F (SoundTest, SampleArraysPlayAt48kAndANullRightChannelCopiesTheLeft)
{
    makeSoundInstance();
    auto& h = host();
    ZTControlDescriptor d;
    const auto values = ramp (4410);

    // 44100 against 48000 is a ratio of 0.91875: 4410 samples last 4800 output samples.
    const int at44 = makeSamplesSound (h, d, values, nullptr, 44100.0);
    EXPECT_EQ (h.GetSoundLength (at44), 4800);
    EXPECT_TRUE (h.IsSoundStereo (at44));
    h.SetSoundResampling (at44, false);
    EXPECT_EQ (h.GetSoundLength (at44), 4410);
    EXPECT_EQ (h.GetSoundSampleRate (at44), 44100.0);

    const int at48 = makeSamplesSound (h, d, values, nullptr, 48000.0);
    EXPECT_EQ (h.GetSoundLength (at48), 4410);

    // Read back without resampling: both channels are the module's left samples.
    h.SetSoundResampling (at48, false);
    std::vector<float> left (4410), right (4410);
    EXPECT_EQ (h.RenderSoundSamples (at48, 4410, left.data(), right.data()), 4410);
    EXPECT_EQ (left, values);
    EXPECT_EQ (right, values);
    EXPECT_EQ (h.GetSoundPosition (at48), 4410);

    // A sample-array sound keeps its ratio whatever output rate is asked for.
    h.SetSoundResampling (at44, true);
    h.SetSoundOutputSampleRate (at44, 96000.0);
    EXPECT_EQ (h.GetSoundLength (at44), 4800);
}

TEST_F (SoundTest, PositionsAreOutputSamplesAndOnesOutsideTheSoundAreRefused)
{
    makeSoundInstance();
    auto& h = host();
    ASSERT_TRUE (h.SetSoundPosition (samplesId, 2400));

    // The 44.1 kHz sound is 4800 output samples long.
    struct Case { int position; bool accepted; int after; };

    for (const auto& c : { Case { -1, false, 2400 }, Case { 4800, false, 2400 }, Case { 1 << 30, false, 2400 },
                           Case { 4799, true, 4799 }, Case { 0, true, 0 }, Case { 800, true, 800 } })
    {
        EXPECT_EQ (h.SetSoundPosition (samplesId, c.position), c.accepted) << c.position;
        EXPECT_EQ (h.GetSoundPosition (samplesId), c.after) << c.position;
    }

    // What a position read answers, set back, leaves it where it was.
    ASSERT_TRUE (h.SetSoundPosition (samplesId, 1234));
    const int read = h.GetSoundPosition (samplesId);
    EXPECT_TRUE (h.SetSoundPosition (samplesId, read));
    EXPECT_NEAR (h.GetSoundPosition (samplesId), read, 1);
}

TEST_F (SoundTest, MetadataIsTheReadersValueAndAMissingKeyIsNull)
{
    makeSoundInstance();
    auto& h = host();

    EXPECT_STREQ (h.GetSoundMetadata (fileId, "bwav description"), "A test tone");
    EXPECT_STREQ (h.GetSoundMetadata (fileId, "BWAV Description"), "A test tone");   // the reader's own case rule
    EXPECT_EQ (h.GetSoundMetadata (fileId, "no such key"), nullptr);
    EXPECT_EQ (h.GetSoundMetadata (fileId, nullptr), nullptr);
    EXPECT_EQ (h.GetSoundMetadata (samplesId, "bwav description"), nullptr);
}

TEST_F (SoundTest, IdsThatNameNoLiveSoundDoNothingAndAnswerNothing)
{
    makeSoundInstance();
    auto& h = host();

    // A sound the module deleted, and a sound played to be deleted when stopped.
    const int deleted = callAsModule ("CreateSound");
    callAsModule ("ComponentDelete", {}, deleted);
    ASSERT_EQ (find (deleted), nullptr);

    const float samples[] = { 0.5f, 0.5f };
    float out[4] = { 7.0f, 7.0f, 7.0f, 7.0f };

    for (const int id : { 0, -5, 999999, buttonId, deleted })
    {
        SCOPED_TRACE (id);
        EXPECT_FALSE (h.LoadSoundFromMemory (id, samples, (int) sizeof (samples)));
        EXPECT_FALSE (h.LoadSoundFromFile (id, soundFile.getFullPathName().toRawUTF8()));
        EXPECT_FALSE (h.LoadSoundFromResource (id, "Click"));
        EXPECT_FALSE (h.SetSoundSamples (id, samples, nullptr, 2, 48000.0));
        EXPECT_EQ (h.GetSoundMetadata (id, "bwav description"), nullptr);
        EXPECT_EQ (h.RenderSoundSamples (id, 4, out, out), 0);
        EXPECT_EQ (h.GetSoundLength (id), 0);
        EXPECT_EQ (h.GetSoundSampleRate (id), 0.0);
        EXPECT_FALSE (h.IsSoundStereo (id));
        EXPECT_EQ (h.GetSoundPosition (id), 0);
        EXPECT_FALSE (h.SetSoundPosition (id, 0));
        EXPECT_FALSE (h.IsSoundLooping (id));
        EXPECT_FALSE (h.IsSoundPlaying (id));
        h.SetSoundResampling (id, false);
        h.SetSoundLooping (id, true);
        h.PlaySound (id, false);
        h.StopSound (id);
        h.SetSoundOutputSampleRate (id, 44100.0);
        h.SetSoundViewColours (id, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    }

    EXPECT_EQ (out[0], 7.0f);
    EXPECT_EQ (manager().GetNumPlaying(), 0);
}

TEST_F (SoundTest, CountsOfZeroOrLessAndRatesOutOfBoundsAreRefused)
{
    makeSoundInstance();
    auto& h = host();
    const auto values = ramp (64);
    float left[8] = {}, right[8] = {};

    EXPECT_EQ (h.RenderSoundSamples (samplesId, -5, left, right), 0);
    EXPECT_EQ (h.RenderSoundSamples (samplesId, 0, left, right), 0);
    EXPECT_EQ (h.RenderSoundSamples (samplesId, 8, nullptr, right), 0);
    EXPECT_EQ (h.GetSoundPosition (samplesId), 0);

    struct Case { const float* left; int count; double rate; };

    const auto infinity = std::numeric_limits<double>::infinity();

    for (const auto& c : { Case { values.data(), 0, 48000.0 }, Case { values.data(), -3, 48000.0 },
                           Case { values.data(), 64, 0.0 }, Case { values.data(), 64, -44100.0 },
                           Case { values.data(), 64, std::nan ("") }, Case { nullptr, 64, 48000.0 },
                           Case { values.data(), 64, infinity }, Case { values.data(), 64, -infinity },
                           Case { values.data(), 64, 7999.0 }, Case { values.data(), 64, 768001.0 },
                           Case { values.data(), 64, 2147483647.0 } })
    {
        EXPECT_FALSE (h.SetSoundSamples (samplesId, c.left, nullptr, c.count, c.rate)) << c.count << " " << c.rate;
        EXPECT_EQ (h.GetSoundLength (samplesId), 4800) << "the refused call left the sound as it was";
    }
}

TEST_F (SoundTest, OutputRatesFilesAndLengthsOutOfBoundsAreRefusedWithALogLine)
{
    makeSoundInstance();
    auto& h = host();
    CapturingLogger log;
    ASSERT_EQ (h.GetSoundLength (fileId), 2400);

    // A ratio that is not a number would leave the length a division by it.
    for (const double rate : { std::nan (""), std::numeric_limits<double>::infinity(), 0.0, -48000.0, 1.0e12 })
    {
        h.SetSoundOutputSampleRate (fileId, rate);
        EXPECT_EQ (h.GetSoundLength (fileId), 2400) << rate;
    }

    EXPECT_TRUE (log.containsSubstring ("Sound refused"));
    h.SetSoundOutputSampleRate (fileId, 8000.0);
    EXPECT_EQ (h.GetSoundLength (fileId), 400) << "within bounds: a ratio of 6";

    // Files that claim a rate beyond the bounds, or more output samples than an int holds (16-bit
    // mono: 0xFFFFFFF0 bytes are 2^31 - 8 samples, 2.3 billion output samples at 44.1 kHz).
    struct Case { const char* name; juce::uint32 rate, dataBytes; bool loads; int length; };
    const Case cases[] = {
        { "huge-rate.wav", 2147483647u, 4800u, false, 0 },
        { "tiny-rate.wav", 4000u, 4800u, false, 0 },
        { "too-long.wav", 44100u, 0xFFFFFFF0u, false, 0 },
        { "lowest-rate.wav", 8000u, 4800u, true, 14400 },
        { "highest-rate.wav", 768000u, 4800u, true, 150 },
    };

    for (const auto& c : cases)
    {
        const auto file = claimingWav (soundFile, c.name, c.rate, c.dataBytes);

        for (const char* how : { "LoadSoundFromFile", "LoadSoundFromMemory" })
        {
            log.clear();
            EXPECT_EQ (callAsModule (how, file.getFullPathName(), fileId), c.loads ? 1 : 0) << c.name << " " << how;
            EXPECT_EQ (h.GetSoundLength (fileId), c.length) << c.name << " " << how;
            EXPECT_EQ (log.containsSubstring ("Sound refused"), ! c.loads) << c.name << " " << how;
        }
    }
}

TEST_F (SoundTest, DataNoFormatReadsLeavesTheSoundEmpty)
{
    makeSoundInstance();
    auto& h = host();
    const auto textFile = root.makeFile ("sounds/notes.wav", "not a sound at all, just words");

    for (const char* how : { "LoadSoundFromFile", "LoadSoundFromMemory" })
    {
        ASSERT_EQ (callAsModule ("LoadSoundFromFile", soundFile.getFullPathName(), fileId), 1);
        EXPECT_EQ (callAsModule (how, textFile.getFullPathName(), fileId), 0) << how;
        EXPECT_EQ (h.GetSoundLength (fileId), 0) << how;
        EXPECT_EQ (h.GetSoundMetadata (fileId, "bwav description"), nullptr) << how;
        h.PlaySound (fileId, false);
        EXPECT_FALSE (h.IsSoundPlaying (fileId)) << how;
    }

    EXPECT_EQ (callAsModule ("LoadSoundFromFile", root.root().getChildFile ("missing.wav").getFullPathName(), fileId), 0);
    EXPECT_EQ (callAsModule ("LoadSoundFromResource", "NoSuchSound", fileId), 0);
    EXPECT_FALSE (h.LoadSoundFromMemory (fileId, nullptr, 100));
    EXPECT_EQ (h.GetSoundLength (fileId), 0);

    // Damaged headers: whatever the reader makes of them, nothing crashes and a good load follows.
    juce::MemoryBlock wav;
    soundFile.loadFileAsData (wav);

    for (const int cut : { 12, 40, 80 })
    {
        juce::MemoryBlock damaged (wav.getData(), (size_t) cut);
        damaged.append ("\xff\xff\xff\x7f\xff\xff\xff\xff", 8);
        const auto file = root.root().getChildFile ("sounds/damaged-" + juce::String (cut) + ".wav");
        file.replaceWithData (damaged.getData(), damaged.getSize());

        callAsModule ("LoadSoundFromFile", file.getFullPathName(), fileId);
        callAsModule ("LoadSoundFromMemory", file.getFullPathName(), fileId);
        float out[64];
        h.RenderSoundSamples (fileId, 64, out, nullptr);
        EXPECT_EQ (callAsModule ("LoadSoundFromFile", soundFile.getFullPathName(), fileId), 1) << cut;
    }
}

TEST_F (SoundTest, WavAndAiffFilesAsJucesWritersMakeThemLoad)
{
    makeSoundInstance();
    const auto folder = root.root().getChildFile ("written");
    folder.createDirectory();

    // Cue points with labels and a note: the WAV writer adds cue and list chunks, the AIFF writer
    // marker and comment chunks, which the check walks entry by entry.
    juce::StringPairArray metadata;
    metadata.set ("NumCuePoints", "2");
    metadata.set ("Cue0Identifier", "1");
    metadata.set ("Cue0Offset", "100");
    metadata.set ("Cue1Identifier", "2");
    metadata.set ("Cue1Offset", "300");
    metadata.set ("NumCueLabels", "2");
    metadata.set ("CueLabel0Identifier", "1");
    metadata.set ("CueLabel0Text", "start");
    metadata.set ("CueLabel1Identifier", "2");
    metadata.set ("CueLabel1Text", "loop point");
    metadata.set ("NumCueNotes", "1");
    metadata.set ("CueNote0Identifier", "1");
    metadata.set ("CueNote0Text", "a note of odd length");

    juce::AudioBuffer<float> samples (2, 441);

    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            samples.setSample (channel, i, 0.25f * (float) std::sin (0.05 * i * (channel + 1)));

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    // The WAV writer writes 32 bits as float; the AIFF writer goes up to 24.
    for (juce::AudioFormat* format : { (juce::AudioFormat*) &wav, (juce::AudioFormat*) &aiff })
        for (const int bits : format->getPossibleBitDepths())
        {
            const auto name = format->getFormatName() + " " + juce::String (bits);
            const auto file = folder.getChildFile (juce::String (bits) + format->getFileExtensions()[0]);
            {
                auto stream = std::make_unique<juce::FileOutputStream> (file);
                std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 44100.0, 2, bits, metadata, 0));
                ASSERT_NE (writer, nullptr) << name;
                stream.release();
                writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
            }

            const auto opened = olvane::services::SoundFileCheck::open (file);
            EXPECT_TRUE (opened.isOk()) << name << ": " << opened.check.problem;

            for (const char* how : { "LoadSoundFromFile", "LoadSoundFromMemory" })
            {
                EXPECT_EQ (callAsModule (how, file.getFullPathName(), fileId), 1) << name << " " << how;
                EXPECT_EQ (host().GetSoundLength (fileId), 480) << name << " " << how;
                EXPECT_TRUE (host().IsSoundStereo (fileId)) << name << " " << how;
            }
        }
}

TEST_F (SoundTest, SoundsOfManyChannelsAsSoxWritesThemLoad)
{
    makeSoundInstance();

    // Written by sox 14.4.2 ("sox -n -r 48000 -c 9 -b 16 sox-9-channels.wav synth 0.001 sine 440",
    // and so on): extensible WAVs, and an AIFF with sox's comment chunk before its common chunk.
    struct Case { const char* name; int channels; };

    for (const auto& c : { Case { "sox-9-channels.wav", 9 }, Case { "sox-16-channels.wav", 16 }, Case { "sox-10-channels.aiff", 10 } })
    {
        const auto file = juce::File (OLVANE_TEST_SOUNDS).getChildFile (c.name);
        const auto opened = olvane::services::SoundFileCheck::open (file);
        EXPECT_TRUE (opened.isOk()) << c.name << ": " << opened.check.problem;
        EXPECT_EQ (opened.check.channels, c.channels) << c.name;

        for (const char* how : { "LoadSoundFromFile", "LoadSoundFromMemory" })
        {
            const int id = callAsModule ("CreateSound");
            EXPECT_EQ (callAsModule (how, file.getFullPathName(), id), 1) << c.name << " " << how;
            EXPECT_EQ (host().GetSoundLength (id), 48) << c.name << " " << how;

            // The sine reaches the first channel read out.
            std::vector<float> left (40), right (40);
            EXPECT_EQ (host().RenderSoundSamples (id, 40, left.data(), right.data()), 40) << c.name << " " << how;
            EXPECT_GT (juce::FloatVectorOperations::findMaximum (left.data(), 40), 0.1f) << c.name << " " << how;
        }
    }
}

TEST_F (SoundTest, ASoundFileIsOpenedOnceForItsCheckAndEveryReader)
{
    makeSoundInstance();
    const auto folder = root.root().getChildFile ("opened");
    const auto file = writeSoundFile (folder, { "opened.wav", 2, 48000.0, 4800 });

    // Every open of a file in the folder, as the system reports it. Closes are watched too: the
    // system merges events that repeat the one before while it is unread.
    const int watch = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE (watch, 0);
    ASSERT_GE (::inotify_add_watch (watch, folder.getFullPathName().toRawUTF8(), IN_OPEN | IN_CLOSE_NOWRITE), 0);

    auto opensSince = [watch]
    {
        int opens = 0;
        alignas (inotify_event) char buffer[4096];

        for (ssize_t n; (n = ::read (watch, buffer, sizeof (buffer))) > 0;)
            for (ssize_t at = 0; at < n; at += (ssize_t) sizeof (inotify_event) + reinterpret_cast<inotify_event*> (buffer + at)->len)
                opens += (reinterpret_cast<inotify_event*> (buffer + at)->mask & IN_OPEN) != 0 ? 1 : 0;

        return opens;
    };

    // A plain sound, then a sound view, whose thumbnail reads the file too (on its own thread).
    EXPECT_EQ (callAsModule ("LoadSoundFromFile", file.getFullPathName(), fileId), 1);
    EXPECT_EQ (opensSince(), 1) << "the check and the sound's reader";

    EXPECT_EQ (callAsModule ("LoadSoundFromFile", file.getFullPathName(), viewId), 1);
    auto* view = find<ZTSoundView> (viewId);
    ASSERT_NE (view, nullptr);
    ASSERT_NE (view->GetThumbnail(), nullptr);

    for (int i = 0; i < 5000 && ! view->GetThumbnail()->isFullyLoaded(); ++i)
        juce::Thread::sleep (2);

    EXPECT_TRUE (view->GetThumbnail()->isFullyLoaded());
    EXPECT_EQ (opensSince(), 1) << "the check, the sound's reader and the thumbnail's";
    ::close (watch);
}

TEST_F (SoundTest, ASoundFileCutAfterItsCheckEndsItsReadersWhereItNowEnds)
{
    // An editor saving over a sound in place cuts it after the check: JUCE's readers of the open
    // file must meet the new end. JUCE's AIFF reader walks its chunks up to the length the header
    // names, and a stream that kept the length of the open read nothing at the same place for ever.
    const auto folder = root.root().getChildFile ("cut");
    ASSERT_TRUE (folder.createDirectory());

    juce::AudioBuffer<float> samples (2, 4800);

    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (samples.getWritePointer (channel), 0.5f, samples.getNumSamples());

    // Where the file is cut. JUCE's AIFF writer puts the common chunk at 12 and the samples' chunk
    // at 38: the walk then stood at a chunk the cut took away.
    struct Case { const char* name; bool isAiff; juce::int64 keptBytes; bool keepsSamples; };
    const Case cases[] = {
        { "AIFF cut in its common chunk", true, 30, false },
        { "AIFF cut before its samples' chunk", true, 40, false },
        { "AIFF cut in its samples", true, 9000, true },
        { "WAV cut in its samples", false, 9000, true },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '-') + (c.isAiff ? ".aiff" : ".wav"));
        {
            std::unique_ptr<juce::AudioFormat> format (c.isAiff ? (juce::AudioFormat*) new juce::AiffAudioFormat() : new juce::WavAudioFormat());
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
            ASSERT_NE (writer, nullptr) << c.name;
            stream.release();
            writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        }

        const auto opened = olvane::services::SoundFileCheck::open (file);
        ASSERT_TRUE (opened.isOk()) << c.name << ": " << opened.check.problem;
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) c.keptBytes), 0) << c.name;

        // The reader is made and read on a thread of its own, so that a reader that never ends
        // fails the test instead of holding it. What the thread uses is its own.
        struct CutRead
        {
            juce::WaitableEvent done;
            bool made = false;
            float first = 0.0f, last = 1.0f;
        };

        auto read = std::make_shared<CutRead>();

        std::thread ([read, file = opened.file, isAiff = c.isAiff]
        {
            std::unique_ptr<juce::AudioFormat> format (isAiff ? (juce::AudioFormat*) new juce::AiffAudioFormat() : new juce::WavAudioFormat());

            if (std::unique_ptr<juce::AudioFormatReader> reader { format->createReaderFor (file->createStream().release(), true) })
            {
                juce::AudioBuffer<float> back (2, 4800);
                reader->read (&back, 0, back.getNumSamples(), 0, true, true);
                read->made = true;
                read->first = back.getSample (0, 0);
                read->last = back.getSample (1, back.getNumSamples() - 1);
            }

            read->done.signal();
        }).detach();

        if (! read->done.wait (60000))
        {
            ADD_FAILURE() << c.name << ": the reader of the cut file never ended";
            continue;
        }

        if (c.keepsSamples)
        {
            EXPECT_TRUE (read->made) << c.name;
            EXPECT_NEAR (read->first, 0.5f, 0.001f) << c.name << ": what is left is read";
            EXPECT_EQ (read->last, 0.0f) << c.name << ": what was cut off reads as silence";
        }
    }
}

TEST_F (SoundTest, HeadersJucesReadersWouldTrustAreRefusedBeforeThem)
{
    makeSoundInstance();
    CapturingLogger log;

    const HandMadeSound w (false), a (true);
    const juce::MemoryBlock silence (64, true);

    auto wavWith = [&] (const juce::MemoryBlock& format, const char* name = nullptr, const juce::MemoryBlock& extra = {})
    {
        HandMadeSound s (false);
        s.chunk ("fmt ", format);

        if (name != nullptr)
            s.chunk (name, extra);

        return s.chunk ("data", silence).build();
    };

    auto aiffWith = [&] (const juce::MemoryBlock& common, const char* name = nullptr, const juce::MemoryBlock& extra = {},
                         juce::int64 claimed = -1, const char* form = nullptr)
    {
        HandMadeSound s (true);
        s.chunk ("COMM", common);

        if (name != nullptr)
            s.chunk (name, extra, claimed);

        return s.chunk ("SSND", a.aiffSamples()).build (form);
    };

    auto extensible = [&] (int bits, juce::int64 subFormat, int bytes)
    {
        auto body = w.wavFormat (0xfffe, 2, bits);
        body.append (w.fields ({ { 16, 22 }, { 16, bits }, { 32, 3 }, { 32, subFormat } }).getData(), 12);
        body.append ("\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 12);
        body.setSize ((size_t) bytes);
        return body;
    };

    auto rf64 = [&] (bool sizeChunkFirst)
    {
        HandMadeSound s (false);
        const auto sizes = w.fields ({ { 64, 100 }, { 64, 64 }, { 64, 16 }, { 32, 0 } });

        if (sizeChunkFirst)
            s.chunk ("ds64", sizes);

        s.chunk ("fmt ", w.wavFormat (1, 2, 16));

        if (! sizeChunkFirst)
            s.chunk ("ds64", sizes);

        return s.chunk ("data", silence, 0xffffffff).build ("RF64");
    };

    auto cueList = [&] (int labelLength)
    {
        auto body = soundBlock ("adtl");
        body.append ("labl", 4);
        body.append (w.fields ({ { 32, labelLength }, { 32, 1 } }).getData(), 8);
        return body;
    };

    auto markers = [&] (int count)
    {
        // One marker: id 1 at frame 0, named "cue" (a length byte and three letters, even in all).
        auto body = a.fields ({ { 16, count }, { 16, 1 }, { 32, 0 } });
        body.append ("\x03" "cue", 4);
        return body;
    };

    struct Case { const char* name; juce::MemoryBlock bytes; bool loads; const char* problemPart; };
    const Case cases[] = {
        { "hand-made WAV", wavWith (w.wavFormat (1, 2, 16)), true, "" },
        { "hand-made float WAV", wavWith (w.wavFormat (3, 1, 32)), true, "" },
        { "extensible WAV", wavWith (extensible (24, 1, 40)), true, "" },
        { "RF64 with its size chunk first", rf64 (true), true, "" },
        { "hand-made AIFF", aiffWith (a.aiffCommon (2, 16)), true, "" },
        { "WAV of 64 channels", wavWith (w.wavFormat (1, 64, 16)), true, "" },
        { "little-endian AIFC", aiffWith (a.aiffCommon (1, 24, "sowt"), nullptr, {}, -1, "AIFC"), true, "" },
        { "AIFF of 32-bit integers", aiffWith (a.aiffCommon (2, 32)), true, "" },
        { "AIFC of 32-bit floats", aiffWith (a.aiffCommon (1, 32, "fl32"), nullptr, {}, -1, "AIFC"), true, "" },
        { "AIFF with a marker", aiffWith (a.aiffCommon (1, 16), "MARK", markers (1)), true, "" },

        { "WAV of no channels", wavWith (w.wavFormat (1, 0, 16)), false, "0 channels" },
        { "WAV of 65 channels", wavWith (w.wavFormat (1, 65, 16)), false, "65 channels" },
        { "WAV of 12-bit samples", wavWith (w.wavFormat (1, 1, 12)), false, "12 bits" },
        { "WAV of 64-bit floats", wavWith (w.wavFormat (3, 1, 64)), false, "64 bits" },
        { "WAV of compressed samples", wavWith (w.wavFormat (2, 1, 4)), false, "coding" },
        { "extensible WAV cut short", wavWith (extensible (24, 1, 24)), false, "coding" },
        { "extensible WAV of another coding", wavWith (extensible (24, 2, 40)), false, "coding" },
        { "WAV chunk past the end", HandMadeSound (false).chunk ("fmt ", w.wavFormat (1, 1, 16)).chunk ("bext", silence, 0x7fffff00)
                                        .chunk ("data", silence).build(), false, "past the end" },
        { "WAV samples before the format", HandMadeSound (false).chunk ("data", silence).chunk ("fmt ", w.wavFormat (1, 1, 16)).build(),
              false, "before its format" },
        { "RF64 without its size chunk first", rf64 (false), false, "size chunk" },
        { "WAV cue label shorter than its fields", wavWith (w.wavFormat (1, 1, 16), "LIST", cueList (2)), false, "list chunk" },
        { "WAV cue label past its list", wavWith (w.wavFormat (1, 1, 16), "LIST", cueList (100)), false, "list chunk" },
        // JUCE's XML parser loops for ever on a processing instruction followed by text.
        { "WAV XML JUCE's parser cannot take", wavWith (w.wavFormat (1, 1, 16), "iXML", soundBlock ("<a><b/><?x y?>z</a>")), false, "XML" },

        // JUCE divided by the frame of no bytes, and read no frame for ever of one past its buffer.
        { "AIFF frame of no bytes", aiffWith (a.aiffCommon (1, 4)), false, "4 bits" },
        { "AIFF frame past JUCE's buffer", aiffWith (a.aiffCommon (3000, 16)), false, "3000 channels" },
        // JUCE allocated what the chunk's length said.
        { "AIFF chunk JUCE would allocate whole", aiffWith (a.aiffCommon (1, 16), "INST", silence, 0x7fffff00), false, "past the end" },
        { "AIFF markers beyond their chunk", aiffWith (a.aiffCommon (1, 16), "MARK", markers (40)), false, "does not hold" },
        { "AIFF comments beyond their chunk", aiffWith (a.aiffCommon (1, 16), "COMT", a.fields ({ { 16, 5 } })), false, "does not hold" },
        { "AIFF categories ending inside a tag", aiffWith (a.aiffCommon (1, 16), "cate", juce::MemoryBlock (55, true)), false, "does not hold" },
        { "AIFF sound data offset past its chunk", HandMadeSound (true).chunk ("COMM", a.aiffCommon (1, 16)).chunk ("SSND", a.aiffSamples (1000)).build(),
              false, "sound data" },
        { "AIFC of compressed samples", aiffWith (a.aiffCommon (1, 16, "ima4"), nullptr, {}, -1, "AIFC"), false, "coding" },
        { "AIFF without a common chunk", HandMadeSound (true).chunk ("SSND", a.aiffSamples()).build(), false, "no common chunk" },
    };

    const auto folder = root.root().getChildFile ("hand-made");
    folder.createDirectory();

    for (const auto& c : cases)
    {
        // JUCE picks the reader of a file by its extension.
        const bool isAiff = c.bytes.getSize() >= 4 && std::memcmp (c.bytes.getData(), "FORM", 4) == 0;
        const auto file = folder.getChildFile (juce::String (c.name).replaceCharacters (" '", "__") + (isAiff ? ".aiff" : ".wav"));
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;

        for (const char* how : { "LoadSoundFromFile", "LoadSoundFromMemory" })
        {
            log.clear();
            EXPECT_EQ (callAsModule (how, file.getFullPathName(), fileId), c.loads ? 1 : 0) << c.name << " " << how;

            if (! c.loads)
                EXPECT_TRUE (log.containsSubstring ("Sound refused: ") && log.containsSubstring (c.problemPart))
                    << c.name << " " << how << ": " << log.getLines().joinIntoString (" / ");
        }
    }
}

TEST_F (SoundTest, PlayAndStopReachTheModulesControlAndTheListeners)
{
    makeSoundInstance();
    auto& h = host();
    EventRecorder events;
    auto* sound = find (samplesId);
    ASSERT_NE (sound, nullptr);
    sound->addActionListener (&events);
    module.reset();

    h.PlaySound (samplesId, false);
    EXPECT_TRUE (h.IsSoundPlaying (samplesId));
    EXPECT_TRUE (events.waitFor ("sound_played"));

    h.StopSound (samplesId);
    EXPECT_FALSE (h.IsSoundPlaying (samplesId));
    EXPECT_TRUE (events.waitFor ("sound_stopped"));

    EXPECT_EQ (module.linesContaining ("ControlNotify"),
               juce::StringArray ({ "slot=50 ControlNotify control=samplesSound code=11 a=0",
                                    "slot=50 ControlNotify control=samplesSound code=12 a=0" }));
    sound->removeActionListener (&events);
}

TEST_F (SoundTest, APlayingSoundIsHeardInTheOutputBlockAtTheHostRate)
{
    auto& processor = makeSoundInstance();
    auto& h = host();
    ZTControlDescriptor d;
    const auto values = ramp (1000);
    const int id = makeSamplesSound (h, d, values, nullptr, 48000.0);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << "nothing plays yet";

    h.PlaySound (id, false);
    int heard = 0;

    // Two blocks of the prepared size, then one longer than it.
    for (const int length : { 64, 64, 160 })
    {
        buffer.setSize (2, length);
        buffer.clear();
        processor.processBlock (buffer, midi);

        for (int i = 0; i < length; ++i, ++heard)
        {
            ASSERT_EQ (buffer.getSample (0, i), values[(size_t) heard]) << heard;
            ASSERT_EQ (buffer.getSample (1, i), values[(size_t) heard]) << heard;
        }
    }

    EXPECT_EQ (h.GetSoundPosition (id), heard + 3) << "the resampler reads three samples ahead";
}

TEST_F (SoundTest, ThePlayButtonsPressIsHeardInTheNextBlock)
{
    auto& processor = makeSoundInstance();
    auto* button = find<juce::Component> (buttonId);
    ASSERT_NE (button, nullptr);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
    ASSERT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    // The press as the mouse gives it: down, then up.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent down (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, button, button, now, at, now, 1, false);
    const juce::MouseEvent up (source, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, button, button, now, at, now, 1, false);
    button->mouseDown (down);
    button->mouseUp (up);

    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.0f);
}

TEST_F (SoundTest, SoundsPlayAtTheHostRateWhateverTheModulesOversamplingAndInDoubleBlocks)
{
    auto& processor = makeSoundInstance();
    auto& h = host();
    ZTControlDescriptor d;
    const auto values = ramp (256);
    const int id = makeSamplesSound (h, d, values, nullptr, 48000.0);
    processor.SetOversamplingQuality (4);
    h.PlaySound (id, false);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> floats (2, 64);
    floats.clear();
    processor.processBlock (floats, midi);

    juce::AudioBuffer<double> doubles (2, 64);
    doubles.clear();
    processor.processBlock (doubles, midi);

    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (floats.getSample (1, i), values[(size_t) i]) << i;
        ASSERT_EQ (doubles.getSample (1, i), (double) values[(size_t) (64 + i)]) << i;
    }
}

TEST_F (SoundTest, ASoundThatReachedItsEndStaysPlayingUntilStopped)
{
    auto& processor = makeSoundInstance();
    auto& h = host();
    EventRecorder events;
    find (resourceId)->addActionListener (&events);

    h.PlaySound (resourceId, false);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // 2400 samples: 40 blocks play it to its end, and ten more follow.
    for (int block = 0; block < 50; ++block)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    // A tick of the sound's timer finds it still in the play list; whatever it posted has arrived
    // once a later marker has.
    find (resourceId)->timerCallback();
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_TRUE (h.IsSoundPlaying (resourceId));
    EXPECT_EQ (events.count ("sound_stopped"), 0);

    h.StopSound (resourceId);
    EXPECT_TRUE (events.waitFor ("sound_stopped"));
    find (resourceId)->removeActionListener (&events);
}

TEST_F (SoundTest, ASoundPlayedToBeDeletedGoesOnlyAfterTheStopHasReturned)
{
    makeSoundInstance();
    auto& h = host();

    h.PlaySound (samplesId, true);
    ASSERT_TRUE (EventRecorder::deliverQueued());
    ASSERT_NE (find (samplesId), nullptr) << "playing, it stays";

    h.StopSound (samplesId);
    EXPECT_NE (find (samplesId), nullptr) << "not from within the stop";
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return find (samplesId) == nullptr; }));
    EXPECT_EQ (manager().GetNumPlaying(), 0);

    // Played again before the deletion came round, it stays.
    h.PlaySound (bytesId, true);
    h.StopSound (bytesId);
    h.PlaySound (bytesId, true);
    ASSERT_TRUE (EventRecorder::deliverQueued());
    EXPECT_NE (find (bytesId), nullptr);
}

TEST_F (SoundTest, SoundsPlayStopAndGoWhileTheAudioThreadMixesThem)
{
    auto& processor = makeSoundInstance();
    auto& h = host();
    ZTControlDescriptor d;
    const auto values = ramp (512);
    SoundTestAudioThread audio (processor);

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return audio.blocks.load() > 10; }));
    const int before = audio.blocks.load();

    for (int round = 0; round < 100; ++round)
    {
        const int id = makeSamplesSound (h, d, values, nullptr, round % 2 == 0 ? 48000.0 : 44100.0);
        h.SetSoundLooping (id, true);
        h.PlaySound (id, round % 3 == 0);
        h.PlaySound (samplesId, false);

        // Reloading a playing sound takes it out of the mixer first.
        EXPECT_TRUE (h.SetSoundSamples (id, values.data(), nullptr, 256, 48000.0));
        h.PlaySound (id, false);
        EXPECT_EQ (callAsModule ("LoadSoundFromResource", "Click", samplesId), 1);
        h.PlaySound (samplesId, false);

        if (round % 3 == 0)
            h.StopSound (id);
        else
            callAsModule ("ComponentDelete", {}, id);

        EventRecorder::pump (1);
    }

    EXPECT_GE (audio.blocks.load(), before + 20) << "the audio thread mixed while the rounds ran (" << round << " rounds)";
    EXPECT_TRUE (audio.stop()) << "every block finite";
}

TEST_F (SoundTest, PlayingSoundsAreRenderedSeekedAndRetunedWhileTheAudioThreadMixesThem)
{
    auto& processor = makeSoundInstance();
    auto& h = host();
    SoundTestAudioThread audio (processor);

    for (const int id : { fileId, samplesId, bytesId })
    {
        h.SetSoundLooping (id, true);
        h.PlaySound (id, false);
    }

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return audio.blocks.load() > 10; }));
    const int before = audio.blocks.load();
    const auto values = ramp (64);
    std::vector<float> left (300), right (300);

    // The rounds go on until the audio thread has mixed blocks of its own meanwhile, however the
    // machine shares its cores out: a loaded machine can run all 400 rounds before it gets a turn.
    // The time is only a bound for a thread that never comes.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) EventRecorder::defaultTimeoutMs;
    int round = 0;

    for (; round < 400 || audio.blocks.load() < before + 20; ++round)
    {
        if (round >= 400 && juce::Time::getMillisecondCounter() > giveUpAt)
            break;

        const int id = round % 3 == 0 ? fileId : round % 3 == 1 ? samplesId : bytesId;
        const int wanted = 1 + (round * 37) % 300;
        const int rendered = h.RenderSoundSamples (id, wanted, left.data(), round % 2 == 0 ? right.data() : nullptr);
        EXPECT_GT (rendered, 0) << round;
        EXPECT_LE (rendered, wanted) << round;
        EXPECT_TRUE (std::all_of (left.begin(), left.begin() + rendered, [] (float v) { return std::isfinite (v); })) << round;

        h.SetSoundPosition (id, (round * 53) % 2000);
        h.SetSoundOutputSampleRate (fileId, round % 2 == 0 ? 44100.0 : 48000.0);
        h.SetSoundLooping (bytesId, round % 5 != 0);
        h.SetSoundLooping (bytesId, true);

        // Refused while it plays: the audio thread goes on with what it had.
        EXPECT_FALSE (h.SetSoundSamples (samplesId, values.data(), nullptr, 64, std::numeric_limits<double>::infinity()));

        const int position = h.GetSoundPosition (id);
        EXPECT_GE (position, 0) << round;
        EXPECT_LE (position, h.GetSoundLength (id)) << round;
    }

    EXPECT_GE (audio.blocks.load(), before + 20) << "the audio thread mixed while the rounds ran (" << round << " rounds)";

    // The audio thread is not held anywhere: it goes on mixing.
    const int after = audio.blocks.load();
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return audio.blocks.load() > after + 10; }));
    EXPECT_TRUE (audio.stop()) << "every block finite";
    EXPECT_TRUE (h.IsSoundPlaying (samplesId));
}

} // namespace olvane::test
