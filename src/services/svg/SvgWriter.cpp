// The document JUCE's SVG parser reads, written by the program from its model of an outside
// drawing; and the embedded pictures JUCE may decode, re-encoded.
#include "services/svg/SvgModel.h"

#include "services/PictureCheck.h"

#include <map>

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

    // JUCE measures a group anew over all its children each time it adds one, so a group of n
    // shapes costs it n * n: a long group is written as groups of a few dozen, which carry
    // nothing of their own and draw the same. The drawing's own definitions stay where they are.
    constexpr size_t svgWriterGroupSize = 64;
    const bool split = (item.tag == "svg" || item.tag == "g") && item.children.size() > svgWriterGroupSize;
    juce::XmlElement* part = nullptr;
    size_t inPart = 0;

    for (auto& child : item.children)
    {
        if (child.outOfRange)
            continue;

        if (! split || child.tag == "defs")
        {
            e->addChildElement (svgWrite (child).release());
            continue;
        }

        if (part == nullptr || inPart == svgWriterGroupSize)
        {
            part = e->createNewChildElement ("g");
            inPart = 0;
        }

        part->addChildElement (svgWrite (child).release());
        ++inPart;
    }

    return e;
}

/** Walks the drawing with the transform JUCE builds each shape in and the paints it inherits,
    giving each shape painted with a user-space gradient under a transform a copy placed there. */
class SvgGradientPlacer
{
public:
    explicit SvgGradientPlacer (Model& m) : model (m) {}

    size_t place()
    {
        auto& children = model.root.children;

        if (children.empty() || children.front().tag != "defs")
            return 0;

        for (auto& d : children.front().children)
            if (auto* units = d.find ("gradientUnits"); units != nullptr && *units == "userSpaceOnUse")
                if (auto* id = d.find ("id"))
                    gradients[*id] = &d;

        if (gradients.empty())
            return 0;

        walk (model.root, {}, nullptr, nullptr);

        // Only now: the gradients found point into the same list.
        for (auto& copy : copies)
            children.front().children.push_back (std::move (copy));

        return paints;
    }

private:
    void walk (Item& item, const Transform& parent, const juce::String* fill, const juce::String* stroke)
    {
        if (item.tag.isEmpty() || item.tag == "defs" || item.outOfRange)
            return;

        const auto transform = item.transform.followedBy (parent);

        for (auto& [name, value] : item.attributes)
        {
            if (name == "fill")        fill = value.startsWith ("url(") ? &item.fillId : nullptr;
            else if (name == "stroke") stroke = value.startsWith ("url(") ? &item.strokeId : nullptr;
        }

        if (item.isShape && ! transform.isIdentity())
        {
            // Both looked up before either is set: the shape's own ids are what they point to.
            const auto placedFill = placed (fill, transform), placedStroke = placed (stroke, transform);

            if (placedFill.isNotEmpty())
                paintWith (item, "fill", item.fillId, placedFill);

            if (placedStroke.isNotEmpty())
                paintWith (item, "stroke", item.strokeId, placedStroke);
        }

        if (item.tag == "svg" || item.tag == "g")
            for (auto& child : item.children)
                walk (child, transform, fill, stroke);
    }

    /** The id of the copy of the user-space gradient `id` names placed by `transform`; empty
        when it names none. */
    juce::String placed (const juce::String* id, const Transform& transform)
    {
        if (id == nullptr)
            return {};

        const auto gradient = gradients.find (*id);

        if (gradient == gradients.end())
            return {};

        const auto key = *id + " " + PlainTransform (transform);

        if (auto known = placedIds.find (key); known != placedIds.end())
            return known->second;

        const auto& original = *gradient->second;
        const auto* own = original.find ("gradientTransform");
        Item copy;
        copy.tag = original.tag;
        copy.stops = original.stops;
        const auto name = "p" + juce::String ((int) copies.size() + 1);
        copy.set ("id", name);

        for (auto& [n, v] : original.attributes)
            if (n != "id" && n != "gradientTransform")
                copy.set (n, v);

        copy.set ("gradientTransform", PlainTransform ((own != nullptr ? TransformOf (*own) : Transform()).followedBy (transform)));
        copy.set ("xlink:href", "#" + *id);
        copies.push_back (std::move (copy));
        placedIds[key] = name;
        return name;
    }

    void paintWith (Item& shape, const juce::String& property, juce::String& ownId, const juce::String& id)
    {
        ownId = id;
        ++paints;

        for (auto& [n, v] : shape.attributes)
            if (n == property)
                return void (v = "url(#" + id + ")");

        shape.set (property, "url(#" + id + ")");
    }

    Model& model;
    std::map<juce::String, const Item*> gradients;      // the user-space gradients read, by written id
    std::map<juce::String, juce::String> placedIds;     // a gradient's id and a transform: its copy's id
    std::vector<Item> copies;
    size_t paints = 0;
};
} // namespace

size_t PlaceUserSpaceGradients (Model& model)
{
    return SvgGradientPlacer (model).place();
}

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
