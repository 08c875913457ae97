// The document JUCE's SVG parser reads, written by the program from its model of an outside
// drawing; and the embedded pictures JUCE may decode, re-encoded.
#include "services/svg/SvgModel.h"

#include "services/PictureCheck.h"

namespace olvane::services::svg
{
namespace
{
std::unique_ptr<juce::XmlElement> svgWrite (const Item& item)
{
    if (item.tag.isEmpty())
        return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (item.letters));

    auto e = std::make_unique<juce::XmlElement> (item.tag);

    for (auto& [name, value] : item.attributes)
        e->setAttribute (name, value);

    for (auto& child : item.children)
        e->addChildElement (svgWrite (child).release());

    return e;
}
} // namespace

std::unique_ptr<juce::XmlElement> WriteDrawing (const Model& model)
{
    auto root = svgWrite (model.root);
    root->setAttribute ("xmlns", "http://www.w3.org/2000/svg");
    root->setAttribute ("xmlns:xlink", "http://www.w3.org/1999/xlink");
    return root;
}

std::optional<std::pair<double, juce::String>> EmbeddedPicture (const juce::XmlElement& image)
{
    const auto link = image.getStringAttribute ("xlink:href");
    const auto comma = link.indexOfChar (',');

    if (! link.startsWith ("data:") || comma < 0)
        return std::nullopt;

    const auto format = link.substring (5, comma).trim();
    const auto semicolon = format.indexOfChar (';');
    const auto type = format.substring (0, juce::jmax (0, semicolon)).trim().toLowerCase();

    if (semicolon < 0 || ! format.substring (semicolon + 1).trim().equalsIgnoreCase ("base64")
        || ! (type == "image/png" || type == "image/jpeg"))
        return std::nullopt;

    juce::MemoryOutputStream bytes;

    if (! juce::Base64::convertFromBase64 (bytes, link.substring (comma + 1).removeCharacters ("\t\n\r ")))
        return std::nullopt;

    const auto& bound = PictureBound::artwork;
    const auto picture = PictureCheck::check (bytes.getData(), bytes.getDataSize(), bound);

    if (! picture.isOk())
        return std::nullopt;

    // JUCE scales the decoded picture to the size the element names, as an int of each side.
    for (const auto* side : { "width", "height" })
    {
        if (! image.hasAttribute (side))
            continue;

        const auto value = FirstNumber (image.getStringAttribute (side));

        if (! (value >= 1.0 && value <= (double) juce::jmin (bound.maxWidth, bound.maxHeight)))
            return std::nullopt;
    }

    return std::pair { (double) picture.width * (double) picture.height,
                       "data:" + type + ";base64," + juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize()) };
}
} // namespace olvane::services::svg
