#pragma once

#include "ui/DrovGLTexture.h"

#include <atomic>
#include <memory>
#include <vector>

class ZTCoreInterface;

/** The OpenGL renderer of a plugin-framework instance: it tests whether the context it is
    attached to has the functions the framework needs, and keeps textures for the raster pictures
    of the framework's image sets.

    Pictures are registered and unregistered on the message thread; the next frame on the OpenGL
    thread uploads the pending ones and deletes the released ones; closing the context deletes
    everything loaded. A context without buffer objects is reported once per attachment with the
    action message "OPENGL_UNSUPPORTED", sent on the message thread.

    Threads: the three texture lists are touched only under `mLock`, by both threads. `mContext`,
    the listeners and the lifetime belong to the message thread; the support flags are atomic, set
    by AttachContext (message thread) and the frame (OpenGL thread). No lock is held while the
    message thread waits on anything. Detach the context before deleting the manager: a frame
    must not run on a manager that is going.
*/
class DrovixGLManager : public juce::OpenGLRenderer,
                        public juce::ActionBroadcaster
{
public:
    DrovixGLManager();
    ~DrovixGLManager() override;

    //==============================================================================
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override;

    //==============================================================================
    /** Registers a picture with the core's GL manager; nothing when the core, its manager or the
        image is missing. */
    static void RegisterTexture (ZTCoreInterface* core, juce::Image* image);

    /** Unregisters a picture from the core's GL manager; the same no-op rules. */
    static void UnregisterTexture (ZTCoreInterface* core, juce::Image* image);

    /** A new texture for the picture, loaded at the next frame. Registering an image twice gives
        two textures. */
    void AddTexture (juce::Image* image);

    /** The first loaded texture of the picture is deleted at the next frame; textures of it not
        yet loaded are dropped at once. */
    void UnregisterTexture (juce::Image* image);

    /** Logs "Testing Open GL" and tests the context at its next frame. */
    void AttachContext (juce::OpenGLContext* context);

    /** Loads the pending textures and deletes the released ones (and, when closing, the loaded
        ones too). OpenGL thread. */
    void ProcessTextures (bool closing);

    /** The result of the last support test (meaningful after the first frame that follows
        AttachContext). */
    bool IsOpenGLSupported() const noexcept     { return mOpenGLSupported.load(); }

    juce::OpenGLContext* GetContext() const noexcept { return mContext; }

    int GetNumPendingTextures() const;
    int GetNumActiveTextures() const;
    int GetNumReleasedTextures() const;

    /** The active textures that hold a GL texture. */
    int GetNumLoadedTextures() const;

protected:
    /** Makes the record for a picture; tests return fakes that do no GL work. */
    virtual std::unique_ptr<DrovGLTexture> CreateTexture (juce::Image* image);

    /** Whether the current context can bind buffer objects. OpenGL thread. */
    virtual bool ContextHasBufferObjects() const;

private:
    using TextureList = std::vector<std::unique_ptr<DrovGLTexture>>;

    std::atomic<bool> mOpenGLSupported { false };
    std::atomic<bool> mTestPending { false };
    juce::OpenGLContext* mContext = nullptr;

    juce::CriticalSection mLock;
    TextureList mActiveTextures;    // guarded by mLock
    TextureList mPendingTextures;   // guarded by mLock
    TextureList mReleasedTextures;  // guarded by mLock

    JUCE_DECLARE_WEAK_REFERENCEABLE (DrovixGLManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrovixGLManager)
};
