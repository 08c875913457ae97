#include "services/PrivatePropertiesFile.h"

#include "platform/AtomicFile.h"

#include <sys/stat.h>

namespace olvane
{
PrivatePropertiesFile::PrivatePropertiesFile (const juce::File& fileToUse, const Options& optionsToUse)
    : juce::PropertiesFile (fileToUse, optionsToUse), storageOptions (optionsToUse)
{
}

PrivatePropertiesFile::~PrivatePropertiesFile()
{
    saveIfNeeded();

    // JUCE's destructor would otherwise retry a failed save with its own, non-private writer.
    setNeedsToBeSaved (false);
}

bool PrivatePropertiesFile::save()
{
    const juce::ScopedLock sl (getLock());

    const auto& target = getFile();

    if (storageOptions.doNotSave || target == juce::File() || target.isDirectory()
        || ! createPrivateFolder (target.getParentDirectory()))
        return false;

    if (! writeXml())
        return false;

    setNeedsToBeSaved (false);
    return true;
}

bool PrivatePropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || save();
}

void PrivatePropertiesFile::propertyChanged()
{
    sendChangeMessage();
    setNeedsToBeSaved (true);

    // JUCE's delayed save would go through its own writer; saving at once is never worse.
    if (batchDepth == 0 && storageOptions.millisecondsBeforeSaving >= 0)
        saveIfNeeded();
}

bool PrivatePropertiesFile::writeXml()
{
    // The same document juce::PropertiesFile writes, so either can read what the other wrote.
    juce::XmlElement doc ("PROPERTIES");
    auto& props = getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);

        if (auto child = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    doc.writeTo (text, {});

    return olvane::platform::writeFileAtomically (getFile(), [&text] (juce::OutputStream& out)
    {
        return out.write (text.getData(), text.getDataSize());
    }, true);
}

bool PrivatePropertiesFile::createPrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    if (folder == juce::File() || folder.getParentDirectory() == folder)
        return false;

    if (! createPrivateFolder (folder.getParentDirectory()))
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

PrivatePropertiesFile::ScopedBatch::ScopedBatch (PrivatePropertiesFile& fileToBatch)
    : file (fileToBatch)
{
    const juce::ScopedLock sl (file.getLock());
    ++file.batchDepth;
}

PrivatePropertiesFile::ScopedBatch::~ScopedBatch()
{
    const juce::ScopedLock sl (file.getLock());

    if (--file.batchDepth == 0 && file.storageOptions.millisecondsBeforeSaving >= 0)
        file.saveIfNeeded();
}

} // namespace olvane
