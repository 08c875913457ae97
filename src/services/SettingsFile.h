#pragma once

#include "services/DMSettings.h"

/*  The settings file: one "DMPrefs" element whose attributes are the fields of DMSettings.
    The products manager reads it once when it is created and writes it when it goes, and at once
    where a choice must outlive a program that is killed (ProductsManager::SaveSettingsNow: the
    licence accepted, the install options confirmed, the preferences closed).
*/

/** "Olvane/Settings/OlvanePrefs.xml" below the maker's data folder (GetAppDataBaseFolder). The
    folder "Olvane" is fixed: it does not follow the preferences' short product name. */
juce::File GetSettingsFile (const juce::File& makerDataFolder);

/** Settings files above this size are not read: they are treated as damaged. */
constexpr juce::int64 maxSettingsFileSize = 4 * 1024 * 1024;

/** Fills the record from the file. A missing, unreadable or malformed file changes nothing and
    returns false; a key the file lacks keeps the field's current value. The root element's name
    is not checked. A folder is read only while its switch (as just read) is on. Booleans read as
    juce::var reads text: a non-zero number, "true" or "yes" (any case) is true.

    A file that does not parse, or is larger than maxSettingsFileSize, is moved aside as
    "<name>.bad" (the newest three are kept), so that the defaults written at exit destroy
    nothing; a file this user may not read is left alone. Both are logged. */
bool LoadSettingsFile (DMSettings& settings, const juce::File& file);

/** Replaces the file with the record, creating its folders readable by the user alone. The file
    is written to a temporary sibling and renamed over the old one, so a failed or interrupted
    write leaves the previous file intact; returns false when the write failed. A file that exists
    but that this user may not read is never written over (logged, false). */
bool SaveSettingsFile (const DMSettings& settings, const juce::File& file);

/** The file's text for a record: an XML declaration, then "DMPrefs" with the attributes in their
    fixed order, each folder only while its switch is on; booleans as "1" or "0"; CR LF line ends
    and long attribute lists wrapped at 60 characters (JUCE's default XML text format). */
juce::String FormatSettingsFile (const DMSettings& settings);
