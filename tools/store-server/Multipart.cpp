/*
 * Reads multipart/form-data bodies in two steps: multipartBoundary takes the boundary out of the
 * Content-Type value, and parseMultipart cuts the body at that boundary into parts. Both use
 * headerParameter, once for the boundary and then for the name and file name of each part. Nothing
 * is shared between calls, and a body that does not fit the format gives no value instead of an
 * exception.
 */
#include "Multipart.h"

#include "HttpHelpers.h"

namespace olvane::storeserver
{
namespace
{
// Strips spaces and tabs only, so a carriage return at the end of a header line survives it.
std::string trim (const std::string& text)
{
    auto begin = text.find_first_not_of (" \t");

    if (begin == std::string::npos)
        return {};

    return text.substr (begin, text.find_last_not_of (" \t") - begin + 1);
}

/** The value of a parameter such as name="file" in a header value. */
std::string headerParameter (const std::string& value, const std::string& parameter)
{
    // In form-data; name="file" the first piece has no "=" and is skipped; the second gives file
    // without its quotes. The first match wins.
    for (auto& piece : split (value, ';'))
    {
        auto item = trim (piece);
        auto equals = item.find ('=');

        if (equals == std::string::npos || ! equalsIgnoringCase (trim (item.substr (0, equals)), parameter))
            continue;

        auto text = trim (item.substr (equals + 1));

        // The size test keeps a lone quote from being taken for both the opening and the closing
        // one.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr (1, text.size() - 2);

        return text;
    }

    return {};
}
} // namespace

std::optional<std::string> multipartBoundary (const std::string& contentType)
{
    auto type = trim (split (contentType, ';').front());

    if (! equalsIgnoringCase (type, "multipart/form-data"))
        return std::nullopt;

    auto boundary = headerParameter (contentType, "boundary");

    if (boundary.empty())
        return std::nullopt;

    return boundary;
}

std::optional<std::vector<FormPart>> parseMultipart (const std::string& body, const std::string& boundary)
{
    const auto delimiter = "--" + boundary;
    // The line break before a delimiter belongs to the delimiter, not to the data of the part it
    // ends.
    const auto nextDelimiter = "\r\n" + delimiter;

    auto position = body.find (delimiter);

    if (position == std::string::npos)
        return std::nullopt;

    std::vector<FormPart> parts;

    // At the top of each round, position is at the first dash of a delimiter.
    for (;;)
    {
        position += delimiter.size();

        if (body.compare (position, 2, "--") == 0)
            return parts;

        // A body that stops right after the delimiter still counts as complete; other text there
        // refuses the whole body.
        if (body.compare (position, 2, "\r\n") != 0)
            return position >= body.size() ? std::optional (parts) : std::nullopt;

        position += 2;

        if (position == body.size())
            return parts;

        auto headersEnd = body.find ("\r\n\r\n", position);
        auto partEnd = body.find (nextDelimiter, position);

        if (headersEnd == std::string::npos || partEnd == std::string::npos || headersEnd > partEnd)
            return std::nullopt;

        FormPart part;

        // Splitting at the line feed leaves a carriage return on the lines, which is removed from
        // the value below.
        for (auto& line : split (body.substr (position, headersEnd - position), '\n'))
        {
            auto colon = line.find (':');

            if (colon == std::string::npos)
                continue;

            auto name = trim (line.substr (0, colon));
            auto value = trim (line.substr (colon + 1));

            if (! value.empty() && value.back() == '\r')
                value.pop_back();

            if (equalsIgnoringCase (name, "Content-Disposition"))
            {
                part.name = headerParameter (value, "name");
                part.fileName = headerParameter (value, "filename");
            }
            else if (equalsIgnoringCase (name, "Content-Type"))
            {
                part.contentType = value;
            }
        }

        part.data = body.substr (headersEnd + 4, partEnd - headersEnd - 4);
        parts.push_back (std::move (part));
        // Steps over the line break, so the next round starts at the dashes.
        position = partEnd + 2;
    }
}

} // namespace olvane::storeserver
