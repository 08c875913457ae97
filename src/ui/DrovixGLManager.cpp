/*
 * Moves each texture record through three lists: pending when registered, active once a frame has
 * tried to load it, released when its picture is unregistered. The message thread only moves
 * records between lists or drops pending ones, while ProcessTextures does the loading and deleting
 * with the context current. One lock covers every list change, so a frame never meets a half-moved
 * record. The support test runs beside this, started by a flag that the next frame takes.
 */
#include "ui/DrovixGLManager.h"

#include "ui/ZTCoreInterface.h"

DrovixGLManager::DrovixGLManager()
{
    // The frame takes weak references to the manager on the OpenGL thread; making the shared
    // anchor here, on the thread that owns the manager, means that thread only ever reads it.
    juce::WeakReference<DrovixGLManager> anchor (this);
}

DrovixGLManager::~DrovixGLManager()
{
    // Release() makes GL calls only if a context is current here, so textures are normally freed
    // earlier, when the context closes.
    const juce::ScopedLock sl (mLock);

    mPendingTextures.clear();

    for (auto* list : { &mReleasedTextures, &mActiveTextures })
    {
        for (auto& texture : *list)
            texture->Release();

        list->clear();
    }
}

//==============================================================================
void DrovixGLManager::renderOpenGL()
{
    // The exchange takes the request and clears it in one step, so each attachment is tested by a
    // single frame.
    if (mTestPending.exchange (false))
    {
        const bool supported = ContextHasBufferObjects();
        mOpenGLSupported = supported;

        if (! supported)
        {
            // The manager may be deleted before the message thread runs the callback; the weak
            // reference is then null and nothing is sent.
            juce::WeakReference<DrovixGLManager> self (this);

            juce::MessageManager::callAsync ([self]
            {
                if (auto* manager = self.get())
                    manager->sendActionMessage ("OPENGL_UNSUPPORTED");
            });
        }
    }

    ProcessTextures (false);
}

void DrovixGLManager::openGLContextClosing()
{
    ProcessTextures (true);
}

bool DrovixGLManager::ContextHasBufferObjects() const
{
    // JUCE looks GL functions up at run time, and the pointer stays null when the driver does not
    // offer this one.
    return juce::gl::glBindBuffer != nullptr;
}

std::unique_ptr<DrovGLTexture> DrovixGLManager::CreateTexture (juce::Image* image)
{
    return std::make_unique<DrovGLTexture> (image);
}

//==============================================================================
void DrovixGLManager::RegisterTexture (ZTCoreInterface* core, juce::Image* image)
{
    if (core == nullptr || image == nullptr)
        return;

    if (auto* manager = core->GetGLManager())
        manager->AddTexture (image);
}

void DrovixGLManager::UnregisterTexture (ZTCoreInterface* core, juce::Image* image)
{
    if (core == nullptr || image == nullptr)
        return;

    if (auto* manager = core->GetGLManager())
        manager->UnregisterTexture (image);
}

void DrovixGLManager::AddTexture (juce::Image* image)
{
    if (image == nullptr)
        return;

    // The record is made before the lock is taken, so a frame waits only for the push.
    auto texture = CreateTexture (image);
    const juce::ScopedLock sl (mLock);
    mPendingTextures.push_back (std::move (texture));
}

void DrovixGLManager::UnregisterTexture (juce::Image* image)
{
    // A frame holds this lock while it uploads, so once this call returns no upload is still
    // reading the picture and no pending record points at it.
    const juce::ScopedLock sl (mLock);

    for (auto it = mActiveTextures.begin(); it != mActiveTextures.end(); ++it)
    {
        if ((*it)->GetImage() != image)
            continue;

        (*it)->Unbind();
        mReleasedTextures.push_back (std::move (*it));
        // Erasing invalidates the iterator, so the loop has to end here. An image with two active
        // textures therefore needs two calls.
        mActiveTextures.erase (it);
        break;
    }

    std::erase_if (mPendingTextures, [image] (const auto& texture) { return texture->GetImage() == image; });
}

void DrovixGLManager::AttachContext (juce::OpenGLContext* context)
{
    juce::Logger::writeToLog ("Testing Open GL");
    mContext = context;
    mOpenGLSupported = false;
    // Set last: a frame that sees the request finds the old result already cleared, and its own
    // result cannot be overwritten by the reset above.
    mTestPending = true;
}

void DrovixGLManager::ProcessTextures (bool closing)
{
    const juce::ScopedLock sl (mLock);

    for (auto& texture : mPendingTextures)
    {
        if (! texture->IsLoaded())
            texture->Load();

        // This leaves a null pointer behind in the pending list; the list is cleared before the
        // lock is let go, so no other thread meets it.
        mActiveTextures.push_back (std::move (texture));
    }

    mPendingTextures.clear();

    for (auto& texture : mReleasedTextures)
        texture->Release();

    mReleasedTextures.clear();

    // By now the pending textures are active too, so closing empties all three lists. A picture
    // must be added again to get a texture in a later context.
    if (closing)
    {
        for (auto& texture : mActiveTextures)
            texture->Release();

        mActiveTextures.clear();
    }
}

int DrovixGLManager::GetNumPendingTextures() const
{
    const juce::ScopedLock sl (mLock);
    return (int) mPendingTextures.size();
}

int DrovixGLManager::GetNumActiveTextures() const
{
    const juce::ScopedLock sl (mLock);
    return (int) mActiveTextures.size();
}

int DrovixGLManager::GetNumReleasedTextures() const
{
    const juce::ScopedLock sl (mLock);
    return (int) mReleasedTextures.size();
}

int DrovixGLManager::GetNumLoadedTextures() const
{
    const juce::ScopedLock sl (mLock);
    // Can be lower than the active count: a picture that was invalid at loading becomes active
    // without a GL texture, so three active with one such picture give 2.
    return (int) std::count_if (mActiveTextures.begin(), mActiveTextures.end(),
                                [] (const auto& texture) { return texture->IsLoaded(); });
}
