#pragma once

#include "ui/StateImageSlot.h"

#include <array>

class DrovResource;
class DrovixGLManager;
class ZTComponentInterface;
class ZTCoreInterface;
class ZTSkinInterface;

/** The pictures of one control for its five visual states, and how to draw them.

    Each state may have a normal-quality picture (drawn when the control is large on screen) and a
    low-quality one (drawn otherwise); each picture is a raster image or a drawing parsed from SVG
    text through the DrawableCache. Asking for "disabled" without a picture of its own draws the
    normal picture under a translucent veil; hit tests read the alpha of the "hitTest" picture.

    For owners that are plugin-framework components the set also keeps bitmaps pre-rendered at the
    owner's physical pixel size and registers its raster pictures with the core's GL manager.

    A value type; message thread only, no lock.
*/
class StateImageSet
{
public:
    enum State
    {
        normalState   = 0,
        hoverState    = 1,
        pushedState   = 2,
        disabledState = 3,
        hitTestState  = 4,
        numStates     = 5
    };

    /** The black veil over a control asked to draw as disabled without a picture of its own. */
    static constexpr juce::uint8 disabledOverlayAlpha = 76;

    StateImageSet();

    /** A set drawing for `owner`, filled from the built-in picture `name` when that is not empty. */
    StateImageSet (juce::Component* owner, const juce::String& name);

    /** A set without owner holding the same pictures (bitmaps pre-rendered for the other owner
        are not copied). */
    StateImageSet (const StateImageSet& other);
    StateImageSet& operator= (const StateImageSet& other);

    ~StateImageSet();

    //==============================================================================
    /** Takes the other set's pictures, bounds and stretching; this set's owner and other settings
        stay. */
    void CopyFrom (const StateImageSet& other);

    /** Clears every slot; bounds, settings and owner stay. */
    void Clear();

    /** Gives back everything the slot holds and empties it. */
    void ClearSlot (StateImageSlot& slot);

    /** Drops every pre-rendered bitmap. */
    void FlushScaledImages();

    void SetCacheScaledImages (bool shouldCache);

    /** Draws for another component; a framework component also becomes the framework side. */
    void SetOwner (juce::Component* owner);

    //==============================================================================
    /** The normal picture of a state from SVG text or raster file data. */
    bool SetStateFromMemory (const void* data, int size, int state);

    bool SetStateImageFromMemory (const void* data, int size, int state, bool normalQuality,
                                  float opacity, const juce::Uuid& resourceId);

    /** Drawings always go into the normal-quality slot. */
    bool SetStateDrawableFromMemory (int state, const void* data, int size,
                                     float opacity, const juce::Uuid& resourceId);

    /** Decodes raster data into one slot; equal data at the same address decodes once. */
    void SetSlotImageFromMemory (StateImageSlot& slot, const void* data, int size);

    /** Puts the cached drawing of SVG text into one slot; returns it, or null. */
    juce::Drawable* SetSlotDrawableFromMemory (StateImageSlot& slot, const void* data, int size);

    bool SetNormalImage (const juce::Image& image, const juce::Uuid& resourceId);

    /** State 0 from a registry resource; the slot carries `resourceId` and gives its use back when
        cleared. */
    bool SetNormalFromResource (DrovResource* resource, bool normalQuality, float opacity,
                                const juce::Uuid& resourceId);

    /** State 0 from the registered resource with that id, taking one use of it. */
    bool SetNormalFromResourceId (const juce::Uuid& resourceId, bool normalQuality, float opacity);

    /** Fills state 0 from a picture compiled into the program ("jackplatter"); false for any
        other name. */
    bool LoadBuiltIn (const juce::String& name);

    /** Fills the states from the skin sections `name` and `name` + "-low-quality". */
    bool LoadFromSkin (ZTSkinInterface* skin, const juce::String& name);

    //==============================================================================
    /** Draws a state into `area` (the owner's bounds when null). A given pivot is in picture
        coordinates; scaleX and scaleY apply to raster pictures only. */
    void Draw (juce::Graphics& g, int state, bool rotate = false, float angle = 0.0f,
               const juce::Rectangle<int>* area = nullptr, const juce::Point<float>* pivot = nullptr,
               float scaleX = 1.0f, float scaleY = 1.0f);

    void DrawClipped (juce::Rectangle<int> clip, juce::Graphics& g, int state, float angle,
                      const juce::Rectangle<int>* area);

    /** Whether a point of an owner of the given size hits an opaque pixel of the "hitTest"
        picture, mapped through the size of the state-0 picture. */
    bool HitTest (int x, int y, int width, int height) const;

    juce::Drawable* GetStateDrawable (int state) const;

    /** The five normal-quality slots, indexed by state. */
    StateImageSlot* GetSlots() noexcept                  { return mNormalSlots.data(); }
    StateImageSlot* GetLowQualitySlots() noexcept        { return mLowQualitySlots.data(); }
    StateImageSlot& GetSlot (int state, bool normalQuality);

    const juce::StringArray& GetStateNames() const noexcept       { return mStateNames; }
    juce::Rectangle<int> GetNormalBounds() const noexcept         { return mNormalBounds; }
    juce::Rectangle<int> GetLowQualityBounds() const noexcept     { return mLowQualityBounds; }
    bool HasNormal() const noexcept                               { return mHasNormal; }
    bool HasLowQuality() const noexcept                           { return mHasLowQuality; }
    juce::Component* GetOwner() const noexcept                    { return mOwner; }
    ZTComponentInterface* GetFrameworkComponent() const noexcept  { return mFrameworkComponent; }

    //==============================================================================
    // Settings the owning widget writes directly.
    juce::Rectangle<int> mOverrideBounds;
    bool mUseOverrideBounds = false;
    bool mStretchToArea = true;
    bool mCacheScaledImages = false;
    bool mEllipseOverlay = false;

private:
    ZTCoreInterface* GetCore() const;
    void RegisterTexture (juce::Image* image) const;
    void UnregisterTexture (juce::Image* image) const;
    void DropScaledImage (StateImageSlot& slot);
    void TakeBoundsFromSlotZero();
    juce::Rectangle<int> GetOwnerScreenArea() const;
    void DrawSlot (juce::Graphics& g, StateImageSlot& slot, bool rotate, float angle,
                   juce::Rectangle<int> area, bool areaGiven, const juce::Point<float>* pivot,
                   float scaleX, float scaleY, juce::Rectangle<int> bounds,
                   double displayScale, bool forceScaling);
    void RenderScaledImage (StateImageSlot& slot, float ratioX, float ratioY, double displayScale);

    juce::StringArray mStateNames;
    juce::Component* mOwner = nullptr;
    ZTComponentInterface* mFrameworkComponent = nullptr;
    std::array<StateImageSlot, numStates> mNormalSlots;
    std::array<StateImageSlot, numStates> mLowQualitySlots;
    juce::Rectangle<int> mNormalBounds;
    juce::Rectangle<int> mLowQualityBounds;
    bool mHasLowQuality = false;
    bool mHasNormal = false;
    juce::Rectangle<int> mCachedOwnerArea;

    JUCE_LEAK_DETECTOR (StateImageSet)
};
