#pragma once

#include "framework/widgets/DisplayWidget.h"
#include "ui/StateImageSet.h"

#include <map>

/** The module widget that shows a still picture or an animation. Frames come from the module's
    image resources (each with an optional second, low-quality image), from GIF data (one frame
    per image of the file), from image data in memory or from the skin; an animation may instead
    be one filmstrip image, in a row or a grid. A timer steps the frame in one of four play modes,
    or the module picks the frame through a callback at each paint. Clicks pass through until the
    module asks for mouse events.

    While hidden (and the framework's release switch is on) the frames are released; resource
    frames are loaded again, in order, when shown, except that frames decoded from a GIF resource
    are kept for reuse as long as the resource is among the frame ids. Frames from memory cannot be reloaded.

    Threads: the message thread owns everything here; the frame array and the play state have no
    lock. SetFrame, Play, SetLoop and AddFrameFromMemory ask for their repaint through the
    component's queued repaint, so a call that strays off the message thread is drawn at the next
    drain of the update queue rather than touching the window. */
class ZTImage : public DisplayWidget,
                public juce::SettableTooltipClient,
                public juce::Timer
{
public:
    /** The module's frame chooser: answers the frame to draw. */
    using FrameCallback = int (*) (void* context);

    enum PlayMode { forward = 0, backward = 1, bounceToFirst = 2, bounceToLast = 3 };

    ZTImage (ZTCore* core, bool animation);
    ~ZTImage() override;

    //==============================================================================
    /** Deletes every frame; with forgetIds also the remembered resource ids. */
    void ClearFrames (bool forgetIds);

    /** Replaces every frame with the resource's (a null secondId: no second image). */
    void SetImage (const juce::Uuid& id, const juce::Uuid& secondId);

    /** Appends the resource as a frame (a GIF gives one frame per image); while hidden it is only
        remembered, to be loaded when shown. A null id does nothing. */
    void AddFrameFromResource (const juce::Uuid& id, const juce::Uuid& secondId);

    /** Appends frames decoded from GIF or other image data; the block may go after the call. */
    void AddFrameFromMemory (const juce::MemoryBlock& block);

    /** The number of frames; in filmstrip mode the strip's frame count, or its width over the
        frame width (0 without a frame width). */
    int GetFrameCount() const;
    int GetNumFrameSets() const noexcept                  { return frames.size(); }
    StateImageSet* GetFrameSet (int index) const noexcept { return frames[index]; }

    void SetFrame (int frame);
    int GetFrame() const noexcept                         { return currentFrame; }

    //==============================================================================
    void Play (int mode, bool loop, int intervalMs, int startFrame);
    void SetPlayMode (int mode) noexcept                  { playMode = mode; }
    void SetLoop (bool loop);
    void SetSpeed (int intervalMs, float framesPerTick, bool restartNow);
    void SetInterval (int intervalMs, bool restartNow);
    void Stop()                                           { stopTimer(); }

    void SetFilmstrip (bool on, int frameWidth, int frameHeight);
    void SetFrameGrid (int rows, int columns, int frameCount);

    void SetFrameCallback (FrameCallback callback, void* context) noexcept;
    void SetRotation (float radians);
    void SetRotationCentre (juce::Point<float> centre);

    /** One step of the animation; the timer calls it. */
    void timerCallback() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void mouseEnter (const juce::MouseEvent&) override                              {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    void CollectExtraResources (juce::Array<DrovResource*>& list) override;
    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                    { return animation ? "animation" : "image"; }

    int GetRowHeight() const noexcept                      { return rowHeight; }
    const juce::Array<juce::Uuid>& GetFrameIds() const noexcept { return frameIds; }

private:
    StateImageSet* newFrameSet();
    void loadResourceFrame (const juce::Uuid& id, const juce::Uuid& secondId);
    static juce::Array<juce::Image> decodeGif (const void* data, size_t size);
    void addImageFrames (const juce::Array<juce::Image>& images);

    /** Drops the kept GIF frames of resources no longer among the frame ids. */
    void forgetUnusedGifs();

    /** Moves the frame by `amount` frames, whole or through the fractional position. */
    int advance (float amount);
    void stepForward (int count);
    void stepBackward (int count);
    void stepBounceToFirst (int count);
    void stepBounceToLast (int count);

    juce::OwnedArray<StateImageSet> frames;
    juce::Array<juce::Uuid> frameIds, secondIds;

    // The frames decoded from each GIF resource among the frame ids, kept while hidden so that
    // showing again does not decode again (the images share their pixels with the frame sets).
    std::map<juce::Uuid, juce::Array<juce::Image>> decodedGifs;
    const bool animation;
    int currentFrame = 0;
    int step = 1;
    int playMode = forward;
    bool loop = false;
    bool filmstrip = false;
    int frameWidth = 0, frameHeight = 0;
    bool intervalChangePending = false;
    int requestedInterval = 0;
    int interval = 15;
    float speed = 1.0f;
    int stripFrameCount = 0;
    int gridRows = 0, gridColumns = 0;
    int rowHeight = 0;
    bool fractional = false;
    float position = 0.0f;
    FrameCallback frameCallback = nullptr;
    void* frameCallbackContext = nullptr;
    juce::Point<float> rotationCentre;
    bool rotationCentreSet = false;
    float rotation = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ZTImage)
};
