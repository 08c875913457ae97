/*
 * Holds a component's pictures, one slot per state in a normal and a low-quality tier, and draws
 * or hit-tests them. Loading from memory, a resource or a skin ends in a slot setter that first
 * clears the slot, then fills it with a raster image or a drawing shared through DrawableCache.
 * Draw chooses the tier and the state, DrawSlot builds the transform, and RenderScaledImage can
 * keep a bitmap for later draws. A filled slot may hold a texture registration, a drawing use and
 * a resource use, and ClearSlot is where they are given back.
 */
#include "ui/StateImageSet.h"
#include "services/ImageStore.h"
#include "services/PictureCheck.h"

#include "services/SharedHelpers.h"
#include "ui/BuiltInDrawings.h"
#include "ui/DrawableCache.h"
#include "ui/DrovixGLManager.h"
#include "ui/ResourceManager.h"
#include "ui/ZTComponentInterface.h"
#include "ui/ZTCoreInterface.h"
#include "ui/ZTSkinInterface.h"

namespace
{
    bool isValidState (int state) noexcept
    {
        return state >= 0 && state < StateImageSet::numStates;
    }

    /** The key of decoded raster data in the image store. The address alone would hand a stale
        picture to new bytes that a later allocation puts at the address of freed ones (resource
        data comes and goes), so the bytes themselves are part of the key. */
    juce::int64 imageCacheKey (const void* data, int size) noexcept
    {
        // Size goes into the upper half and is widened through uint32 so that no sign bits spread.
        // The address stays in the seed, and every later step is one-to-one, so equal bytes at
        // another address get another key and are decoded again.
        auto hash = (juce::uint64) (juce::pointer_sized_uint) data ^ ((juce::uint64) (juce::uint32) size << 32);
        auto* bytes = static_cast<const juce::uint8*> (data);

        for (int i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 0x100000001b3ull;

        return (juce::int64) hash;
    }

    /** A drawing's reference rectangle: its content area (an SVG's view box) rounded. */
    juce::Rectangle<int> drawableBounds (const juce::Drawable* drawable)
    {
        juce::Rectangle<float> area;

        // The cast of a null drawable gives null too, so a missing drawing ends as an empty
        // rectangle.
        if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (drawable))
            area = composite->getContentArea();
        else if (drawable != nullptr)
            area = drawable->getDrawableBounds();

        return { juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                 juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) };
    }

    juce::Rectangle<int> slotBounds (const StateImageSlot& slot)
    {
        if (slot.isRaster)
            return slot.image != nullptr ? slot.image->getBounds() : juce::Rectangle<int>();

        return drawableBounds (slot.drawable);
    }

    double mainDisplayScale()
    {
        // Without a display (tests, a headless run) there is no main display at all.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->scale;

        return 1.0;
    }

    /** Area over reference size; 1 for an empty reference, which has nothing to scale. */
    float ratio (int area, int reference) noexcept
    {
        // For example, an area of 150 over a reference of 100 gives 1.5. The test also keeps a
        // zero reference from being divided by.
        return reference > 0 ? (float) area / (float) reference : 1.0f;
    }
} // namespace

//==============================================================================
StateImageSet::StateImageSet()
    : mStateNames { "normal", "hover", "pushed", "disabled", "hitTest" }
{
}

StateImageSet::StateImageSet (juce::Component* owner, const juce::String& name)
    : StateImageSet()
{
    mOwner = owner;
    mFrameworkComponent = dynamic_cast<ZTComponentInterface*> (owner);

    if (name.isNotEmpty())
        LoadBuiltIn (name);
}

StateImageSet::StateImageSet (const StateImageSet& other)
    : StateImageSet()
{
    CopyFrom (other);
}

StateImageSet& StateImageSet::operator= (const StateImageSet& other)
{
    CopyFrom (other);
    return *this;
}

StateImageSet::~StateImageSet()
{
    Clear();
}

//==============================================================================
ZTCoreInterface* StateImageSet::GetCore() const
{
    // Null when the owner is not a framework component; RenderScaledImage then makes no scaled
    // copy.
    return mFrameworkComponent != nullptr ? mFrameworkComponent->GetInstanceCore() : nullptr;
}

void StateImageSet::RegisterTexture (juce::Image* image) const
{
    DrovixGLManager::RegisterTexture (GetCore(), image);
}

void StateImageSet::UnregisterTexture (juce::Image* image) const
{
    DrovixGLManager::UnregisterTexture (GetCore(), image);
}

StateImageSlot& StateImageSet::GetSlot (int state, bool normalQuality)
{
    jassert (isValidState (state));
    auto& slots = normalQuality ? mNormalSlots : mLowQualitySlots;
    // Where assertions are compiled out, a bad state is clamped instead of indexing outside the
    // array: -3 becomes 0, and too large a value becomes the last state.
    return slots[(size_t) juce::jlimit (0, numStates - 1, state)];
}

//==============================================================================
void StateImageSet::CopyFrom (const StateImageSet& other)
{
    // Clearing first would destroy the source when a set is assigned to itself.
    if (&other == this)
        return;

    // Owner, override bounds, overlay shape and the caching switch are not copied, and neither are
    // scaled bitmaps: those belong to the target's own component and size.
    Clear();

    for (size_t state = 0; state < (size_t) numStates; ++state)
    {
        for (bool normalQuality : { true, false })
        {
            const auto& from = normalQuality ? other.mNormalSlots[state] : other.mLowQualitySlots[state];
            auto& to = normalQuality ? mNormalSlots[state] : mLowQualitySlots[state];

            to.isSet = from.isSet;
            to.isRaster = from.isRaster;
            to.ownsContent = from.ownsContent;

            if (from.image != nullptr)
            {
                // A copied juce::Image shares its pixels, but the slot needs an Image object of
                // its own, because textures are registered and unregistered by its address.
                to.image = std::make_unique<juce::Image> (*from.image);
                RegisterTexture (to.image.get());
            }

            // Each slot gives back one drawing use in ClearSlot, so the copy must take its own.
            // The same holds for the resource use taken below.
            to.drawable = from.drawable != nullptr ? DrawableCache::AddUse (from.sharedDrawable) : nullptr;
            to.sharedDrawable = from.sharedDrawable;
            to.opacity = from.opacity;
            to.resourceId = from.resourceId;

            if (! to.resourceId.isNull())
                ResourceManager::FindResource (to.resourceId, true);
        }
    }

    mHasLowQuality = other.mHasLowQuality;
    mHasNormal = other.mHasNormal;
    mStretchToArea = other.mStretchToArea;
    mNormalBounds = other.mNormalBounds;
    mLowQualityBounds = other.mLowQualityBounds;
}

void StateImageSet::Clear()
{
    for (size_t state = 0; state < (size_t) numStates; ++state)
    {
        ClearSlot (mNormalSlots[state]);
        ClearSlot (mLowQualitySlots[state]);
    }

    // The stored bounds keep their old values, which does no harm: Draw returns before reading
    // them while both flags are false.
    mHasNormal = false;
    mHasLowQuality = false;
}

// Gives back everything the slot holds and leaves it as if never filled. The has-flags of the set
// are not touched, so a tier can be marked present while its slots are empty; Draw therefore
// checks isSet as well.
void StateImageSet::ClearSlot (StateImageSlot& slot)
{
    if (slot.sharedDrawable != nullptr)
        DrawableCache::Release (slot.sharedDrawable);

    if (slot.ownsContent)
    {
        // Unregistering takes the image's address, so it has to happen before the image is reset
        // below. A drawing that came from the cache was already released above and must not be
        // deleted here.
        if (slot.isRaster)
            UnregisterTexture (slot.image.get());
        else if (slot.drawable != slot.sharedDrawable)
            delete slot.drawable;
    }

    DropScaledImage (slot);

    if (! slot.resourceId.isNull())
        ResourceManager::ReleaseResource (slot.resourceId);

    slot.isSet = false;
    slot.isRaster = false;
    slot.image.reset();
    slot.ownsContent = false;
    slot.drawable = nullptr;
    slot.sharedDrawable = nullptr;
    slot.opacity = 1.0f;
    slot.resourceId = juce::Uuid::null();
}

void StateImageSet::DropScaledImage (StateImageSlot& slot)
{
    if (slot.scaledImage == nullptr)
        return;

    // The texture goes first, while the bitmap's address is still valid.
    UnregisterTexture (slot.scaledImage.get());
    slot.scaledImage.reset();
}

void StateImageSet::FlushScaledImages()
{
    for (size_t state = 0; state < (size_t) numStates; ++state)
    {
        DropScaledImage (mNormalSlots[state]);
        DropScaledImage (mLowQualitySlots[state]);
    }
}

void StateImageSet::SetCacheScaledImages (bool shouldCache)
{
    mCacheScaledImages = shouldCache;

    if (! shouldCache)
        FlushScaledImages();
}

void StateImageSet::SetOwner (juce::Component* owner)
{
    mOwner = owner;

    if (auto* frameworkComponent = dynamic_cast<ZTComponentInterface*> (owner))
        mFrameworkComponent = frameworkComponent;
}

//==============================================================================
bool StateImageSet::SetStateFromMemory (const void* data, int size, int state)
{
    if (! isValidState (state))
        return false;

    // Whatever the new data turns out to be, the state's old picture is gone, even when this call
    // then fails.
    ClearSlot (mNormalSlots[(size_t) state]);

    if (LooksLikeSvgData (data, size))
        return SetStateDrawableFromMemory (state, data, size, 1.0f, juce::Uuid::null());

    return SetStateImageFromMemory (data, size, state, true, 1.0f, juce::Uuid::null());
}

// On success the slot takes over one resource use that the caller has already added, and ClearSlot
// releases it later. On failure the id is not stored, so the caller still holds the use and must
// give it back. The slot's former picture is lost either way.
bool StateImageSet::SetStateImageFromMemory (const void* data, int size, int state, bool normalQuality,
                                             float opacity, const juce::Uuid& resourceId)
{
    if (! isValidState (state))
        return false;

    auto& slot = GetSlot (state, normalQuality);
    SetSlotImageFromMemory (slot, data, size);

    if (! slot.isSet)
        return false;

    (normalQuality ? mHasNormal : mHasLowQuality) = true;
    slot.opacity = opacity;
    slot.resourceId = resourceId;

    // The hit picture only answers hit tests; it does not set the size pictures are drawn at.
    if (state != hitTestState)
        (normalQuality ? mNormalBounds : mLowQualityBounds) = slot.image->getBounds();

    return true;
}

bool StateImageSet::SetStateDrawableFromMemory (int state, const void* data, int size,
                                                float opacity, const juce::Uuid& resourceId)
{
    if (! isValidState (state))
        return false;

    // There is no quality choice for drawings: they go to the normal tier. The handling of the
    // resource use is the same as for images.
    auto& slot = mNormalSlots[(size_t) state];

    if (SetSlotDrawableFromMemory (slot, data, size) == nullptr)
        return false;

    mHasNormal = true;
    slot.opacity = opacity;
    slot.resourceId = resourceId;
    mNormalBounds = drawableBounds (slot.drawable);
    return true;
}

void StateImageSet::SetSlotImageFromMemory (StateImageSlot& slot, const void* data, int size)
{
    ClearSlot (slot);

    if (data == nullptr || size <= 0)
        return;

    // A hit in the store skips both the check and the decoding. Hashing still reads every byte on
    // each call.
    const auto key = imageCacheKey (data, size);
    auto decoded = olvane::services::ImageStore::Find (key);

    if (! decoded.isValid())
    {
        // Skins are user files: checked before JUCE's decoders, which trust what they read.
        olvane::services::PictureCheck::Result check;
        decoded = olvane::services::PictureCheck::decode (data, (size_t) size, olvane::services::PictureBound::artwork, check);

        if (! check.isOk())
            juce::Logger::writeToLog ("StateImageSet: skipping a picture: " + check.problem);

        if (decoded.isValid())
            olvane::services::ImageStore::Add (decoded, key);
    }

    // Returns with the slot empty, which the caller recognises by isSet being false.
    if (! decoded.isValid())
        return;

    slot.isRaster = true;
    slot.ownsContent = true;
    slot.isSet = true;
    slot.image = std::make_unique<juce::Image> (decoded);
    RegisterTexture (slot.image.get());
}

juce::Drawable* StateImageSet::SetSlotDrawableFromMemory (StateImageSlot& slot, const void* data, int size)
{
    ClearSlot (slot);

    auto* drawing = DrawableCache::GetDrawableFor (data, size);

    if (drawing != nullptr)
    {
        slot.isSet = true;
        slot.drawable = drawing;
        // The same pointer in both fields, with ownsContent left false, marks the drawing as the
        // cache's: ClearSlot releases it there and does not delete it.
        slot.sharedDrawable = drawing;
        slot.opacity = 1.0f;
    }

    return drawing;
}

// Stores a ready image in the normal state of the normal tier. The slot is cleared before the
// image is checked, so an invalid image empties it. As with the loaders, a non-null id passes one
// existing use to the slot.
bool StateImageSet::SetNormalImage (const juce::Image& image, const juce::Uuid& resourceId)
{
    auto& slot = mNormalSlots[normalState];
    ClearSlot (slot);

    if (! image.isValid())
        return false;

    slot.isRaster = true;
    slot.ownsContent = true;
    slot.isSet = true;
    slot.image = std::make_unique<juce::Image> (image);
    slot.opacity = 1.0f;
    slot.resourceId = resourceId;
    mHasNormal = true;
    mNormalBounds = image.getBounds();
    RegisterTexture (slot.image.get());
    return true;
}

bool StateImageSet::SetNormalFromResource (DrovResource* resource, bool normalQuality, float opacity,
                                           const juce::Uuid& resourceId)
{
    if (resource == nullptr)
        return false;

    // Clears the tier asked for, even if the bytes are an SVG, which then replaces the normal
    // tier's picture instead.
    ClearSlot (GetSlot (normalState, normalQuality));

    const auto& bytes = resource->GetData();
    auto* data = bytes.getData();
    const auto size = (int) bytes.getSize();

    if (LooksLikeSvgData (bytes))
        return SetStateDrawableFromMemory (normalState, data, size, opacity, resourceId);

    return SetStateImageFromMemory (data, size, normalState, normalQuality, opacity, resourceId);
}

bool StateImageSet::SetNormalFromResourceId (const juce::Uuid& resourceId, bool normalQuality, float opacity)
{
    // This use also keeps the resource alive while its own slot is reloaded. If the slot held the
    // only reference, the count goes from 1 to 2 here, back to 1 when the slot is cleared, and the
    // bytes are still there to read.
    auto* resource = ResourceManager::FindResource (resourceId, true);

    if (resource == nullptr)
        return false;

    if (SetNormalFromResource (resource, normalQuality, opacity, resourceId))
        return true;

    // No slot carries the id, so nothing would ever give this use back.
    ResourceManager::ReleaseResource (resourceId);
    return false;
}

void StateImageSet::TakeBoundsFromSlotZero()
{
    if (mNormalSlots[normalState].isSet)
    {
        mHasNormal = true;
        mNormalBounds = slotBounds (mNormalSlots[normalState]);
    }

    if (mLowQualitySlots[normalState].isSet)
    {
        mHasLowQuality = true;
        mLowQualityBounds = slotBounds (mLowQualitySlots[normalState]);
    }
}

bool StateImageSet::LoadBuiltIn (const juce::String& name)
{
    Clear();

    if (name == "jackplatter")
        SetStateDrawableFromMemory (normalState, BuiltInDrawings::jackPlatter, BuiltInDrawings::jackPlatterSize,
                                    1.0f, juce::Uuid::null());

    // An unknown name set nothing, so the set stays empty and the result is false.
    TakeBoundsFromSlotZero();
    return mNormalSlots[normalState].isSet || mLowQualitySlots[normalState].isSet;
}

bool StateImageSet::LoadFromSkin (ZTSkinInterface* skin, const juce::String& name)
{
    Clear();

    if (skin == nullptr || skin->FindSection (name) < 0)
        return false;

    bool anySet = false;

    // The normal section is read first. A drawing in the low-quality section therefore replaces
    // the normal slot that the first pass filled for the same state.
    for (const auto* suffix : { "", "-low-quality" })
    {
        const auto section = name + suffix;
        const bool normalQuality = juce::String (suffix).isEmpty();

        for (int state = 0; state < numStates; ++state)
        {
            // The position of a name in this list is the state's index, so both must keep the same
            // order.
            const auto& item = mStateNames[state];

            if (skin->GetSectionType (section, item) != ZTSkinInterface::imageType)
                continue;

            const auto id = skin->GetSectionId (section, item);

            if (id.isNull())
                continue;

            auto* resource = ResourceManager::FindResource (id, true);

            if (resource == nullptr)
            {
                const auto fileName = skin->GetSectionData (section, item).toString();

                // Either way a non-null resource stands for exactly one use: one added to a
                // registered resource, or the registry's own reference for a file just loaded. The
                // slot keeps it or it is released below.
                if (fileName.isNotEmpty())
                    resource = ResourceManager::LoadImageFile (fileName, id);
            }

            if (resource == nullptr)
                continue;

            const auto& bytes = resource->GetData();
            bool set = false;

            // Drawings scale to any size, so they only ever go into the normal-quality slot.
            if (LooksLikeSvgData (bytes))
                set = SetStateDrawableFromMemory (state, bytes.getData(), (int) bytes.getSize(), 1.0f, id);
            else if (resource->GetType() == DrovResource::imageType)
                set = SetStateImageFromMemory (bytes.getData(), (int) bytes.getSize(), state, normalQuality, 1.0f, id);

            // A picture that did not take holds no id, so its use is given back here.
            if (! set)
                ResourceManager::ReleaseResource (id);

            anySet = anySet || set;
        }
    }

    return anySet;
}

//==============================================================================
juce::Rectangle<int> StateImageSet::GetOwnerScreenArea() const
{
    if (mOwner == nullptr)
        return {};

    return mOwner->localAreaToGlobal (mOwner->getLocalBounds());
}

void StateImageSet::Draw (juce::Graphics& g, int state, bool rotate, float angle,
                          const juce::Rectangle<int>* area, const juce::Point<float>* pivot,
                          float scaleX, float scaleY)
{
    if (! mHasNormal && ! mHasLowQuality)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    juce::Rectangle<int> drawArea;

    if (area != nullptr)
        drawArea = *area;
    else if (mOwner != nullptr)
        drawArea = mOwner->getLocalBounds();

    const double displayScale = mainDisplayScale();
    bool useNormal = mHasNormal;
    bool forceScaling = false;

    // With both tiers, the normal one is used only when the area in physical pixels is larger than
    // the low-quality picture in both directions. For a 100 by 100 low-quality picture and an 80
    // by 80 owner, display scale 1.5 gives 120 and picks normal; scale 1.25 gives exactly 100 and
    // keeps low quality.
    if (mHasNormal && mHasLowQuality)
    {
        auto onScreen = mOwner != nullptr ? GetOwnerScreenArea() : drawArea;

        if (displayScale != 1.0)
            onScreen.setSize ((int) (onScreen.getWidth() * displayScale), (int) (onScreen.getHeight() * displayScale));

        useNormal = onScreen.getWidth() > mLowQualityBounds.getWidth()
                     && onScreen.getHeight() > mLowQualityBounds.getHeight();
        forceScaling = useNormal;
    }

    // These bounds are the reference for the stretch ratios, so an override changes how large the
    // picture comes out without touching the picture.
    const auto bounds = mUseOverrideBounds ? mOverrideBounds : (useNormal ? mNormalBounds : mLowQualityBounds);
    auto& slots = useNormal ? mNormalSlots : mLowQualitySlots;

    if (! isValidState (state))
        state = normalState;

    // Decided before the fallback to the normal picture: a disabled state without a picture of its
    // own shows the normal one darkened, while one with its own is drawn plain.
    const bool overlay = state == disabledState && ! slots[(size_t) state].isSet;
    auto& slot = slots[(size_t) (slots[(size_t) state].isSet ? state : normalState)];

    // The fallback slot can be empty too. If only hover was loaded, asking for pushed falls back
    // to normal and draws nothing.
    if (slot.isSet)
        DrawSlot (g, slot, rotate, angle, drawArea, area != nullptr, pivot, scaleX, scaleY,
                  bounds, displayScale, forceScaling);

    if (overlay)
    {
        g.setColour (juce::Colours::black.withAlpha (disabledOverlayAlpha));

        if (mEllipseOverlay)
            g.fillEllipse (drawArea.toFloat());
        else
            g.fillRect (drawArea);
    }
}

void StateImageSet::DrawSlot (juce::Graphics& g, StateImageSlot& slot, bool rotate, float angle,
                              juce::Rectangle<int> area, bool areaGiven, const juce::Point<float>* pivot,
                              float scaleX, float scaleY, juce::Rectangle<int> bounds,
                              double displayScale, bool forceScaling)
{
    if (slot.scaledImage != nullptr)
    {
        // Only the size is compared, so moving the owner keeps the bitmap. A change of one unit is
        // tolerated: 200 to 201 keeps it, 200 to 202 drops it.
        const auto ownerArea = GetOwnerScreenArea();
        const bool ownerUnchanged = std::abs (ownerArea.getWidth() - mCachedOwnerArea.getWidth()) <= 1
                                     && std::abs (ownerArea.getHeight() - mCachedOwnerArea.getHeight()) <= 1;

        if (mOwner == nullptr || ownerUnchanged)
        {
            g.drawImage (*slot.scaledImage, area.toFloat(), juce::RectanglePlacement::stretchToFit);
            return;
        }

        // All slots share one remembered owner area. The next render overwrites it, and bitmaps of
        // the old size would then pass as current, so every slot's bitmap goes.
        FlushScaledImages();
    }

    const float ratioX = ratio (area.getWidth(), bounds.getWidth());
    const float ratioY = ratio (area.getHeight(), bounds.getHeight());
    float sx = ratioX, sy = ratioY;
    bool scaling;

    if (slot.isRaster)
    {
        // Without stretching or a forced scale a raster picture is drawn pixel for pixel, whatever
        // the area's size.
        scaling = mStretchToArea || forceScaling;

        // Normal pictures are drawn at double resolution: on a display of scale 1 they go at half.
        if (! mStretchToArea && forceScaling && displayScale == 1.0)
            sx = sy = 0.5f;
    }
    else
    {
        scaling = mStretchToArea && (sx != 1.0f || sy != 1.0f);
    }

    auto transform = juce::AffineTransform();
    // The default centre is measured in the area, so it already fits the scaled picture. A given
    // pivot is in the picture's own coordinates and is scaled below: (50, 50) in a 100 wide
    // picture stretched to 200 becomes (100, 100).
    auto centre = pivot != nullptr ? *pivot : juce::Point<float> ((float) area.getWidth() / 2.0f,
                                                                 (float) area.getHeight() / 2.0f);

    if (scaling)
    {
        transform = juce::AffineTransform::scale (sx, sy);

        if (pivot != nullptr)
            centre = { centre.x * sx, centre.y * sy };
    }

    if (rotate)
        transform = transform.rotated (angle, centre.x, centre.y);

    // Comes after the rotation, whose centre is relative to the area's corner; moving first would
    // swing the picture around the wrong point. Without a given area the owner's bounds start at
    // zero and need no move.
    if (areaGiven)
        transform = transform.translated ((float) area.getX(), (float) area.getY());

    if (slot.isRaster)
    {
        // Applied last and about the origin, so it scales the position as well: an area at x 40
        // with scaleX 2 is drawn from x 80.
        if (scaleX != 1.0f || scaleY != 1.0f)
            transform = transform.scaled (scaleX, scaleY);

        if (slot.image != nullptr && slot.image->isValid() && ! g.isClipEmpty())
            g.drawImageTransformed (*slot.image, transform);
    }
    else if (slot.drawable != nullptr)
    {
        slot.drawable->draw (g, slot.opacity, transform);
    }

    // This draw used the original picture; the bitmap made here serves the following ones.
    if (mCacheScaledImages)
        RenderScaledImage (slot, ratioX, ratioY, displayScale);
}

void StateImageSet::RenderScaledImage (StateImageSlot& slot, float ratioX, float ratioY, double displayScale)
{
    auto* core = GetCore();
    auto* guiRoot = core != nullptr ? core->GetGuiRoot() : nullptr;

    if (guiRoot == nullptr || mOwner == nullptr)
        return;

    // Turns the owner's size into physical pixels. An owner of 50 on a display of scale 2, with
    // the other factors at 1, gets a bitmap of 100; a 100 wide picture then has ratio 0.5 and is
    // drawn at 2 times 0.5, its own size.
    const double scale = GetComponentTransformScale (guiRoot) * displayScale
                          * GetComponentScale (core->GetModuleContainer());
    const auto targetWidth = (float) (mOwner->getWidth() * scale);
    const auto targetHeight = (float) (mOwner->getHeight() * scale);

    // A raster picture already drawn at its own size gains nothing from a copy.
    if (slot.isRaster && ratioX == 1.0f && ratioY == 1.0f)
        return;

    // The cast cuts off fractions, so 0.9 counts as 0 and no empty bitmap is made.
    if ((int) targetWidth < 1 || (int) targetHeight < 1)
        return;

    auto bitmap = std::make_unique<juce::Image> (juce::Image::ARGB, (int) targetWidth, (int) targetHeight,
                                                 true, juce::NativeImageType());
    {
        // The inner block ends this context before the bitmap is handed to the slot and
        // registered, so nothing is still drawing into it.
        juce::Graphics bitmapGraphics (*bitmap);
        bitmapGraphics.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto transform = juce::AffineTransform::scale ((float) scale * ratioX, (float) scale * ratioY);

        if (slot.isRaster && slot.image != nullptr)
            bitmapGraphics.drawImageTransformed (*slot.image, transform);
        else if (slot.drawable != nullptr)
            slot.drawable->draw (bitmapGraphics, 1.0f, transform);
    }

    slot.scaledImage = std::move (bitmap);
    // Kept in the same units that DrawSlot compares with, not in the bitmap's pixels.
    mCachedOwnerArea = GetOwnerScreenArea();
    RegisterTexture (slot.scaledImage.get());
}

void StateImageSet::DrawClipped (juce::Rectangle<int> clip, juce::Graphics& g, int state, float angle,
                                 const juce::Rectangle<int>* area)
{
    // Restores the clip region afterwards, together with the resampling quality and colour that
    // Draw changes.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clip);
    Draw (g, state, false, angle, area, nullptr, 1.0f, 1.0f);
}

//==============================================================================
bool StateImageSet::HitTest (int x, int y, int width, int height) const
{
    auto usableHitPicture = [] (const StateImageSlot& slot)
    {
        return slot.isSet && slot.isRaster && slot.image != nullptr && slot.image->isValid();
    };

    const bool normalQuality = usableHitPicture (mNormalSlots[hitTestState]);

    // A set without a raster hit picture reports a miss everywhere.
    if (! normalQuality && ! usableHitPicture (mLowQualitySlots[hitTestState]))
        return false;

    const auto& slots = normalQuality ? mNormalSlots : mLowQualitySlots;
    const auto& hitPicture = *slots[hitTestState].image;
    const auto& reference = slots[normalState];
    juce::Rectangle<int> referenceSize;

    if (reference.isRaster && reference.image != nullptr)
        referenceSize = reference.image->getBounds();
    else if (reference.drawable != nullptr)
    {
        const auto drawn = reference.drawable->getDrawableBounds();
        referenceSize = { (int) drawn.getWidth(), (int) drawn.getHeight() };
    }

    // The point is mapped to the size of the normal picture, not of the hit picture, so the two
    // are expected to match in size. With a width of 50 and a picture 100 wide, x 20 becomes 40.
    if (referenceSize.getWidth() > 0 && width > 0 && referenceSize.getWidth() != width)
        x = juce::roundToInt ((double) x * referenceSize.getWidth() / width);

    if (referenceSize.getHeight() > 0 && height > 0 && referenceSize.getHeight() != height)
        y = juce::roundToInt ((double) y * referenceSize.getHeight() / height);

    // Rounding can step past the edge: x 199 of 200 on a picture 100 wide gives 99.5, which rounds
    // to 100 and counts as a miss.
    if (x < 0 || y < 0 || x >= hitPicture.getWidth() || y >= hitPicture.getHeight())
        return false;

    // The slightest opacity is a hit; only fully transparent pixels miss.
    return hitPicture.getPixelAt (x, y).getAlpha() != 0;
}

juce::Drawable* StateImageSet::GetStateDrawable (int state) const
{
    if (! isValidState (state))
        return nullptr;

    const auto& normal = mNormalSlots[(size_t) state];

    if (! normal.isRaster && normal.drawable != nullptr)
        return normal.drawable;

    // Null when this slot holds no drawing either. The set keeps its use of the drawing, so
    // callers must not delete the result or hold it after the slot is cleared or refilled.
    return mLowQualitySlots[(size_t) state].drawable;
}
