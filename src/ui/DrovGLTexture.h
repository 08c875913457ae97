#pragma once

#include <juce_opengl/juce_opengl.h>

/** The OpenGL texture of one raster picture registered with a DrovixGLManager.

    It points at the image object of an image-set slot without owning it; the slot unregisters the
    picture before the image goes. Created on the message thread, loaded, released and deleted on
    the OpenGL thread, always under the manager's lock. The GL work is virtual so tests can stand a
    fake texture in for the GL.
*/
class DrovGLTexture : public juce::OpenGLTexture
{
public:
    explicit DrovGLTexture (juce::Image* image) noexcept : mImage (image) {}
    virtual ~DrovGLTexture() = default;

    /** Uploads the picture into a new texture of the current context. */
    virtual void Load();

    /** Deletes the texture when the current context owns it; otherwise it stays allocated there. */
    virtual void Release();

    /** Unbinds GL_TEXTURE_2D when the texture is loaded and a GL context is current on the calling
        thread (there is none on the message thread, where pictures are unregistered). */
    virtual void Unbind();

    virtual bool IsLoaded() const noexcept      { return getTextureID() != 0; }

    juce::Image* GetImage() const noexcept      { return mImage; }

private:
    juce::Image* mImage;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DrovGLTexture)
    JUCE_DECLARE_NON_COPYABLE (DrovGLTexture)
};
