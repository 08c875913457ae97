#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

class ZTModule;

/** The named values a module keeps beyond its plugin instance, shared by every instance on the
    computer through one file, "plugin_properties", in the product's per-user settings folder.

    The whole tree is written after every change, through a temporary file renamed over the old
    one, so a failed write keeps the previous file. Each write holds an advisory lock (flock) on
    the settings folder, and re-reads the file first when someone else replaced it since this
    object last read or wrote it: the change is made to what is on disk, so two instances or two
    processes never drop each other's values. A file that the bounded check refuses counts as
    missing. The change check re-reads the file when someone else replaced it and tells the
    module with event 49; values a write took in from others are told at the next check.

    Threads: message thread only (the slots, and the check on its timer). The folder lock orders
    writers across processes; within a process nothing else is locked. */
class PluginProperties : private juce::Timer
{
public:
    /** Where the settings folder is: asked on every read and write, since the product's folder
        may be named after this object is made. */
    using FolderSource = std::function<juce::File()>;

    /** The loaded module, or null; told of changes made by others. */
    using ModuleSource = std::function<ZTModule*()>;

    static constexpr const char* fileName = "plugin_properties";
    static constexpr const char* treeType = "plugin_properties";
    static constexpr int changedEvent = 49;

    PluginProperties (FolderSource settingsFolder, ModuleSource module);
    ~PluginProperties() override;

    //==============================================================================
    /** Reads the file into the tree; a missing file leaves the tree as it is, a damaged one is
        logged and replaced in memory by an empty tree. */
    void ReadPluginProperties();

    /** Replaces the file with the tree, after taking in what others wrote since this object last
        read or wrote it; false when it could not be written. */
    bool WritePluginProperties();

    /** Re-reads the file when it changed since this object last read or wrote it, and then
        sends the module event 49. True when it re-read. */
    bool CheckPluginPropertiesChanged();

    /** Runs the change check every `intervalMs` while a module is loaded. */
    void StartChecking (int intervalMs);
    void StopChecking();
    bool IsChecking() const                                   { return isTimerRunning(); }

    //==============================================================================
    // Names compare exactly; an empty name names nothing.

    bool HasPluginProperty (const juce::String& name);
    juce::var GetPluginProperty (const juce::String& name);

    /** The byte count of a binary value, else 0. */
    int GetPluginPropertyDataSize (const juce::String& name);

    /** Copies a binary value's bytes to `destination`, which holds at least its size. False,
        leaving it untouched, for any other value. */
    bool GetPluginPropertyData (const juce::String& name, void* destination);

    void SetPluginProperty (const juce::String& name, const juce::var& value);

    /** Stores a copy of `size` bytes (zeros for null data; a negative size reads as 0). */
    void SetPluginPropertyData (const juce::String& name, const void* data, int size);

    /** False, writing nothing, when no such value exists. */
    bool RemovePluginProperty (const juce::String& name);

    /** A module's value rebuilt by kind on this side: int32, bool, double, int64 and string keep
        their kind and value; everything else becomes void. */
    static juce::var RebuildModuleValue (const juce::var& value);

    //==============================================================================
    const juce::ValueTree& GetTree() const noexcept           { return properties; }
    juce::File GetFile() const                                { return file; }

    /** The file's last-write time in ms since 1970 as seen after the last read or write. */
    juce::int64 GetRecordedTime() const noexcept              { return recordedTime; }

private:
    /** What tells one version of the file from the next. Writes replace the file by renaming, so
        the inode changes with each; the time is kept to the nanosecond, since two writes may fall
        within one second. */
    struct Stamp
    {
        juce::int64 modifiedNs = 0;
        juce::uint64 inode = 0;
        juce::int64 size = -1;

        bool operator== (const Stamp&) const = default;
    };

    static Stamp stampOf (const juce::File& f);
    juce::File workOutFile();
    void record (const Stamp& stamp);
    void checkOnFirstUse();

    /** Under the folder lock: re-reads the file when others replaced it, makes the change (none
        with null), writes. Without a folder only the change is made. */
    bool update (const std::function<void (juce::ValueTree&)>& change);
    void timerCallback() override;

    FolderSource settingsFolder;
    ModuleSource module;
    juce::ValueTree properties;
    juce::int64 recordedTime = 0;
    Stamp recordedStamp;
    juce::File file;
    bool checkedOnce = false;
    bool changedByOthers = false;   // a write took in others' values the module was not told of

    JUCE_DECLARE_NON_COPYABLE (PluginProperties)
};
