/*
 * Shows a still picture or a timed animation from a list of frame sets. Frames arrive from
 * resources, memory or a skin; resource ids are remembered beside them, so that frames dropped
 * while hidden can be loaded again by visibilityChanged. The timer steps currentFrame by the play
 * mode and paint draws that frame, either from the list or as a cell of one filmstrip picture. In
 * fractional mode position carries the parts of a frame that currentFrame cannot.
 */
#include "framework/widgets/ZTImage.h"

#include "framework/widgets/PixelCast.h"

#include "framework/widgets/GifFrameDecoder.h"
#include "ui/ResourceManager.h"

ZTImage::ZTImage (ZTCore* instanceCore, bool isAnimation)
    : DisplayWidget (instanceCore), animation (isAnimation)
{
    setInterceptsMouseClicks (false, false);
}

ZTImage::~ZTImage()
{
    ClearFrames (true);
    stopTimer();
}

//==============================================================================
StateImageSet* ZTImage::newFrameSet()
{
    return new StateImageSet (this, {});
}

void ZTImage::ClearFrames (bool forgetIds)
{
    frames.clear();

    // Without forgetIds the ids and the decoded GIFs outlive the frames, for a later show; with it
    // the id list is empty and so the GIF cache is emptied too.
    if (forgetIds)
    {
        frameIds.clear();
        secondIds.clear();
        forgetUnusedGifs();
    }

    if (isVisible())
        repaint();
}

void ZTImage::SetImage (const juce::Uuid& resourceId, const juce::Uuid& secondId)
{
    ClearFrames (false);
    frameIds.clear();
    secondIds.clear();
    AddFrameFromResource (resourceId, secondId);
    // The GIF cache is trimmed only after the new id is in, so setting the same GIF again does not
    // decode it twice.
    forgetUnusedGifs();
}

void ZTImage::forgetUnusedGifs()
{
    for (auto it = decodedGifs.begin(); it != decodedGifs.end();)
        it = frameIds.contains (it->first) ? std::next (it) : decodedGifs.erase (it);
}

void ZTImage::AddFrameFromResource (const juce::Uuid& resourceId, const juce::Uuid& secondId)
{
    if (resourceId.isNull())
        return;

    // The two lists run in parallel: a null second id is stored as well, to keep the positions
    // equal.
    frameIds.add (resourceId);
    secondIds.add (secondId);

    // While hidden only the ids are noted; the pictures are loaded on the next show.
    if (! isVisible())
        return;

    loadResourceFrame (resourceId, secondId);
    repaint();
}

void ZTImage::loadResourceFrame (const juce::Uuid& resourceId, const juce::Uuid& secondId)
{
    auto* resource = ResourceManager::FindResource (resourceId, false);

    if (resource == nullptr)
        return;

    const auto& bytes = resource->GetData();

    // Decoded frames hold their own pixels, not the resource: no use of it is kept. Decoding is
    // what showing a GIF costs, so its frames are kept for the next show while the id is in use.
    if (GifFrameDecoder::LooksLikeGif (bytes.getData(), bytes.getSize()))
    {
        auto found = decodedGifs.find (resourceId);

        // A failed decode is stored as an empty list and so is not tried again while the id is in
        // use.
        if (found == decodedGifs.end())
            found = decodedGifs.emplace (resourceId, decodeGif (bytes.getData(), bytes.getSize())).first;

        addImageFrames (found->second);
        return;
    }

    // With two ids both pictures go into this one set and count as a single frame, whereas one GIF
    // id may add many.
    auto* set = newFrameSet();

    if (secondId.isNull())
    {
        set->SetNormalFromResourceId (resourceId, true, 1.0f);
    }
    else
    {
        set->SetNormalFromResourceId (resourceId, false, 1.0f);
        set->SetNormalFromResourceId (secondId, true, 1.0f);
    }

    frames.add (set);
}

juce::Array<juce::Image> ZTImage::decodeGif (const void* data, size_t size)
{
    juce::Array<juce::Image> decoded;
    GifFrameDecoder decoder (data, size);

    if (! decoder.DecodeAllFrames (decoded))
        decoded.clear();

    return decoded;
}

void ZTImage::addImageFrames (const juce::Array<juce::Image>& images)
{
    for (auto& image : images)
    {
        auto* set = newFrameSet();
        set->SetNormalImage (image, juce::Uuid::null());
        frames.add (set);
    }
}

void ZTImage::AddFrameFromMemory (const juce::MemoryBlock& block)
{
    // Appended to the frames already there and decoded at once, even while hidden, since the block
    // is not kept.
    if (GifFrameDecoder::LooksLikeGif (block.getData(), block.getSize()))
    {
        addImageFrames (decodeGif (block.getData(), block.getSize()));
    }
    else
    {
        auto* set = newFrameSet();
        set->SetSlotImageFromMemory (set->GetSlot (StateImageSet::normalState, true), block.getData(), (int) block.getSize());

        // A copy: SetNormalImage empties the slot the decoded image sits in before it fills it.
        if (auto& slot = set->GetSlot (StateImageSet::normalState, true); slot.isSet && slot.image != nullptr)
            set->SetNormalImage (juce::Image (*slot.image), juce::Uuid::null());

        frames.add (set);
    }

    // Frames from memory cannot be loaded again, so remembered resource frames would only
    // come back without them.
    frameIds.clear();
    secondIds.clear();
    forgetUnusedGifs();
    RepaintThreadSafe ({}, false);
}

int ZTImage::GetFrameCount() const
{
    if (! filmstrip)
        return frames.size();

    if (stripFrameCount > 0)
        return stripFrameCount;

    if (frames.isEmpty() || ! frames[0]->HasNormal() || frameWidth <= 0)
        return 0;

    // One row is assumed: a strip 640 wide with frames of 64 has 10 frames, and a remainder is
    // dropped.
    return frames[0]->GetNormalBounds().getWidth() / frameWidth;
}

void ZTImage::SetFrame (int frame)
{
    const int count = GetFrameCount();

    // With no frames loaded yet the upper limit is left out, so a frame chosen early is kept.
    if (frame < 0)
        frame = 0;
    else if (count > 0 && frame >= count)
        frame = count - 1;

    currentFrame = frame;
    position = (float) frame;
    RepaintThreadSafe ({}, false);
}

//==============================================================================
void ZTImage::Play (int mode, bool shouldLoop, int intervalMs, int startFrame)
{
    loop = shouldLoop;
    playMode = mode;

    const int count = GetFrameCount();
    // A start past the end becomes the last frame. Backwards, a negative start also means the
    // last: with 12 frames, -1 starts at 11. With no frames at all the jmax below brings it to 0.
    int frame = startFrame >= count ? count - 1 : startFrame;

    if (mode == backward || mode == bounceToFirst)
    {
        step = -1;

        if (frame < 0)
            frame = count - 1;
    }
    else
    {
        step = 1;
    }

    currentFrame = juce::jmax (0, frame);
    position = (float) currentFrame;
    interval = intervalMs;
    stopTimer();
    startTimer (intervalMs);
    RepaintThreadSafe ({}, false);
}

void ZTImage::SetLoop (bool shouldLoop)
{
    loop = shouldLoop;
    // The timer starts again whichever value is given, as a run without loop stops it at its end.
    startTimer (interval);
    RepaintThreadSafe ({}, false);
}

void ZTImage::SetSpeed (int intervalMs, float framesPerTick, bool restartNow)
{
    // A speed of 0.25 moves on by one frame about every four ticks; position gathers the
    // fractions.
    speed = framesPerTick;
    fractional = true;
    interval = intervalMs;
    position = (float) currentFrame;

    if (restartNow)
    {
        stopTimer();
        startTimer (intervalMs);
        intervalChangePending = false;
        return;
    }

    if (! isTimerRunning())
        startTimer (intervalMs);

    // Left to the next tick, so the wait already under way is not cut short.
    intervalChangePending = true;
    requestedInterval = intervalMs;
}

void ZTImage::SetInterval (int intervalMs, bool restartNow)
{
    fractional = false;
    interval = intervalMs;

    if (restartNow)
    {
        startTimer (intervalMs);
        intervalChangePending = false;
        return;
    }

    intervalChangePending = true;
    requestedInterval = intervalMs;
}

void ZTImage::SetFilmstrip (bool on, int width, int height)
{
    filmstrip = on;
    frameWidth = width;
    frameHeight = height;
}

void ZTImage::SetFrameGrid (int rows, int columns, int frameCount)
{
    stripFrameCount = juce::jmax (frameCount, 0);
    gridRows = juce::jmax (rows, 0);
    gridColumns = juce::jmax (columns, 0);
    // Measured from the strip loaded now, so the strip has to come first; 300 pixels in 3 rows
    // make 100. Without a picture the row height is 0.
    rowHeight = (gridRows >= 1 && ! frames.isEmpty() && frames[0]->HasNormal())
                    ? frames[0]->GetNormalBounds().getHeight() / gridRows
                    : 0;
}

void ZTImage::SetFrameCallback (FrameCallback callback, void* context) noexcept
{
    // paint asks the callback for the frame, so its answer replaces the timer's; the context must
    // live as long as the callback is set.
    frameCallback = callback;
    frameCallbackContext = context;
}

void ZTImage::SetRotation (float radians)
{
    rotation = radians;
    repaint();
}

void ZTImage::SetRotationCentre (juce::Point<float> centre)
{
    rotationCentre = centre;
    rotationCentreSet = true;

    if (rotation != 0.0f)
        repaint();
}

//==============================================================================
int ZTImage::advance (float amount)
{
    // Only a proposal: the step methods decide what becomes of a frame past either end.
    if (! fractional)
        return currentFrame + (int) amount;

    position += amount * speed;
    return juce::roundToInt (position);
}

void ZTImage::stepForward (int count)
{
    const int next = advance (1.0f);

    if (next < count)
    {
        currentFrame = next;
        return;
    }

    if (loop)
    {
        // The overshoot carries over: with 10 frames and a speed of 3, going on from 9 gives 12
        // and so 2.
        currentFrame = next % count;
    }
    else
    {
        currentFrame = count - 1;
        stopTimer();
    }

    position = (float) currentFrame;
}

void ZTImage::stepBackward (int count)
{
    const int next = advance (-1.0f);

    if (next >= 0)
    {
        currentFrame = next;
        return;
    }

    currentFrame = 0;

    // Wraps to the last frame whatever the overshoot, unlike stepForward.
    if (loop)
        currentFrame = count - 1;
    else
        stopTimer();

    position = (float) currentFrame;
}

void ZTImage::stepBounceToFirst (int count)
{
    // The sign is turned round: Play starts step at -1, which moves up here. From 0 with 4 frames
    // it runs 1, 2, 3, 3, 2, 1, 0 and then stops, or goes up again with loop.
    const int next = advance ((float) -step);

    if (next >= count)
    {
        step = -step;
        currentFrame = count - 1;
        position = (float) currentFrame;
    }
    else if (next < 0)
    {
        if (loop)
            step = -step;
        else
            stopTimer();

        currentFrame = 0;
        position = 0.0f;
    }
    else
    {
        currentFrame = next;
    }
}

void ZTImage::stepBounceToLast (int count)
{
    const int next = advance ((float) step);

    if (next >= count)
    {
        // The last frame is where a run without loop ends; with it the direction turns here and
        // again at 0.
        if (! loop)
            stopTimer();

        step = -step;
        currentFrame = count - 1;
        position = (float) currentFrame;
    }
    else if (next < 0)
    {
        step = -step;
        currentFrame = 0;
        position = 0.0f;
    }
    else
    {
        currentFrame = next;
    }
}

void ZTImage::timerCallback()
{
    if (intervalChangePending)
    {
        if (fractional)
            position = (float) currentFrame;

        startTimer (requestedInterval);
        intervalChangePending = false;
    }

    // Frames released while hidden leave the timer running: with none there is nothing to step.
    const int count = GetFrameCount();

    if (count <= 0)
        return;

    switch (playMode)
    {
        case forward:        stepForward (count); break;
        case backward:       stepBackward (count); break;
        case bounceToFirst:  stepBounceToFirst (count); break;
        case bounceToLast:   stepBounceToLast (count); break;
        default:             break;
    }

    if (isVisible() && IsOnScreen())
        repaint();
}

//==============================================================================
void ZTImage::paint (juce::Graphics& g)
{
    if (frames.isEmpty())
        return;

    const bool rotate = rotation != 0.0f;
    const auto* pivot = rotationCentreSet ? &rotationCentre : nullptr;

    if (! animation)
    {
        frames[0]->Draw (g, StateImageSet::normalState, rotate, rotation, nullptr, pivot);
        return;
    }

    if (frameCallback != nullptr)
        currentFrame = frameCallback (frameCallbackContext);

    if (! filmstrip)
    {
        if (juce::isPositiveAndBelow (currentFrame, frames.size()))
            frames[currentFrame]->Draw (g, StateImageSet::normalState, rotate, rotation, nullptr, pivot);

        return;
    }

    auto* strip = frames[0];

    if (! strip->HasNormal())
        return;

    const auto stripBounds = strip->GetNormalBounds();
    // The frame may be anything the module's callback answers: the offsets are worked out wide,
    // and kept within what the renderer's fixed-point coordinates hold (a strip that far away
    // shows nothing either way).
    const auto frame = (juce::int64) currentFrame;
    auto offset = [] (juce::int64 v) { return juce::jlimit (-(1 << 20), 1 << 20, PixelCast ((double) v)); };
    // The whole strip is shifted so that the wanted cell lands at the origin: frame 3 of width 64
    // gives x = -192.
    int x = offset (-frame * frameWidth), y = 0;

    if (gridRows > 0 && gridColumns > 0)
    {
        // With 4 columns frame 6 is column 2 of row 1, counted from 0.
        x = offset (-(frame % gridColumns) * frameWidth);
        y = offset (-(frame / gridColumns) * rowHeight);
    }

    // Fits one frame, not the whole strip, to the widget: 128 over 64 gives 2.
    const float scaleX = frameWidth > 0 ? (float) getWidth() / (float) frameWidth : 1.0f;
    const float scaleY = frameHeight > 0 ? (float) getHeight() / (float) frameHeight : 1.0f;
    const juce::Rectangle<int> area (x, y, stripBounds.getWidth(), stripBounds.getHeight());
    strip->Draw (g, StateImageSet::normalState, rotate, rotation, &area, pivot, scaleX, scaleY);
}

void ZTImage::visibilityChanged()
{
    if (! isVisible())
    {
        DisplayWidget::visibilityChanged();

        if (ReleasesHiddenImages())
            ClearFrames (false);

        return;
    }

    DisplayWidget::visibilityChanged();

    // The widget comes back with every resource frame, in the order they were added.
    auto ids = std::move (frameIds);
    auto seconds = std::move (secondIds);
    frameIds.clear();
    secondIds.clear();

    // Without ids there is nothing to load again, so frames from memory or a skin are left as they
    // are.
    if (ids.isEmpty())
        return;

    // AddFrameFromResource fills frames and both id lists again, so all start empty; otherwise
    // each show would double them.
    frames.clear();

    for (int i = 0; i < ids.size(); ++i)
        AddFrameFromResource (ids[i], seconds[i]);
}

//==============================================================================
void ZTImage::CollectExtraResources (juce::Array<DrovResource*>& list)
{
    for (auto* frame : frames)
    {
        const auto frameId = frame->GetSlot (StateImageSet::normalState, true).resourceId;

        if (! frameId.isNull())
            if (auto* resource = ResourceManager::FindResource (frameId, false))
                list.addIfNotAlreadyThere (resource);
    }
}

void ZTImage::ApplySkin (ZTSkin& loadedSkin)
{
    ClearFrames (false);

    if (! animation)
    {
        auto* set = newFrameSet();
        set->LoadFromSkin (&loadedSkin, "image");
        frames.add (set);
        return;
    }

    // Counts up until a section is missing: with frame0, frame1 and frame3 only the first two are
    // loaded.
    for (int n = 0;; ++n)
    {
        const auto section = "frame" + juce::String (n);

        if (loadedSkin.FindSection (section) < 0)
            break;

        auto* set = newFrameSet();
        set->LoadFromSkin (&loadedSkin, section);
        frames.add (set);
    }
}
