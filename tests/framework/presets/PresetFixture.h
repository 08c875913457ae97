#pragma once

#include "framework/presets/PresetDB.h"
#include "services/Events.h"
#include "services/PrefsFixture.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace olvane::test
{
/** Local time is that of the zone while it lives (stored preset times are local). */
struct ScopedTimeZone
{
    explicit ScopedTimeZone (const char* zone)
    {
        if (const auto* tz = std::getenv ("TZ"))
            previous = tz;

        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    ~ScopedTimeZone()
    {
        if (previous.has_value())
            ::setenv ("TZ", previous->c_str(), 1);
        else
            ::unsetenv ("TZ");

        ::tzset();
    }

    std::optional<std::string> previous;
};

/** What a generated preset file holds; the name defaults to the file's own. */
struct PresetContent
{
    juce::String presetName;
    bool hasName = true;   ///< false: no "presetName" property at all
    int presetType = 1;
    juce::String keywords;
    int version = 1;
};

/** A temporary machine with preferences, a factory and a user preset root, and a database made
    on demand. Preset files are written as the preset manager writes them: binary value trees. */
struct PresetFixture : PrefsFixture
{
    PresetFixture()
    {
        prefs().SetStorageOptions();
    }

    ~PresetFixture() override
    {
        destroyDatabase();
    }

    PresetDB& database()
    {
        if (presetDB == nullptr)
        {
            presetDB = std::make_unique<PresetDB>();
            presetDB->addActionListener (&events);

            if (endGraceMs > 0)
                presetDB->SetScannerGracePeriod (endGraceMs);
        }

        return *presetDB;
    }

    /** A disk bound for tests whose held call must be given up: far above what a call that
        answers takes on a loaded machine, so that only the held one passes it. */
    static constexpr int givenUpBoundMs = 2000;

    /** The grace period of every database made from now on, the bound of the disk calls its
        end makes (0: the database's own). Far above any call of a loaded machine, so that an end
        gives up only what a stall or another copy holds. */
    int endGraceMs = givenUpBoundMs;

    void destroyDatabase()
    {
        if (presetDB != nullptr)
            presetDB->removeActionListener (&events);

        presetDB.reset();
    }

    static juce::File factoryRoot()   { return juce::File (PresetDB::GetFactoryPresetFolder()); }
    static juce::File userRoot()      { return juce::File (PresetDB::GetDefaultUserPresetFolder()); }

    /** Writes root/relativePath + ".preset" and returns the file. */
    static juce::File writePreset (const juce::File& root, const juce::String& relativePath, const PresetContent& content = {})
    {
        auto file = root.getChildFile (relativePath + ".preset");
        file.getParentDirectory().createDirectory();

        juce::ValueTree tree ("main");
        tree.setProperty ("preset_File_Version", content.version, nullptr);
        tree.setProperty ("presetType", content.presetType, nullptr);
        tree.setProperty ("optionalKeywords", content.keywords, nullptr);

        if (content.hasName)
            tree.setProperty ("presetName", content.presetName.isNotEmpty() ? content.presetName
                                                                            : file.getFileNameWithoutExtension(), nullptr);

        juce::ValueTree cables ("cables");
        tree.appendChild (cables, nullptr);

        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        tree.writeToStream (out);
        return file;
    }

    /** Entries named like presets that are no regular file of a preset's size: a named pipe
        (which nobody will ever write), a link to a device that never ends, a folder, and a
        sparse file larger than any preset. A read of any of them would hang or exhaust memory. */
    static juce::Array<juce::File> writeUnusualPresets (const juce::File& folder)
    {
        folder.createDirectory();
        juce::Array<juce::File> made;
        const auto pipe = folder.getChildFile ("Pipe.preset");
        const auto device = folder.getChildFile ("Device.preset");
        const auto directory = folder.getChildFile ("Folder.preset");
        const auto huge = folder.getChildFile ("Huge.preset");

        if (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0)
            made.add (pipe);

        if (juce::File ("/dev/zero").createSymbolicLink (device, true))
            made.add (device);

        if (directory.createDirectory().wasOk())
            made.add (directory);

        if (huge.create().wasOk() && ::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 1 << 30) == 0)
            made.add (huge);

        EXPECT_EQ (made.size(), 4);
        return made;
    }

    /** Moves a file's modification time by the given milliseconds. */
    static void touch (const juce::File& file, juce::int64 deltaMs)
    {
        file.setLastModificationTime (juce::Time (file.getLastModificationTime().toMilliseconds() + deltaMs));
    }

    /** Starts the scanner (loading the stored files first) and waits for its run to end. */
    void scanOnce()
    {
        database().LoadAndStartScanner();
        waitForScanner();
    }

    /** Asks for another run and waits for it. */
    void rescan()
    {
        database().RequestRescan();
        waitForScanner();
    }

    void waitForScanner()
    {
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! presetDB->IsScanning(); }, 20000));

        // The run's messages were posted before it ended.
        deliverQueued();
    }

    /** Delivers every message posted before the call (they come before a marker posted now): the
        proof that what they would do is done, with no fixed wait. */
    static void deliverQueued()
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        ASSERT_TRUE (EventRecorder::pumpUntil ([delivered] { return delivered->load(); }));
    }

    /** The preset node of a collection snapshot at collection/category/preset, invalid when missing. */
    juce::ValueTree node (const juce::String& collection, const juce::String& category, const juce::String& preset)
    {
        const auto snapshot = database().GetCollectionSnapshot (database().GetCollectionIndex (collection));
        return snapshot.tree.getChildWithName (category).getChildWithName (preset);
    }

    /** The preset names of a category in tree order. */
    juce::StringArray presetNames (const juce::String& collection, const juce::String& category)
    {
        juce::StringArray names;
        const auto snapshot = database().GetCollectionSnapshot (database().GetCollectionIndex (collection));

        for (const auto& child : snapshot.tree.getChildWithName (category))
            names.add (child.getType().toString());

        return names;
    }

    juce::StringArray collectionNames()
    {
        juce::StringArray names;

        for (int i = 0; i < database().GetNumCollections(); ++i)
            names.add (database().GetCollectionName (i));

        return names;
    }

    CapturingLogger log;
    EventRecorder events;
    std::unique_ptr<PresetDB> presetDB;
};

} // namespace olvane::test

namespace juce
{
inline void PrintTo (const StringArray& list, std::ostream* os)
{
    *os << "{" << list.joinIntoString (", ").toStdString() << "}";
}
} // namespace juce
