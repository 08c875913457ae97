// The GL manager as the renderer of a real OpenGL context, in a window of the virtual display
// (the "gui" tests).
#include "../dialogs/WindowManagerCheck.h"

#include "support/EventRecorder.h"
#include "ui/DrovixGLManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

using namespace olvane::test;

namespace
{
/** Keeps every library loaded so far in the process until it exits. The GL driver loads its
    parts on demand and unloads them with the context; the few bytes it leaves behind would
    then be reported against whatever the sanitizer guesses owned those addresses, and no
    suppression could name them. Pinned, they carry the driver's own name (tests/lsan.supp). */
void pinLoadedLibraries()
{
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*)
                     {
                         if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
                             dlopen (info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

                         return 0;
                     },
                     nullptr);
}
} // namespace

TEST (DrovixGLManagerWindow, ARealContextUploadsAndDeletesTextures)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    DrovixGLManager manager;
    EventRecorder recorder;
    manager.addActionListener (&recorder);

    juce::Component window;
    window.setSize (160, 120);

    juce::OpenGLContext context;
    context.setRenderer (&manager);
    context.setContinuousRepainting (true);
    context.attachTo (window);
    manager.AttachContext (&context);

    window.addToDesktop (0);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    juce::Image picture (juce::Image::ARGB, 64, 32, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);

    manager.AddTexture (&picture);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager.GetNumLoadedTextures() == 1; }, 20000))
        << "no frame uploaded the picture";
    pinLoadedLibraries();
    EXPECT_TRUE (manager.IsOpenGLSupported());

    manager.UnregisterTexture (&picture);
    EXPECT_EQ (manager.GetNumActiveTextures(), 0);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager.GetNumReleasedTextures() == 0; }, 20000))
        << "no frame deleted the released texture";

    manager.AddTexture (&picture);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager.GetNumLoadedTextures() == 1; }, 20000));

    context.detach();
    EXPECT_EQ (manager.GetNumActiveTextures(), 0) << "closing the context deletes what was loaded";

    EventRecorder::pump (50);
    EXPECT_EQ (recorder.count ("OPENGL_UNSUPPORTED"), 0);

    manager.removeActionListener (&recorder);
    window.removeFromDesktop();
}
