#pragma once

#include <optional>
#include <string>
#include <vector>

namespace olvane::storeserver
{
/** One part of a multipart/form-data body. */
struct FormPart
{
    std::string name, fileName, contentType, data;
};

/** The boundary parameter of a multipart Content-Type value, quoted or not; nothing when the value
    is not multipart/form-data or has no boundary. */
std::optional<std::string> multipartBoundary (const std::string& contentType);

/** Splits a multipart/form-data body. Lenient where real clients differ: anything before the first
    delimiter is skipped (the store client sends two empty lines there), and the body may end after
    a delimiter line instead of the closing "--boundary--". Nothing when a part is cut short or has
    no header block. */
std::optional<std::vector<FormPart>> parseMultipart (const std::string& body, const std::string& boundary);

} // namespace olvane::storeserver
