// The texture lists of the GL manager, with a fake texture backend that does no GL work: the
// frames these tests run stand in for the OpenGL thread.
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "ui/DrovixGLManager.h"
#include "ui/ZTCoreInterface.h"

#include <gtest/gtest.h>

#include <thread>

using namespace olvane::test;

namespace
{
    /** What the fake backend did, kept outside the manager so it outlives the manager's end. */
    struct TextureLog
    {
        // Load and Release log from inside frames, and the last test runs its frames on a second
        // thread, so appends take the lock.
        void add (const juce::String& event)
        {
            const std::lock_guard<std::mutex> guard (lock);
            events.add (event);
        }

        // Returns a copy made under the lock, so a caller can walk the list while further events
        // are added.
        juce::StringArray get() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return events;
        }

        mutable std::mutex lock;
        juce::StringArray events;
    };

    class FakeTexture : public DrovGLTexture
    {
    public:
        // Keeps a reference to the log, so the log has to outlive each texture and the manager
        // that owns it.
        FakeTexture (juce::Image* image, TextureLog& l, int n) : DrovGLTexture (image), log (l), number (n) {}

        void Load() override                    { loaded = true; log.add ("load " + juce::String (number)); }
        void Unbind() override                  {}
        bool IsLoaded() const noexcept override { return loaded; }

        void Release() override
        {
            // Logs one release per load: a texture that was never loaded, or is released a second
            // time, adds nothing. The count of loads against releases in the last test relies on
            // this.
            if (std::exchange (loaded, false))
                log.add ("release " + juce::String (number));
        }

    private:
        TextureLog& log;
        int number;
        bool loaded = false;
    };

    class FakeGLManager : public DrovixGLManager
    {
    public:
        explicit FakeGLManager (TextureLog& l) : log (l) {}

        bool hasBufferObjects = true;

    protected:
        std::unique_ptr<DrovGLTexture> CreateTexture (juce::Image* image) override
        {
            // Numbers follow the order of creation, not the picture: the first texture is 1, and
            // the same picture added twice gives 1 and 2.
            return std::make_unique<FakeTexture> (image, log, ++created);
        }

        bool ContextHasBufferObjects() const override   { return hasBufferObjects; }

    private:
        TextureLog& log;
        int created = 0;
    };

    struct CoreWith : public ZTCoreInterface
    {
        explicit CoreWith (DrovixGLManager* m) : manager (m) {}
        DrovixGLManager* GetGLManager() const override             { return manager; }
        juce::Component* GetGuiRoot() const override                { return nullptr; }
        ZTComponentInterface* GetModuleContainer() const override   { return nullptr; }
        DrovixGLManager* manager;
    };

    class GLManagerTest : public ::testing::Test
    {
    protected:
        void frame()    { manager.renderOpenGL(); }

        // Declared before the manager so that it is destroyed after it; releases during the
        // manager's destruction still have a log to write to.
        TextureLog log;
        FakeGLManager manager { log };
        juce::Image first { juce::Image::ARGB, 4, 4, true };
        juce::Image second { juce::Image::ARGB, 4, 4, true };
    };
} // namespace

// The expected "load 2" also shows that textures are created in AddTexture: created in the frame,
// the one left would have been number 1.
TEST_F (GLManagerTest, APictureUnregisteredBeforeAFrameIsNeverUploaded)
{
    manager.AddTexture (&first);
    manager.AddTexture (&second);
    EXPECT_EQ (manager.GetNumPendingTextures(), 2);

    manager.UnregisterTexture (&first);
    EXPECT_EQ (manager.GetNumPendingTextures(), 1);

    frame();
    EXPECT_EQ (log.get(), juce::StringArray ("load 2"));
    EXPECT_EQ (manager.GetNumActiveTextures(), 1);
    EXPECT_EQ (manager.GetNumPendingTextures(), 0);
}

TEST_F (GLManagerTest, TwoRegistrationsAreTwoTexturesAndOneUnregistrationReleasesTheFirst)
{
    manager.AddTexture (&first);
    manager.AddTexture (&first);
    frame();
    EXPECT_EQ (manager.GetNumLoadedTextures(), 2);

    // Takes one of the two active textures and puts it on the released list. The log stays at two
    // entries, because the release itself waits for a frame.
    manager.UnregisterTexture (&first);
    EXPECT_EQ (manager.GetNumActiveTextures(), 1);
    EXPECT_EQ (manager.GetNumReleasedTextures(), 1) << "deleted at the next frame, on the GL thread";
    EXPECT_EQ (log.get(), juce::StringArray ({ "load 1", "load 2" }));

    frame();
    EXPECT_EQ (log.get(), juce::StringArray ({ "load 1", "load 2", "release 1" }));
    EXPECT_EQ (manager.GetNumReleasedTextures(), 0);

    manager.UnregisterTexture (&second);   // never registered
    frame();
    EXPECT_EQ (manager.GetNumActiveTextures(), 1);
    EXPECT_EQ (log.get().size(), 3);
}

TEST_F (GLManagerTest, ClosingTheContextDeletesEverythingLoaded)
{
    manager.AddTexture (&first);
    manager.AddTexture (&second);
    frame();

    // Called directly in place of the context. No frame follows, so the releases have to happen
    // inside this call, in the order of loading.
    manager.openGLContextClosing();
    EXPECT_EQ (manager.GetNumActiveTextures(), 0);
    EXPECT_EQ (log.get(), juce::StringArray ({ "load 1", "load 2", "release 1", "release 2" }));
}

TEST_F (GLManagerTest, RegistrationThroughACoreNeedsTheCoreItsManagerAndThePicture)
{
    CoreWith withManager (&manager), withoutManager (nullptr);

    // Each of these three calls lacks one thing: the core, the core's manager, or the picture.
    // None may crash or leave a pending texture.
    DrovixGLManager::RegisterTexture (nullptr, &first);
    DrovixGLManager::RegisterTexture (&withoutManager, &first);
    DrovixGLManager::RegisterTexture (&withManager, nullptr);
    EXPECT_EQ (manager.GetNumPendingTextures(), 0);

    DrovixGLManager::RegisterTexture (&withManager, &first);
    EXPECT_EQ (manager.GetNumPendingTextures(), 1);

    DrovixGLManager::UnregisterTexture (&withoutManager, &first);
    EXPECT_EQ (manager.GetNumPendingTextures(), 1);
    DrovixGLManager::UnregisterTexture (&withManager, &first);
    EXPECT_EQ (manager.GetNumPendingTextures(), 0);
}

TEST_F (GLManagerTest, AContextWithoutBufferObjectsIsReportedOncePerAttachment)
{
    // Has to exist before AttachContext, whose log line it is to catch.
    CapturingLogger logger;
    EventRecorder recorder;
    manager.addActionListener (&recorder);
    manager.hasBufferObjects = false;

    // There is no real context here; the fake's hasBufferObjects decides the answer when the next
    // frame runs the test.
    manager.AttachContext (nullptr);
    EXPECT_TRUE (logger.contains ("Testing Open GL"));

    frame();
    frame();
    ASSERT_TRUE (recorder.waitFor ("OPENGL_UNSUPPORTED"));
    // Reports arrive through the message loop. Pumping on gives a wrong second report from the
    // second frame time to arrive before the count.
    EventRecorder::pump (50);
    EXPECT_EQ (recorder.count ("OPENGL_UNSUPPORTED"), 1);
    EXPECT_FALSE (manager.IsOpenGLSupported());

    manager.AttachContext (nullptr);
    frame();
    EventRecorder::pump (50);
    EXPECT_EQ (recorder.count ("OPENGL_UNSUPPORTED"), 2) << "each attachment is tested again";

    manager.hasBufferObjects = true;
    // A supported attachment turns the answer back to true and sends nothing, so the count stays
    // at 2.
    manager.AttachContext (nullptr);
    frame();
    EventRecorder::pump (50);
    EXPECT_TRUE (manager.IsOpenGLSupported());
    EXPECT_EQ (recorder.count ("OPENGL_UNSUPPORTED"), 2);

    // The recorder is a local and dies before the fixture's manager, which would otherwise keep a
    // dangling listener.
    manager.removeActionListener (&recorder);
}

TEST (GLManagerLifetime, AReportForAManagerThatIsGoneIsDropped)
{
    TextureLog log;
    auto manager = std::make_unique<FakeGLManager> (log);
    EventRecorder recorder;
    manager->addActionListener (&recorder);
    manager->hasBufferObjects = false;

    manager->AttachContext (nullptr);
    // Queues the report without running the message loop, so it is still undelivered when the
    // manager is destroyed on the next line.
    manager->renderOpenGL();
    manager.reset();   // as the plugin window does on the report, before it was delivered

    EventRecorder::pump (100);
    EXPECT_EQ (recorder.count ("OPENGL_UNSUPPORTED"), 0);
}

TEST (GLManagerLifetime, FramesOnAnotherThreadMeetRegistrationsSafely)
{
    TextureLog log;
    FakeGLManager manager (log);
    std::atomic<bool> running { true };

    std::thread glThread ([&]
    {
        while (running)
            manager.renderOpenGL();

        // Runs on the render thread after its last frame, as a real context would do it, and
        // clears whatever is still registered.
        manager.openGLContextClosing();
    });

    // Held by pointer because the manager knows a picture by its address, which must not change
    // when erase shifts the vector.
    std::vector<std::unique_ptr<juce::Image>> pictures;

    for (int i = 0; i < 2000; ++i)
    {
        pictures.push_back (std::make_unique<juce::Image> (juce::Image::ARGB, 2, 2, true));
        manager.AddTexture (pictures.back().get());

        // Two rounds in three also drop the oldest picture. Of 2000 added, 1333 are unregistered
        // and 667 stay for the closing context to clear.
        if (i % 3 != 0)
        {
            // Unregistered before it is destroyed, since a frame on the other thread could
            // otherwise still use the picture.
            manager.UnregisterTexture (pictures.front().get());
            pictures.erase (pictures.begin());
        }
    }

    running = false;
    // The counts are read only after the join, when closing has finished. Textures that never
    // reached a frame appear in neither count.
    glThread.join();

    const auto events = log.get();
    int loads = 0, releases = 0;

    for (auto& e : events)
        (e.startsWith ("load") ? loads : releases)++;

    EXPECT_EQ (loads, releases) << "every texture loaded is released by the end";
    EXPECT_EQ (manager.GetNumActiveTextures() + manager.GetNumPendingTextures() + manager.GetNumReleasedTextures(), 0);
}
