/*
 * Loads a user's settings into a JUCE property set when the object is built and writes them back
 * as XML when they change. Loading tells binary, compressed binary and XML apart by the leading
 * bytes, gathers the values in a map and adds them to the set after they have passed the checks. A
 * change sets needsWriting, then goes through saveWhenNoBatch and saveIfNeeded to save, which
 * clears the flag on success. A load that could neither read the file nor move a damaged one aside
 * sets keepOffFile, and save obeys it. The lock is re-entrant, so these methods can call one
 * another while holding it.
 */
#include "services/PrivatePropertiesFile.h"
#include "services/OutsideText.h"

#include "platform/AtomicFile.h"
#include "platform/UserFiles.h"

#include <limits>
#include <map>
#include <optional>

namespace olvane
{
namespace
{
    constexpr int magicNumber = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
    constexpr int magicNumberCompressed = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

    /** Reads JUCE's binary properties form: a count, then key and value strings. */
    /** The text up to the next zero byte (or the end); nothing when it is not UTF-8. */
    std::optional<juce::String> readBinaryText (juce::InputStream& in)
    {
        juce::MemoryOutputStream bytes;

        // The zero byte is consumed but not stored, so the next call starts at the following
        // string.
        for (char c; in.read (&c, 1) == 1 && c != 0;)
            bytes.writeByte (c);

        return olvane::services::TextFromUTF8 (bytes.getData(), bytes.getDataSize());
    }

    /** False when a key or a value is not UTF-8 text. */
    bool parseBinary (juce::InputStream& in, std::map<juce::String, juce::String>& values)
    {
        auto count = in.readInt();

        // The count comes from the file, so the end of the stream also stops the loop. A count of
        // 2 gives two passes (1, then 0), and a huge count ends when the bytes run out.
        while (--count >= 0 && ! in.isExhausted())
        {
            auto key = readBinaryText (in);
            auto value = readBinaryText (in);

            if (! key || ! value)
                return false;

            // An entry with an empty key is dropped, and a repeated key keeps its last value.
            if (key->isNotEmpty())
                values[*key] = *value;
        }

        return true;
    }

    /** Inflates at most limit bytes; a stream that gives more is no properties file of ours. */
    bool inflate (const juce::MemoryBlock& bytes, juce::MemoryBlock& out, juce::int64 limit)
    {
        // Skips the four magic bytes; the caller must have made sure that there are at least four.
        // The stream reads the block in place, without a copy.
        juce::MemoryInputStream raw (static_cast<const char*> (bytes.getData()) + 4, bytes.getSize() - 4, false);
        juce::GZIPDecompressorInputStream gzip (raw);
        juce::MemoryOutputStream inflated (out, false);
        char buffer[16384];

        for (;;)
        {
            auto n = gzip.read (buffer, sizeof (buffer));

            if (n <= 0)
                return true;

            // Tested before writing, so a small file that inflates enormously cannot fill memory:
            // the output stays within the limit.
            if (inflated.getPosition() + n > limit)
                return false;

            inflated.write (buffer, (size_t) n);
        }
    }
} // namespace

juce::String PrivatePropertiesFile::xmlValueText (const juce::XmlElement& xml)
{
    // An empty line ending instead of none: the writer then indents with spaces and never
    // breaks a line, and no null ending reaches it (it writes one for an element after text).
    auto format = juce::XmlElement::TextFormat().withoutHeader();
    format.newLineChars = "";
    format.lineWrapLength = std::numeric_limits<int>::max();
    return xml.toString (format);
}

PrivatePropertiesFile::PrivatePropertiesFile (const juce::File& fileToUse, const juce::PropertiesFile::Options& optionsToUse)
    : juce::PropertySet (optionsToUse.ignoreCaseOfKeyNames), file (fileToUse), storageOptions (optionsToUse)
{
    // Loading fills the set without going through propertyChanged, so opening a file does not mark
    // it as needing a save.
    load();
}

PrivatePropertiesFile::~PrivatePropertiesFile()
{
    // With a negative millisecondsBeforeSaving, this is where changes that nobody saved explicitly
    // reach the disk.
    saveIfNeeded();
}

void PrivatePropertiesFile::load()
{
    using olvane::platform::UserFileStatus;

    auto read = olvane::platform::readUserFile (file, maxFileSize);
    juce::String problem;

    switch (read.status)
    {
        case UserFileStatus::missing:
            return;

        case UserFileStatus::noPermission:
        case UserFileStatus::failed:
            keepOffFile = true;
            juce::Logger::writeToLog ("Cannot read the preferences file " + file.getFullPathName() + " ("
                                      + read.error + "); it is left as it is and not written");
            return;

        case UserFileStatus::tooLarge:
            problem = read.error;
            break;

        case UserFileStatus::loaded:
            // An empty file holds nothing to lose: what a first save was cut short before.
            if (read.bytes.isEmpty() || parse (read.bytes, problem))
                return;

            break;
    }

    // Moving the damaged file away frees its path, so a later save creates a new file instead of
    // replacing the user's old data.
    auto kept = olvane::platform::keepAside (file);

    if (kept == juce::File())
    {
        keepOffFile = true;
        juce::Logger::writeToLog ("The preferences file " + file.getFullPathName() + " is damaged (" + problem
                                  + ") and cannot be moved aside; it is left as it is and not written");
        return;
    }

    juce::Logger::writeToLog ("The preferences file " + file.getFullPathName() + " is damaged (" + problem
                              + "); it is kept as " + kept.getFullPathName() + " and the defaults are used");
}

bool PrivatePropertiesFile::parse (const juce::MemoryBlock& bytes, juce::String& problem)
{
    // Collected here first, so a file that fails halfway leaves the property set untouched.
    std::map<juce::String, juce::String> values;

    if (bytes.getSize() >= 4 && (int) juce::ByteOrder::littleEndianInt (bytes.getData()) == magicNumber)
    {
        juce::MemoryInputStream in (bytes, false);
        // Steps over the magic number, leaving the stream at the count parseBinary expects. The
        // compressed branch needs no such step, because inflate has already skipped it.
        in.readInt();
        if (! parseBinary (in, values))
        {
            problem = "it holds text that is not UTF-8";
            return false;
        }
    }
    else if (bytes.getSize() >= 4 && (int) juce::ByteOrder::littleEndianInt (bytes.getData()) == magicNumberCompressed)
    {
        juce::MemoryBlock inflated;

        // The limit is 4 x 4 MiB, or 16777216 bytes.
        if (! inflate (bytes, inflated, maxFileSize * 4))
        {
            problem = "it inflates to more than " + juce::String (maxFileSize * 4) + " bytes";
            return false;
        }

        juce::MemoryInputStream in (inflated, false);
        if (! parseBinary (in, values))
        {
            problem = "it holds text that is not UTF-8";
            return false;
        }
    }
    else
    {
        const auto text = olvane::services::TextFromUTF8 (bytes.getData(), bytes.getSize());

        if (! text)
        {
            problem = "it is not UTF-8 text";
            return false;
        }

        auto xml = olvane::services::ParseOutsideXml (*text, maxXmlDepth, problem);

        if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        {
            if (xml != nullptr)
                problem = "not a properties file";

            return false;
        }

        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        {
            auto name = e->getStringAttribute ("name");

            // A nested element wins over the val attribute: name "a" with val "1" gives "1", while
            // name "b" around an element X gives that element's XML as text. save() does the
            // reverse.
            if (name.isNotEmpty())
                values[name] = e->getFirstChildElement() != nullptr
                                   ? xmlValueText (*e->getFirstChildElement())
                                   : e->getStringAttribute ("val");
        }
    }

    // Values holding XML are parsed again when read (getXmlValue) and when saved.
    for (const auto& [name, value] : values)
        if (value.trimStart().startsWithChar ('<') && ! olvane::services::IsParsableXml (value, maxXmlDepth))
        {
            problem = "the value " + name.quoted() + " holds XML the parser cannot take safely";
            return false;
        }

    // One pass through a map: setting the values one by one searches the whole set each time.
    const juce::ScopedLock sl (getLock());
    getAllProperties().addMap (values);
    return true;
}

bool PrivatePropertiesFile::save()
{
    const juce::ScopedLock sl (getLock());

    if (storageOptions.doNotSave || file == juce::File() || file.isDirectory())
        return false;

    // The file is tested again at each save, because its rights may have changed since it was
    // loaded.
    if (keepOffFile || olvane::platform::existsButUnreadable (file))
    {
        // needsWriting stays set after a refusal, so further changes try again; the flag keeps the
        // log to one message.
        if (! refusalLogged)
            juce::Logger::writeToLog ("The preferences are not saved: " + file.getFullPathName()
                                      + " could not be read, and is never written over");

        refusalLogged = true;
        return false;
    }

    if (! olvane::platform::createPrivateFolder (file.getParentDirectory()))
        return false;

    // The same document juce::PropertiesFile writes, so either can read what the other wrote.
    juce::XmlElement doc ("PROPERTIES");
    auto& props = getAllProperties();

    // Built from the last value back: appending walks the whole list of children each time.
    for (int i = props.size(); --i >= 0;)
    {
        auto* e = new juce::XmlElement ("VALUE");
        // The document owns the element from here on. Prepending from the last index keeps the
        // order: C, then B, then A ends as A, B, C.
        doc.prependChildElement (e);
        e->setAttribute ("name", props.getAllKeys()[i]);

        if (auto child = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    doc.writeTo (text, {});

    auto written = olvane::platform::writeFileAtomically (file, [&text] (juce::OutputStream& out)
    {
        return out.write (text.getData(), text.getDataSize());
    }, true);

    // Cleared on success alone, so a failed write is tried again at the next change or on
    // destruction.
    if (written)
        needsWriting = false;

    return written;
}

bool PrivatePropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool PrivatePropertiesFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

void PrivatePropertiesFile::propertyChanged()
{
    const juce::ScopedLock sl (getLock());
    // Must be set before the call below, since saveIfNeeded does nothing while it is false.
    needsWriting = true;
    saveWhenNoBatch();
}

bool PrivatePropertiesFile::saveWhenNoBatch()
{
    // A delay of 0 or 3000 saves at once, while -1 leaves the change pending. The caller holds the
    // lock that guards batchDepth.
    return batchDepth == 0 && storageOptions.millisecondsBeforeSaving >= 0 && saveIfNeeded();
}

PrivatePropertiesFile::ScopedBatch::ScopedBatch (PrivatePropertiesFile& fileToBatch)
    : file (fileToBatch)
{
    const juce::ScopedLock sl (file.getLock());
    // The depth belongs to the file, so changes from other threads are held back too. Nested
    // batches count 1, 2, 1, 0, and the write waits for 0.
    ++file.batchDepth;
}

PrivatePropertiesFile::ScopedBatch::~ScopedBatch()
{
    const juce::ScopedLock sl (file.getLock());
    // Lowered before the call below, which would otherwise still see an open batch and skip the
    // write. The file object must outlive the batch.
    --file.batchDepth;
    file.saveWhenNoBatch();
}

} // namespace olvane
