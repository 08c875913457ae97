#include "framework/host/PluginProperties.h"

#include "framework/host/ZTModule.h"
#include "platform/AtomicFile.h"
#include "services/CheckedValueTree.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** An advisory lock on the settings folder, held while one writer re-reads, merges and replaces
    the file. The folder is locked rather than the file, since every write puts a new file in
    place. Blocks while another process holds it: writers hold it only for a local read and write. */
class FolderLock
{
public:
    explicit FolderLock (const juce::File& folder)
        : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd >= 0)
            while (::flock (fd, LOCK_EX) != 0 && errno == EINTR) {}
    }

    ~FolderLock()
    {
        if (fd >= 0)
            ::close (fd);   // closing lets the lock go
    }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};
} // namespace

PluginProperties::PluginProperties (FolderSource folder, ModuleSource moduleSource)
    : settingsFolder (std::move (folder)), module (std::move (moduleSource))
{
}

PluginProperties::~PluginProperties()
{
    stopTimer();
}

PluginProperties::Stamp PluginProperties::stampOf (const juce::File& f)
{
    struct stat info {};

    if (f.getFullPathName().isEmpty() || ::stat (f.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return { (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec,
             (juce::uint64) info.st_ino, (juce::int64) info.st_size };
}

juce::File PluginProperties::workOutFile()
{
    const auto folder = settingsFolder != nullptr ? settingsFolder() : juce::File();
    return folder == juce::File() ? juce::File() : folder.getChildFile (fileName);
}

void PluginProperties::record (const Stamp& stamp)
{
    recordedStamp = stamp;
    recordedTime = stamp.modifiedNs / 1000000;
}

//==============================================================================
void PluginProperties::ReadPluginProperties()
{
    file = workOutFile();

    if (! file.existsAsFile())
        return;

    // The stamp is taken before reading: a write racing the read then shows as a change later.
    const auto stamp = stampOf (file);
    const auto tree = olvane::services::ReadCheckedValueTreeFile (file);

    if (tree.isValid() && tree.hasType (treeType))
    {
        properties = tree;
    }
    else
    {
        // A damaged file counts as missing: values this instance holds stay, and its next write
        // replaces the file.
        juce::Logger::writeToLog ("Invalid plugin_properties file.  Resetting.");

        if (! properties.isValid())
            properties = juce::ValueTree (treeType);
    }

    record (stamp);
}

bool PluginProperties::WritePluginProperties()
{
    return update (nullptr);
}

bool PluginProperties::update (const std::function<void (juce::ValueTree&)>& change)
{
    file = workOutFile();

    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
    {
        if (! properties.isValid())
            properties = juce::ValueTree (treeType);

        if (change != nullptr)
            change (properties);

        return false;
    }

    const FolderLock lock (file.getParentDirectory());

    // Another instance or process may have written since this one last read: its values are
    // taken in first, so this write cannot drop them.
    if (const auto onDisk = stampOf (file); onDisk != recordedStamp && onDisk.size >= 0)
    {
        ReadPluginProperties();
        changedByOthers = true;
    }

    if (! properties.isValid())
        properties = juce::ValueTree (treeType);

    if (change != nullptr)
        change (properties);

    const auto tree = properties.isValid() ? properties : juce::ValueTree (treeType);
    const bool written = olvane::platform::writeFileAtomically (file, [&tree] (juce::OutputStream& out)
    {
        tree.writeToStream (out);
        return true;
    });

    // Even a failed write records what is there now, so the check does not re-read the file
    // over the values this instance holds.
    record (stampOf (file));
    return written;
}

bool PluginProperties::CheckPluginPropertiesChanged()
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    if (stampOf (file) == recordedStamp && ! changedByOthers)
        return false;

    if (stampOf (file) != recordedStamp)
        ReadPluginProperties();

    changedByOthers = false;

    if (auto* m = module != nullptr ? module() : nullptr)
        m->HandleEvent (nullptr, changedEvent, 0.0, 0, 0, 0, nullptr);

    return true;
}

void PluginProperties::checkOnFirstUse()
{
    if (checkedOnce)
        return;

    checkedOnce = true;

    if (file == juce::File())
        ReadPluginProperties();
    else
        CheckPluginPropertiesChanged();
}

void PluginProperties::StartChecking (int intervalMs)
{
    startTimer (intervalMs);
}

void PluginProperties::StopChecking()
{
    stopTimer();
}

void PluginProperties::timerCallback()
{
    CheckPluginPropertiesChanged();
}

//==============================================================================
bool PluginProperties::HasPluginProperty (const juce::String& name)
{
    checkOnFirstUse();
    return name.isNotEmpty() && properties.isValid() && properties.hasProperty (name);
}

juce::var PluginProperties::GetPluginProperty (const juce::String& name)
{
    checkOnFirstUse();

    if (name.isEmpty() || ! properties.isValid())
        return {};

    return properties.getProperty (name);
}

int PluginProperties::GetPluginPropertyDataSize (const juce::String& name)
{
    const auto value = GetPluginProperty (name);
    const auto* block = value.getBinaryData();
    return block != nullptr ? (int) block->getSize() : 0;
}

bool PluginProperties::GetPluginPropertyData (const juce::String& name, void* destination)
{
    const auto value = GetPluginProperty (name);
    const auto* block = value.getBinaryData();

    if (block == nullptr)
        return false;

    if (destination != nullptr && block->getSize() > 0)
        block->copyTo (destination, 0, block->getSize());

    return true;
}

void PluginProperties::SetPluginProperty (const juce::String& name, const juce::var& value)
{
    checkOnFirstUse();

    if (name.isEmpty())
        return;

    update ([&] (juce::ValueTree& tree) { tree.setProperty (name, value, nullptr); });
}

void PluginProperties::SetPluginPropertyData (const juce::String& name, const void* data, int size)
{
    juce::MemoryBlock block ((size_t) juce::jmax (0, size), true);

    if (data != nullptr && size > 0)
        block.copyFrom (data, 0, (size_t) size);

    SetPluginProperty (name, juce::var (std::move (block)));
}

bool PluginProperties::RemovePluginProperty (const juce::String& name)
{
    if (! HasPluginProperty (name))
        return false;

    update ([&] (juce::ValueTree& tree) { tree.removeProperty (name, nullptr); });
    return true;
}

juce::var PluginProperties::RebuildModuleValue (const juce::var& value)
{
    if (value.isInt())     return juce::var ((int) value);
    if (value.isBool())    return juce::var ((bool) value);
    if (value.isDouble())  return juce::var ((double) value);
    if (value.isInt64())   return juce::var ((juce::int64) value);
    if (value.isString())  return juce::var (value.toString());

    return {};
}
