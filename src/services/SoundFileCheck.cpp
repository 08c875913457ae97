#include "services/SoundFileCheck.h"

#include "services/OutsideText.h"

#include <cstring>
#include <optional>

namespace olvane::services
{
namespace
{
using SoundResult = SoundFileCheck::Result;

/** The nesting JUCE's parser may meet in a WAV's XML metadata. */
constexpr int soundXmlDepth = 64;

juce::uint32 soundLe16 (const juce::uint8* p) noexcept   { return (juce::uint32) (p[0] | p[1] << 8); }
juce::uint32 soundBe16 (const juce::uint8* p) noexcept   { return (juce::uint32) (p[0] << 8 | p[1]); }
juce::uint32 soundLe32 (const juce::uint8* p) noexcept   { return soundLe16 (p) | soundLe16 (p + 2) << 16; }
juce::uint32 soundBe32 (const juce::uint8* p) noexcept   { return soundBe16 (p) << 16 | soundBe16 (p + 2); }

juce::int64 soundLe64 (const juce::uint8* p) noexcept
{
    return (juce::int64) ((juce::uint64) soundLe32 (p) | (juce::uint64) soundLe32 (p + 4) << 32);
}

bool isChunk (const juce::uint8* p, const char* name) noexcept    { return std::memcmp (p, name, 4) == 0; }

/** A chunk's name for a message, quoted, with anything but printable ASCII shown as "?". */
juce::String soundChunkName (const juce::uint8* p)
{
    char name[5] = {};

    for (int i = 0; i < 4; ++i)
        name[i] = p[i] >= 0x20 && p[i] < 0x7f ? (char) p[i] : '?';

    return juce::String (name).quoted();
}

/** Reads the stream's bytes at a position, all or nothing. */
class SoundBytes
{
public:
    explicit SoundBytes (juce::InputStream& s) : in (s), size (s.getTotalLength()) {}

    juce::int64 total() const noexcept      { return size; }

    bool read (juce::int64 position, void* dest, size_t n)
    {
        if (position < 0 || position > size || (juce::int64) n > size - position || ! in.setPosition (position))
            return false;

        return in.read (dest, (int) n) == (int) n;
    }

    /** A chunk's body, when it lies within the file and within the bound. */
    std::optional<juce::MemoryBlock> body (juce::int64 position, juce::int64 length)
    {
        // Checked before the allocation: a few bytes must not cost a buffer of the bound.
        if (length < 0 || length > SoundFileCheck::maxChunkBytes || position < 0 || position > size
            || length > size - position)
            return std::nullopt;

        juce::MemoryBlock b ((size_t) length);

        if (length > 0 && ! read (position, b.getData(), (size_t) length))
            return std::nullopt;

        return b;
    }

private:
    juce::InputStream& in;
    juce::int64 size;
};

bool usableSampleFormat (SoundResult& r, int channels, int bits, bool isFloat)
{
    r.channels = channels;
    r.bitsPerSample = bits;

    if (channels < 1 || channels > SoundFileCheck::maxChannels)
        r.problem = "the sound has " + juce::String (channels) + " channels";
    else if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || (isFloat && bits != 32))
        r.problem = "the sound's samples of " + juce::String (bits) + " bits are not read here";

    return r.isOk();
}

/** XML metadata JUCE's parser takes as it stands. */
bool parsableXmlChunk (const juce::MemoryBlock& b)
{
    const auto text = TextFromUTF8 (b.getData(), b.getSize());
    return text.has_value() && IsParsableXml (*text, soundXmlDepth);
}

//==============================================================================
/** The "LIST" chunk's "adtl" entries, which JUCE reads by their own lengths: each lies within the
    list, and holds the fields JUCE reads before its text. */
bool soundCueListHolds (const juce::MemoryBlock& list)
{
    auto* p = static_cast<const juce::uint8*> (list.getData());
    const auto n = list.getSize();

    if (n < 4 || ! isChunk (p, "adtl"))
        return n >= 4;

    for (size_t pos = 4; pos < n;)
    {
        if (n - pos < 8)
            return false;

        const auto length = (size_t) soundLe32 (p + pos + 4);
        const bool text = isChunk (p + pos, "labl") || isChunk (p + pos, "note");
        const bool region = isChunk (p + pos, "ltxt");

        if (length > n - pos - 8 || (text && length < 4) || (region && length < 20))
            return false;

        pos += 8 + length + (length & 1);
    }

    return true;
}

void checkWav (SoundBytes& file, SoundResult& r)
{
    r.format = SoundFileCheck::Format::wav;
    juce::uint8 h[40] = {};
    file.read (0, h, 12);
    const bool rf64 = isChunk (h, "RF64");

    // JUCE walks up to the end the RIFF header names (RF64: its size chunk), or the file's end.
    juce::int64 end = rf64 ? file.total() : 8 + (juce::int64) soundLe32 (h + 4);
    juce::int64 pos = 12;
    juce::int64 rf64DataLength = -1;

    if (rf64)
    {
        // JUCE takes the chunk after "WAVE" for the size chunk, whatever it is.
        if (! file.read (12, h, 8) || ! isChunk (h, "ds64") || soundLe32 (h + 4) < 28 || ! file.read (20, h + 8, 16))
        {
            r.problem = "the RF64 file does not begin with its size chunk";
            return;
        }

        const auto length = (juce::int64) soundLe32 (h + 4);
        const auto riffSize = (juce::uint64) soundLe64 (h + 8);
        rf64DataLength = soundLe64 (h + 16);

        // A length of samples beyond any file is damage, and would overflow the walk.
        if (20 + length > file.total() || rf64DataLength < 0 || rf64DataLength > SoundFileCheck::maxFileBytes)
        {
            r.problem = "the RF64 file's size chunk is invalid";
            return;
        }

        end = riffSize >= (juce::uint64) file.total() ? file.total() : 8 + (juce::int64) riffSize;
        pos = 20 + length + (length & 1);
    }

    const auto limit = juce::jmin (end, file.total());
    bool hasFormat = false, hasData = false;

    while (pos + 8 <= limit)
    {
        if (! file.read (pos, h, 8))
            break;

        const auto length = (juce::int64) soundLe32 (h + 4);
        const auto bodyAt = pos + 8;
        const auto name = soundChunkName (h);

        if (isChunk (h, "data"))
        {
            if (! hasFormat || hasData)
            {
                r.problem = "the WAV's samples come before its format or twice";
                return;
            }

            hasData = true;

            // The samples may run past the end of a cut file; nothing JUCE reads follows them then.
            const auto dataLength = rf64 && rf64DataLength > 0 ? rf64DataLength : length;
            pos = bodyAt + dataLength + (dataLength & 1);
            continue;
        }

        auto body = file.body (bodyAt, length);

        if (! body.has_value())
        {
            r.problem = "the WAV's " + name + " chunk runs past the end of the file or is too long";
            return;
        }

        auto* b = static_cast<const juce::uint8*> (body->getData());

        if (isChunk (h, "fmt "))
        {
            if (hasFormat || length < 16)
            {
                r.problem = "the WAV's format chunk is repeated or short";
                return;
            }

            hasFormat = true;
            const auto format = soundLe16 (b);
            bool isFloat = format == 3;

            if (format == 0xfffe)
            {
                static constexpr juce::uint8 guidTail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                static constexpr juce::uint8 ambisonicTail[] = { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
                const bool whole = length >= 40;
                const auto subFormat = whole ? soundLe32 (b + 24) : 0u;
                const bool standard = whole && std::memcmp (b + 28, guidTail, sizeof (guidTail)) == 0;
                const bool ambisonic = whole && std::memcmp (b + 28, ambisonicTail, sizeof (ambisonicTail)) == 0;

                if (! ((standard && (subFormat == 1 || subFormat == 3)) || (ambisonic && subFormat == 1)))
                {
                    r.problem = "the WAV's samples are in a coding that is not read here";
                    return;
                }

                isFloat = subFormat == 3 && standard;
            }
            else if (format != 1 && format != 3)
            {
                r.problem = "the WAV's samples are in a coding that is not read here";
                return;
            }

            if (! usableSampleFormat (r, (int) soundLe16 (b + 2), (int) soundLe16 (b + 14), isFloat))
                return;
        }
        else if (isChunk (h, "axml") || isChunk (h, "iXML"))
        {
            if (! parsableXmlChunk (*body))
            {
                r.problem = "the WAV's " + name + " chunk is not XML that can be read safely";
                return;
            }
        }
        else if (isChunk (h, "LIST") && ! soundCueListHolds (*body))
        {
            r.problem = "the WAV's list chunk does not hold what its entries say";
            return;
        }

        pos = bodyAt + length + (length & 1);
    }

    if (! hasFormat || ! hasData)
        r.problem = "the WAV has no format or no samples";
}

//==============================================================================
/** An AIFF's markers (an id, a position and a text of a counted length, padded to even) each
    within the chunk. */
bool aiffMarkersHold (const juce::MemoryBlock& chunk)
{
    auto* p = static_cast<const juce::uint8*> (chunk.getData());
    const auto n = chunk.getSize();

    if (n < 2)
        return false;

    size_t pos = 2;

    for (auto i = soundBe16 (p); i > 0; --i)
    {
        if (n - pos < 7)
            return false;

        const size_t text = p[pos + 6];
        pos += 7 + text + ((text & 1) == 0 ? 1 : 0);

        if (pos > n)
            return false;
    }

    return true;
}

/** An AIFF's comments (a time, a marker and a text of a counted length, padded to even). */
bool aiffCommentsHold (const juce::MemoryBlock& chunk)
{
    auto* p = static_cast<const juce::uint8*> (chunk.getData());
    const auto n = chunk.getSize();

    if (n < 2)
        return false;

    size_t pos = 2;

    for (auto i = soundBe16 (p); i > 0; --i)
    {
        if (n - pos < 8)
            return false;

        const size_t text = soundBe16 (p + pos + 6);
        pos += 8 + text + (text & 1);

        if (pos > n)
            return false;
    }

    return true;
}

/** An Apple loop's categories as JUCE walks them: a tag (three letters or digits, the first upper
    case, then text up to a zero) every 50 bytes, or 118 after a genre, with a few ways of stepping
    over empty entries. JUCE reads a tag's three letters wherever the walk lands before the end. */
bool aiffCategoriesHold (const juce::MemoryBlock& chunk)
{
    static const char* const genres[] = { "Rock/Blues", "Electronic/Dance", "Jazz", "Urban", "World/Ethnic",
                                          "Cinematic/New Age", "Orchestral", "Country/Folk", "Experimental", "Other Genre" };

    if (chunk.getSize() < 4)
        return false;

    auto* data = static_cast<const char*> (chunk.getData()) + 4;
    const auto n = chunk.getSize() - 4;

    // JUCE's test takes ASCII letters only: an upper-case one, then two lower-case.
    auto isTag = [data] (size_t at)
    {
        return data[at] >= 'A' && data[at] <= 'Z' && data[at + 1] >= 'a' && data[at + 1] <= 'z'
            && data[at + 2] >= 'a' && data[at + 2] <= 'z';
    };

    for (size_t at = 0; at < n;)
    {
        if (n - at < 3)
            return false;

        bool isGenre = false;

        if (isTag (at))
        {
            const auto tagLength = strnlen (data + at, n - at);

            if (! juce::CharPointer_UTF8::isValidString (data + at, (int) tagLength))
                return false;

            for (auto* genre : genres)
                isGenre = isGenre || (std::strlen (genre) == tagLength && std::memcmp (genre, data + at, tagLength) == 0);
        }

        at += isGenre ? 118 : 50;

        if (at < n && data[at] == 0)
        {
            if (at + 52 < n && isTag (at + 50))         at += 50;
            else if (at + 120 < n && isTag (at + 118))  at += 118;
            else if (at + 170 < n && isTag (at + 168))  at += 168;
        }
    }

    return true;
}

void checkAiff (SoundBytes& file, SoundResult& r)
{
    r.format = SoundFileCheck::Format::aiff;
    juce::uint8 h[8] = {};
    file.read (4, h, 4);

    // JUCE reads the form's size as a signed number and walks up to it.
    const auto formLength = (juce::int32) soundBe32 (h);

    if (formLength < 4)
    {
        r.problem = "the AIFF's form is empty";
        return;
    }

    const auto limit = juce::jmin (8 + (juce::int64) formLength, file.total());
    juce::int64 pos = 12;
    bool hasCommon = false, hasData = false;

    while (pos + 8 <= limit)
    {
        if (! file.read (pos, h, 8))
            break;

        const auto length = (juce::int64) soundBe32 (h + 4);
        const auto bodyAt = pos + 8;
        const auto next = bodyAt + length + ((bodyAt + length) & 1);
        const auto name = soundChunkName (h);

        if (isChunk (h, "SSND"))
        {
            juce::uint8 offset[4] = {};

            // The samples may run past the end of a cut file; their offset lies within the chunk.
            if (hasData || length < 8 || ! file.read (bodyAt, offset, 4) || (juce::int64) soundBe32 (offset) > length - 8)
            {
                r.problem = "the AIFF's sound data chunk is repeated or invalid";
                return;
            }

            hasData = true;
            pos = next;
            continue;
        }

        auto body = file.body (bodyAt, length);

        if (! body.has_value())
        {
            r.problem = "the AIFF's " + name + " chunk runs past the end of the file or is too long";
            return;
        }

        auto* b = static_cast<const juce::uint8*> (body->getData());

        if (isChunk (h, "COMM"))
        {
            if (hasCommon || length < 18 || (length > 18 && length < 22))
            {
                r.problem = "the AIFF's common chunk is repeated or short";
                return;
            }

            hasCommon = true;
            bool isFloat = false;

            // JUCE reads a coding after the rate whenever the chunk is longer than a plain AIFF's.
            if (length > 18)
            {
                const auto* coding = b + 18;
                isFloat = isChunk (coding, "fl32") || isChunk (coding, "FL32");

                if (! (isFloat || isChunk (coding, "NONE") || isChunk (coding, "twos") || isChunk (coding, "sowt")))
                {
                    r.problem = "the AIFF's samples are in a coding that is not read here";
                    return;
                }
            }

            if ((juce::int32) soundBe32 (b + 2) < 0)
            {
                r.problem = "the AIFF's length is negative";
                return;
            }

            if (! usableSampleFormat (r, (int) (juce::int16) soundBe16 (b), (int) (juce::int16) soundBe16 (b + 6), isFloat))
                return;
        }
        else if ((isChunk (h, "MARK") && ! aiffMarkersHold (*body))
                 || (isChunk (h, "COMT") && ! aiffCommentsHold (*body))
                 || (isChunk (h, "cate") && ! aiffCategoriesHold (*body)))
        {
            r.problem = "the AIFF's " + name + " chunk does not hold what it counts";
            return;
        }

        pos = next;
    }

    if (! hasCommon || ! hasData)
        r.problem = "the AIFF has no common chunk or no samples";
}
} // namespace

//==============================================================================
SoundFileCheck::Result SoundFileCheck::check (juce::InputStream& in)
{
    Result r;
    SoundBytes file (in);
    juce::uint8 head[12] = {};

    if (file.total() < 0)
    {
        r.problem = "the sound's length is not known";
        return r;
    }

    if (! file.read (0, head, sizeof (head)))
        return r;

    if ((isChunk (head, "RIFF") || isChunk (head, "RF64")) && isChunk (head + 8, "WAVE"))
        checkWav (file, r);
    else if (isChunk (head, "FORM") && (isChunk (head + 8, "AIFF") || isChunk (head + 8, "AIFC")))
        checkAiff (file, r);

    return r;
}

SoundFileCheck::Result SoundFileCheck::check (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, data != nullptr ? size : 0, false);
    return check (in);
}

SoundFileCheck::Opened SoundFileCheck::open (const juce::File& file)
{
    Opened opened;
    juce::String problem;
    opened.file = OpenedFile::open (file, maxFileBytes, problem);

    if (opened.file == nullptr)
    {
        opened.check.problem = "the sound file is " + problem;
        return opened;
    }

    opened.check = check (*opened.file->createStream());
    return opened;
}
} // namespace olvane::services
