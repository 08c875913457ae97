#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace olvane
{
/** A juce::PropertiesFile that is private to its user and never left half written.

    The preferences file holds the account name and the enciphered access token, so it is created
    readable by its owner alone (0600) and folders made for it are 0700. Each save writes the whole
    file in JUCE's XML properties format to a temporary sibling, flushes it to disk and renames it
    over the old one, so a failed or interrupted save leaves the previous file intact.

    Reading is JUCE's: both the XML and the binary forms are accepted. Saving always writes XML,
    and happens as soon as a value changes unless millisecondsBeforeSaving is negative (then only
    on save() and when the object goes); a positive delay is not used.
    Call save() and saveIfNeeded() through this class: JUCE's own versions are not virtual and
    would write the file without these guarantees.
*/
class PrivatePropertiesFile : public juce::PropertiesFile
{
public:
    PrivatePropertiesFile (const juce::File& fileToUse, const Options& optionsToUse);
    ~PrivatePropertiesFile() override;

    /** Writes every value now. Returns false, leaving the file on disk as it was, on failure. */
    bool save();

    /** Writes the values when a change has not been written yet. */
    bool saveIfNeeded();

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

    /** Creates a folder and any missing parents, each made readable by its owner alone. */
    static bool createPrivateFolder (const juce::File& folder);

protected:
    void propertyChanged() override;

private:
    bool writeXml();

    const Options storageOptions;
    int batchDepth = 0;

    JUCE_DECLARE_NON_COPYABLE (PrivatePropertiesFile)
};

} // namespace olvane
