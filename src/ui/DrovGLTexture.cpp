/*
 * Does the GL work for one picture's texture, skipping it when the picture is missing or invalid,
 * or when no context is current.
 */
#include "ui/DrovGLTexture.h"

void DrovGLTexture::Load()
{
    if (mImage == nullptr || ! mImage->isValid())
        return;

    loadImage (*mImage);
}

void DrovGLTexture::Release()
{
    if (getTextureID() != 0 && juce::OpenGLContext::getCurrentContext() != nullptr)
        release();
}

void DrovGLTexture::Unbind()
{
    if (IsLoaded() && juce::OpenGLContext::getCurrentContext() != nullptr)
        juce::gl::glBindTexture (juce::gl::GL_TEXTURE_2D, 0);
}
