/*
 * Appends one JSON line per event to a shared log file and reads the entries back for lookup.
 * Nothing is cached: each reading call parses the whole file again, so entries added by other
 * processes in the meantime show up. Filtering by program and event happens after parsing.
 */
#include "InstallerLog.h"

#include "platform/SystemRoot.h"

#include <fcntl.h>
#include <unistd.h>

namespace olvane::installer
{
juce::File InstallerLog::getFile()
{
    return platform::getSystemRoot().getChildFile ("Logs").getChildFile ("installers.log");
}

bool InstallerLog::append (const juce::String& program, const juce::String& event, const juce::NamedValueSet& details)
{
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the object by reference count, so the early returns below need
    // no delete.
    juce::var entry (object);

    object->setProperty ("program", program);
    object->setProperty ("event", event);
    object->setProperty ("pid", (int) ::getpid());

    // Details are set last and setProperty replaces an equal name, so a detail called "event" or
    // "pid" would take the place of the value set above.
    for (auto& detail : details)
        object->setProperty (detail.name, detail.value);

    auto line = (juce::JSON::toString (entry, true) + "\n").toStdString();

    auto file = getFile();
    if (! file.getParentDirectory().createDirectory())
        return false;

    auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    auto written = ::write (fd, line.data(), line.size());
    ::close (fd);
    return written == (ssize_t) line.size();
}

juce::Array<juce::var> InstallerLog::readAll()
{
    juce::Array<juce::var> entries;
    juce::StringArray lines;
    getFile().readLines (lines);

    for (auto& line : lines)
    {
        auto entry = juce::JSON::parse (line);
        if (entry.isObject())
            entries.add (entry);
    }

    return entries;
}

juce::Array<juce::var> InstallerLog::find (const juce::String& program, const juce::String& event)
{
    juce::Array<juce::var> found;

    for (auto& entry : readAll())
        if (entry["program"].toString() == program && entry["event"].toString() == event)
            found.add (entry);

    return found;
}

juce::var InstallerLog::toList (const juce::StringArray& texts)
{
    juce::Array<juce::var> list;
    for (auto& text : texts)
        list.add (text);
    return list;
}

} // namespace olvane::installer
