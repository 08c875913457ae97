// Picture bytes from outside (the store, the image cache, a skin) through the check the program
// puts before JUCE's decoders, and the decoders after it.
#include "FuzzSupport.h"

#include "services/PictureCheck.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    olvane::fuzz::Environment::get();
    olvane::services::PictureCheck::Result result;
    auto image = olvane::services::PictureCheck::decode (data, size, olvane::services::PictureBound::largeView, result);

    // The decoded pixels are read as a view would paint them.
    if (image.isValid())
        juce::ignoreUnused (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1));

    return 0;
}
