#pragma once

#include "services/PrivatePropertiesFile.h"

#include <memory>

/** The holder of the preferences' properties files, shaped like juce::ApplicationProperties but
    choosing the file itself: "<application name><suffix>" in the folder named by the options,
    below the user's own application-data folder. A folder forced from the command line does not
    move it, and the common-to-all-users option does not change it.

    Two objects hold the file's values: the user file, which every change is written to, and a
    read-only copy of the values as they were when opened, which answers for keys the user file
    lacks.
*/
class ApplicationProperties
{
public:
    ApplicationProperties();
    ~ApplicationProperties();

    /** Replaces the options. Call it before the files are opened. */
    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);
    const juce::PropertiesFile::Options& getStorageParameters() const noexcept { return options; }

    /** Opens both files; does nothing while the application name is empty. */
    void openFiles();

    /** Whether the user file is open. */
    bool areFilesOpen() const noexcept { return userProps != nullptr; }

    /** The user file, opened on first use; nullptr while the application name is empty. */
    olvane::PrivatePropertiesFile* getUserSettings();

    /** Writes a pending change of the user file. */
    bool saveIfNeeded();

    /** Closes the user file (writing a pending change), then the common one. */
    void closeFiles();

    /** The file the options name, below the given application-data folder. */
    static juce::File getSettingsFile (const juce::PropertiesFile::Options& options,
                                       const juce::File& applicationDataFolder);

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<olvane::PrivatePropertiesFile> userProps;
    std::unique_ptr<juce::PropertySet> commonProps;

    JUCE_DECLARE_NON_COPYABLE (ApplicationProperties)
};
