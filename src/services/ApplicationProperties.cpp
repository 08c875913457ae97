/*
 * Opens the settings file lazily and keeps a snapshot of its opening values beside it. The options
 * must be set first, because openFiles derives the path from them and creates each object only
 * once. Saving and closing then act on the user file alone.
 */
#include "services/ApplicationProperties.h"

#include "platform/SystemRoot.h"

ApplicationProperties::ApplicationProperties()
{
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
}

ApplicationProperties::~ApplicationProperties()
{
    closeFiles();
}

void ApplicationProperties::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
}

juce::File ApplicationProperties::getSettingsFile (const juce::PropertiesFile::Options& opts,
                                                   const juce::File& applicationDataFolder)
{
    auto folder = olvane::platform::joinWindowsPath (applicationDataFolder,
                                                     opts.folderName.isNotEmpty() ? opts.folderName
                                                                                  : opts.applicationName);

    // A suffix of "settings" or ".settings" gives the same name: "App" becomes "App.settings".
    return folder.getChildFile (opts.filenameSuffix.startsWithChar ('.')
                                    ? opts.applicationName + opts.filenameSuffix
                                    : opts.applicationName + "." + opts.filenameSuffix);
}

void ApplicationProperties::openFiles()
{
    if (options.applicationName.isEmpty())
        return;

    using olvane::platform::SpecialFolder;
    auto file = getSettingsFile (options, olvane::platform::getSpecialFolder (SpecialFolder::applicationData));

    if (userProps == nullptr)
    {
        auto userOptions = options;
        // Changed on a copy, so getStorageParameters still returns what the caller set.
        userOptions.commonToAllUsers = false;
        userProps = std::make_unique<olvane::PrivatePropertiesFile> (file, userOptions);
    }

    // Only ever read: it keeps the values the file held when it was opened. A copy, because
    // reading the file a second time would find it moved aside when it was damaged.
    if (commonProps == nullptr)
        commonProps = std::make_unique<juce::PropertySet> (static_cast<const juce::PropertySet&> (*userProps));

    // The link is a plain pointer, not ownership. A key removed later still answers with its
    // opening value.
    userProps->setFallbackPropertySet (commonProps.get());
}

olvane::PrivatePropertiesFile* ApplicationProperties::getUserSettings()
{
    if (userProps == nullptr)
        openFiles();

    return userProps.get();
}

bool ApplicationProperties::saveIfNeeded()
{
    // With no file open there is nothing to write, which counts as success.
    return userProps == nullptr || userProps->saveIfNeeded();
}

void ApplicationProperties::closeFiles()
{
    // The user file goes first because it points at commonProps; default member destruction would
    // free them the other way round.
    userProps.reset();
    commonProps.reset();
}
