#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace olvane
{
/** The preferences' properties file: JUCE's properties format, kept private to its user and never
    lost.

    - Reading accepts JUCE's XML and binary forms and takes time in proportion to the file. A file
      above maxFileSize, or one that does not parse, is damaged: it is moved aside as
      "<name>.bad" (the newest three are kept) before anything is written, and the values start
      empty. A file this user may not read is left alone for good: it is never written over in
      this run, nor later while it stays unreadable. Both are logged.
    - Saving writes the whole file in JUCE's XML form to a temporary sibling created 0600, flushes
      it and renames it over the old file; folders made for it are 0700. A failed or interrupted
      save leaves the previous file as it was.
    - Saving happens as soon as a value changes unless millisecondsBeforeSaving is negative (then
      only on save() and when the object goes); a positive delay is not used.

    Threads: the values and the save state are guarded by the property set's lock (getLock()), so
    any thread may read and set them. A save writes the small local file while holding that lock
    (a change made through setValue saves from inside JUCE's locked setter), which keeps two saves
    from overtaking each other.
*/
class PrivatePropertiesFile : public juce::PropertySet
{
public:
    /** A preferences file holds a few hundred short values; anything near this is not ours. */
    static constexpr juce::int64 maxFileSize = 4 * 1024 * 1024;

    /** The deepest XML the file, or a value holding XML, may nest: a file that holds anything
        JUCE's XML parser cannot take safely (see olvane::services::IsParsableXml) is damaged. */
    static constexpr int maxXmlDepth = 32;

    /** A value holding XML as it is kept in the set: the element on one line, with no header.
        JUCE's own single-line form (which juce::PropertySet::setValue writes for an element)
        writes a null line ending for an element that follows text, and the file then reads back
        damaged; this form puts nothing between elements but spaces, which the parser drops. */
    static juce::String xmlValueText (const juce::XmlElement& xml);

    PrivatePropertiesFile (const juce::File& fileToUse, const juce::PropertiesFile::Options& optionsToUse);
    ~PrivatePropertiesFile() override;

    const juce::File& getFile() const noexcept  { return file; }

    /** Writes every value now. Returns false, leaving the file on disk as it was, on failure or
        when the file must not be written. */
    bool save();

    /** Writes the values when a change has not been written yet. */
    bool saveIfNeeded();

    bool needsToBeSaved() const;

    /** False when the file found at opening could not be read for lack of rights (or at all):
        then it is never written over. */
    bool mayBeWritten() const noexcept  { return ! keepOffFile; }

    /** While one lives, changes are only collected; the file is written once when the last one
        goes. A caller that sets many values at once thus costs one write, not one per value. */
    class ScopedBatch
    {
    public:
        explicit ScopedBatch (PrivatePropertiesFile& fileToBatch);
        ~ScopedBatch();

    private:
        PrivatePropertiesFile& file;
        JUCE_DECLARE_NON_COPYABLE (ScopedBatch)
    };

protected:
    void propertyChanged() override;

private:
    void load();
    bool parse (const juce::MemoryBlock& bytes, juce::String& problem);
    bool saveWhenNoBatch();

    const juce::File file;
    const juce::PropertiesFile::Options storageOptions;
    bool needsWriting = false;       // guarded by getLock()
    int batchDepth = 0;              // guarded by getLock()
    bool keepOffFile = false;        // set while loading, before any other thread sees the object
    bool refusalLogged = false;      // guarded by getLock()

    JUCE_DECLARE_NON_COPYABLE (PrivatePropertiesFile)
};

} // namespace olvane
