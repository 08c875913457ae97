#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** File helpers of the preset database. Preset files, collection files and the favourites file
    are shared with other programs and users: their bytes are checked before JUCE parses them, and
    names read from them never reach outside the folder they are joined to. */
namespace olvane::presets
{
/** The file at an absolute path; no file for "" or a relative path. */
juce::File FileFromPath (const juce::String& path);

/** The folder's child with that one name; no file when the name is "", "." or "..", holds a
    separator, or the folder is no file. */
juce::File SafeChild (const juce::File& folder, const juce::String& name);

/** Whether a name can stand as one path component below a folder (see SafeChild). */
bool IsSafeComponentName (const juce::String& name);

/** The path with one separator at its end. */
juce::String WithSeparator (const juce::String& path);

/** The text after the last separator ("/" or "\"). */
juce::String LastPathComponent (const juce::String& path);

/** Reads a file to its end (a pipe included, whatever size it reports); false when it does not
    open. */
bool ReadWholeFile (const juce::File& file, juce::MemoryBlock& data);

/** The value tree in the file, or an invalid tree when the file does not open or its bytes are
    not one well-formed tree nesting at most maxDepth deep. */
juce::ValueTree ReadValueTreeFile (const juce::File& file, int maxDepth);

/** The value tree in the bytes, checked the same way. */
juce::ValueTree ReadValueTreeData (const void* data, size_t size, int maxDepth);

/** Whether JUCE's XML parser may read the text safely: olvane::services::IsParsableXml (no
    document type, no processing instruction inside the document, nesting at most maxDepth). */
bool IsShallowXml (const juce::String& text, int maxDepth);

} // namespace olvane::presets
