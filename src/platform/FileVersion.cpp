/*
 * Reads and writes a version record at the very end of a file. Both directions share
 * recordSizeAtEnd, which works backwards from the mark to the length byte and then to the text;
 * writing uses the size it finds to cut off an old record before appending the new one.
 */
#include "platform/FileVersion.h"

#include <cstring>

namespace olvane::platform
{
namespace
{
    constexpr char mark[8] = { 'O', 'L', 'V', 'N', 'V', 'E', 'R', '\x01' };
    constexpr int markSize = (int) sizeof (mark);

    bool isPrintableAscii (const char* text, int length)
    {
        for (int i = 0; i < length; ++i)
            if ((unsigned char) text[i] < 0x20 || (unsigned char) text[i] > 0x7e)
                return false;
        return true;
    }

    /** The size of the record at the end of the file, or 0 when it holds none. */
    int recordSizeAtEnd (juce::FileInputStream& in, juce::String* version)
    {
        const auto size = in.getTotalLength();
        // The shortest record is one text byte, the length byte and the eight-byte mark, 10 bytes
        // in all.
        if (size < markSize + 2)
            return 0;

        char tail[markSize + 1];
        if (! in.setPosition (size - (markSize + 1)) || in.read (tail, markSize + 1) != markSize + 1)
            return 0;
        if (std::memcmp (tail + 1, mark, markSize) != 0)
            return 0;

        // Read as unsigned, so that a byte above 127 does not turn into a negative length. For
        // "1.2.3" it is 5, and the whole record takes 5 + 1 + 8 = 14 bytes.
        const int length = (unsigned char) tail[0];
        if (length < 1 || length > maxFileVersionLength || size < length + markSize + 1)
            return 0;

        char text[maxFileVersionLength];
        if (! in.setPosition (size - (markSize + 1 + length)) || in.read (text, length) != length
            || ! isPrintableAscii (text, length))
            return 0;

        if (version != nullptr)
            *version = juce::String (text, (size_t) length);
        return length + 1 + markSize;
    }
} // namespace

juce::String readFileVersion (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);
    juce::String version;
    if (! in.openedOk() || recordSizeAtEnd (in, &version) == 0)
        return {};
    return version;
}

bool writeFileVersion (const juce::File& file, const juce::String& version)
{
    const auto text = version.toStdString();
    if (text.empty() || (int) text.size() > maxFileVersionLength
        || ! isPrintableAscii (text.data(), (int) text.size()) || ! file.existsAsFile())
        return false;

    // The inner scope closes the reading stream before the same file is opened for writing.
    int oldRecord = 0;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;
        oldRecord = recordSizeAtEnd (in, nullptr);
    }

    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    // JUCE opens an existing file with the position at its end. With a 14-byte record in a
    // 1000-byte file this steps back to 986 and cuts there; with no record it stays at the end and
    // cuts nothing.
    if (! out.setPosition (out.getPosition() - oldRecord) || out.truncate().failed())
        return false;

    // One byte is enough, as the length was checked against maxFileVersionLength above. It follows
    // the text because the reader comes from the end.
    const auto length = (char) text.size();
    out.write (text.data(), text.size());
    out.write (&length, 1);
    out.write (mark, (size_t) markSize);
    out.flush();
    return out.getStatus().wasOk();
}

} // namespace olvane::platform
