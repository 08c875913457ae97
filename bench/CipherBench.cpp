// The access-token cipher against JUCE's BlowFish on the same bytes and key. Both encipher the
// same padded blocks; the difference is what EncryptString adds (UTF-8 conversion, the key set-up
// per call, the stored text form). Read the ratio of the two times per size.
#include "RatioReporter.h"
#include "services/StringCipher.h"

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>

namespace
{
const juce::String key = "benchmark key";

juce::String makeText (int64_t length)
{
    return juce::String::repeatedString ("tok3n", (int) (length / 5 + 1)).substring (0, (int) length);
}

void Baseline_JuceBlowFish (benchmark::State& state)
{
    auto text = makeText (state.range (0));

    for (auto _ : state)
    {
        juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
        juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());
        cipher.encrypt (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

void EncryptString_StoredForm (benchmark::State& state)
{
    auto text = makeText (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (EncryptString (text, key));

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

void DecryptString_StoredForm (benchmark::State& state)
{
    auto stored = EncryptString (makeText (state.range (0)), key);

    for (auto _ : state)
        benchmark::DoNotOptimize (DecryptString (stored, key));

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}
} // namespace

BENCHMARK (Baseline_JuceBlowFish)->Arg (40)->Arg (1024);
BENCHMARK (EncryptString_StoredForm)->Arg (40)->Arg (1024);
BENCHMARK (DecryptString_StoredForm)->Arg (40)->Arg (1024);

int main (int argc, char** argv)
{
    return olvane::bench::RatioReporter::run (argc, argv, {
        { "EncryptString_StoredForm", "Baseline_JuceBlowFish" },
        { "DecryptString_StoredForm", "Baseline_JuceBlowFish" },
    });
}
