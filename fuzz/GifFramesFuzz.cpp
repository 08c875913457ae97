// A GIF from a module's resources or from memory, turned into frames as an image widget does.
#include "FuzzSupport.h"

#include "framework/widgets/GifFrameDecoder.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    olvane::fuzz::Environment::get();

    if (! GifFrameDecoder::LooksLikeGif (data, size))
        return 0;

    juce::Array<juce::Image> frames;
    GifFrameDecoder decoder (data, size);
    decoder.DecodeAllFrames (frames);
    return 0;
}
