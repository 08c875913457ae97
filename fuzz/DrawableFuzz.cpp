// SVG bytes from outside (a skin's picture, a module's image resource) as an image set takes them:
// through the drawable cache, the checks it puts before JUCE's XML parser and the program's reading
// and writing again of the drawing, which JUCE's SVG parser then reads; then drawn as a widget
// draws its picture, turned and into a rectangle of another shape.
#include "FuzzSupport.h"

#include "ui/DrawableCache.h"
#include "ui/StateImageSet.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    olvane::fuzz::Environment::get();
    static const bool cacheHeld = [] { DrawableCache::AddUser(); return true; }();
    juce::ignoreUnused (cacheHeld);

    // The cache knows a text by its address; the set gives its use back before the next input.
    const juce::MemoryBlock text (data, size);
    StateImageSet set;

    if (set.SetStateDrawableFromMemory (StateImageSet::normalState, text.getData(), (int) text.getSize(), 1.0f, juce::Uuid::null()))
    {
        juce::Image canvas (juce::Image::ARGB, 24, 16, true);
        juce::Graphics g (canvas);
        const juce::Rectangle<int> area (2, 1, 20, 14);
        set.Draw (g, StateImageSet::normalState, true, 0.7f, &area);
    }

    return 0;
}

/** What a process does once, done before the first input so that its time is no input's: JUCE
    started, the cache held, and the system's fonts scanned, which JUCE does the first time letters
    ask for a family it has not met. A drawing that draws such letters is read once. */
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static const char letters[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                  "<text x=\"1\" y=\"8\" font-family=\"No Such Family\" font-size=\"6\">Ab</text>"
                                  "<text x=\"1\" y=\"8\" font-size=\"6\" font-weight=\"bold\" font-style=\"italic\">Ab</text></svg>";
    LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (letters), sizeof (letters) - 1);
    return 0;
}
