#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

class ZTModule;

/** The named values a module keeps beyond its plugin instance, shared by every instance on the
    computer through one file, "plugin_properties", in the product's per-user settings folder.

    The whole tree is written after every change, through a temporary file renamed over the old
    one, so a failed write keeps the previous file. Before an instance first reads or writes a
    value it picks up the file as another instance left it, so its first write cannot drop values
    it never saw. The change check re-reads the file when someone else replaced it and tells the
    module with event 49.

    Threads: message thread only (the slots, and the check on its timer); nothing is locked. */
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

    /** Replaces the file with the tree; false when it could not be written. */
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
    void timerCallback() override;

    FolderSource settingsFolder;
    ModuleSource module;
    juce::ValueTree properties;
    juce::int64 recordedTime = 0;
    Stamp recordedStamp;
    juce::File file;
    bool checkedOnce = false;

    JUCE_DECLARE_NON_COPYABLE (PluginProperties)
};
