#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The process-wide store of drawings parsed from SVG text held in memory.

    Each text is parsed once, keyed by its address, and the image-set slots that use a drawing are
    counted: the last use given back deletes it. Long-lived owners (the application's main
    component, a framework instance core) count themselves as users; the last user to leave
    destroys the cache and every drawing in it.

    Message thread only; no lock.
*/
class DrawableCache
{
public:
    /** An empty cache; it becomes the process-wide instance when there is none. */
    DrawableCache();
    ~DrawableCache();

    /** The process-wide instance; with `create`, an empty one is made when there is none. */
    static DrawableCache* GetInstance (bool create);

    /** The drawing of the SVG text at `data`, parsed on first use; adds one use. Null when the text
        does not parse into a composite drawing, or when the checks of SVG from outside
        (olvane::services::DrawingFromOutsideSvg) refuse it, which is logged. The size is not part of
        the key. */
    juce::Drawable* GetDrawable (const void* data, int size);

    /** GetDrawable on the process-wide instance, made when needed. */
    static juce::Drawable* GetDrawableFor (const void* data, int size);

    /** One more use of a cached drawing; returns it, or null when it is not cached. */
    static juce::Drawable* AddUse (juce::Drawable* drawing);

    /** Gives one use back; the last one deletes the drawing. Unknown drawings are ignored. */
    static void Release (juce::Drawable* drawing);

    /** Deletes every drawing whatever its count and stops being the process-wide instance. */
    void DeleteAll();

    static void AddUser();
    static void RemoveUser();

    /** The uses of a cached drawing; 0 when it is not cached. */
    int GetUseCount (const juce::Drawable* drawing) const;
    int GetNumEntries() const noexcept     { return (int) mEntries.size(); }

private:
    struct Entry
    {
        std::unique_ptr<juce::DrawableComposite> drawable;
        int kind = 0;               // 0: SVG text in memory, the only kind looked up
        juce::String name;
        const void* data = nullptr;
        int size = 0;
        int useCount = 0;
    };

    std::vector<Entry> mEntries;

    static DrawableCache* instance;
    static std::unique_ptr<DrawableCache> ownedInstance;
    static int userCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableCache)
};
