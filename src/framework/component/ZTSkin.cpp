/*
 * Reads a widget's skin from a value tree and keeps the resources it names in use while it is
 * loaded. Both load functions first release the previous skin; taking over a tree then reads its
 * id, name, default size and sections, and records in heldUses each use it obtains from the
 * registry. The skin id decides whether anything is held, so releasing and collecting do nothing
 * without one. Lookups walk the sections tree and rely on invalid trees answering with empty
 * values, so a missing section or item needs few checks.
 */
#include "framework/component/ZTSkin.h"

#include "ui/ResourceManager.h"

namespace
{
    // Value tree names are case-sensitive: a tree with "id" instead of "ID" counts as having no
    // id.
    const juce::Identifier idKey ("ID");
    const juce::Identifier nameKey ("Name");
    const juce::Identifier sectionsKey ("Sections");
    const juce::Identifier typeKey ("Type");
    const juce::Identifier dataKey ("Data");

    // The state of a skin that is not loaded. The constructor takes its sections from this tree,
    // which works because the tree member is declared before sections.
    juce::ValueTree makeEmptyTree()
    {
        juce::ValueTree t ("skin");
        t.setProperty (idKey, juce::Uuid::null().toString(), nullptr);
        t.appendChild (juce::ValueTree (sectionsKey), nullptr);
        return t;
    }

    /** Names become identifiers only when they are not empty (JUCE refuses empty ones). */
    juce::ValueTree childNamed (const juce::ValueTree& parent, const juce::String& childName)
    {
        if (! parent.isValid() || childName.isEmpty())
            return {};

        return parent.getChildWithName (childName);
    }

    /** A resource id written as text; the null id when it is absent or not an id. */
    juce::Uuid idFromText (const juce::var& text)
    {
        return text.isVoid() ? juce::Uuid::null() : juce::Uuid (text.toString());
    }
} // namespace

//==============================================================================
ZTSkin::ZTSkin()
    : tree (makeEmptyTree()),
      sections (tree.getChildWithName (sectionsKey))
{
}

ZTSkin::~ZTSkin()
{
    ReleaseResources();
}

//==============================================================================
bool ZTSkin::LoadFromValueTree (const juce::ValueTree& newTree)
{
    // Must come before skinId is overwritten, since the old id decides whether the old uses are
    // given back.
    ReleaseResources();

    tree = newTree;
    skinId = idFromText (tree.getProperty (idKey));
    name = tree.getProperty (nameKey).toString();
    // A tree that names no usable size leaves the previous width and height in place.
    readDefaultSize();
    sections = tree.getChildWithName (sectionsKey);

    if (HasId())
        takeUses();

    return HasId();
}

bool ZTSkin::LoadFromResourceId (const juce::Uuid& id)
{
    // Released before the lookup, so a failed load does not bring the former skin back.
    ReleaseResources();

    // Passing false looks the resource up without taking a use; takeUses passes true to take one.
    auto* resource = ResourceManager::FindResource (id, false);

    if (resource == nullptr || resource->GetType() != DrovResource::skinType)
        return false;

    return LoadSkinFromResource (resource, this) && HoldsTree();
}

void ZTSkin::readDefaultSize()
{
    // Property names are case-sensitive, so three spellings are tried and the first one with text
    // wins.
    auto text = tree.getProperty ("defaultSize").toString();

    if (text.isEmpty())
        text = tree.getProperty ("DefaultSize").toString();

    if (text.isEmpty())
        text = tree.getProperty ("defaultsize").toString();

    if (text.isNotEmpty())
    {
        // Quotes around the numbers are allowed: both 320, 200 and "320","200" give a width of 320
        // and a height of 200. With one or three parts the size stays as it was.
        juce::StringArray tokens;
        tokens.addTokens (text, ",", "\"");

        if (tokens.size() == 2)
        {
            defaultWidth = tokens[0].trim().unquoted().getIntValue();
            defaultHeight = tokens[1].trim().unquoted().getIntValue();
        }

        // A combined text takes precedence even when it could not be split into two, so the
        // separate properties are not consulted.
        return;
    }

    const auto w = tree.getProperty ("defaultWidth").toString();
    const auto h = tree.getProperty ("defaultHeight").toString();
    // Both values must consist of digits alone: "-5", "12.5" or an absent height leaves both
    // dimensions unchanged.
    const auto digitsOnly = [] (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789"); };

    if (digitsOnly (w) && digitsOnly (h))
    {
        defaultWidth = w.getIntValue();
        defaultHeight = h.getIntValue();
    }
}

void ZTSkin::takeUses()
{
    auto take = [this] (const juce::Uuid& id)
    {
        // Only uses really obtained are recorded. An id named by two items is recorded twice and
        // later released twice, which keeps the registry's count balanced.
        if (! id.isNull() && ResourceManager::FindResource (id, true) != nullptr)
            heldUses.push_back (id);
    };

    take (skinId);

    for (const auto& section : sections)
        for (const auto& item : section)
            take (idFromText (item.getProperty (idKey)));
}

void ZTSkin::ReleaseResources()
{
    // Uses are taken only for a skin with an id, so without one there is nothing to give back.
    // This also ends a second call.
    if (! HasId())
        return;

    // Items before the skin itself, the reverse of the order they were taken in.
    for (auto it = heldUses.rbegin(); it != heldUses.rend(); ++it)
        ResourceManager::ReleaseResource (*it);

    heldUses.clear();
    skinId = juce::Uuid::null();

    // A new tree rather than emptying the loaded one: the caller may still hold that one.
    tree = makeEmptyTree();
    // An invalid tree has no children, so section counts read 0 and searches find nothing until
    // the next load.
    sections = {};
}

void ZTSkin::CollectResources (juce::Array<DrovResource*>& list) const
{
    if (! HasId())
        return;

    auto add = [&list] (const juce::Uuid& id)
    {
        if (id.isNull())
            return;

        // Takes no use, so the listed pointers are not kept registered by this call. Ids the
        // registry does not know are skipped.
        if (auto* r = ResourceManager::FindResource (id, false))
            list.addIfNotAlreadyThere (r);
    };

    add (skinId);

    for (const auto& section : sections)
        for (const auto& item : section)
            add (idFromText (item.getProperty (idKey)));
}

//==============================================================================
juce::var ZTSkin::GetProperty (const juce::String& propertyName) const
{
    return propertyName.isEmpty() ? juce::var() : tree.getProperty (propertyName);
}

int ZTSkin::GetNumSections() const
{
    return sections.getNumChildren();
}

juce::String ZTSkin::GetSectionName (int section) const
{
    // An index out of range gives an invalid tree, whose type reads as an empty name.
    return sections.getChild (section).getType().toString();
}

int ZTSkin::FindSection (const juce::String& sectionName) const
{
    for (int i = 0; i < sections.getNumChildren(); ++i)
        if (sections.getChild (i).getType().toString() == sectionName)
            return i;

    return -1;
}

int ZTSkin::GetNumSectionItems (int section) const
{
    return sections.getChild (section).getNumChildren();
}

juce::ValueTree ZTSkin::FindSectionItem (const juce::String& sectionName, const juce::String& itemName) const
{
    // A missing section yields an invalid tree, which the outer call passes on as invalid. Where
    // names repeat, the first match is taken.
    return childNamed (childNamed (sections, sectionName), itemName);
}

juce::Uuid ZTSkin::GetSectionItemId (int section, int item) const
{
    return idFromText (sections.getChild (section).getChild (item).getProperty (idKey));
}

juce::Uuid ZTSkin::GetSectionId (const juce::String& sectionName, const juce::String& itemName) const
{
    return idFromText (FindSectionItem (sectionName, itemName).getProperty (idKey));
}

int ZTSkin::GetSectionType (const juce::String& sectionName, const juce::String& itemName) const
{
    const auto item = FindSectionItem (sectionName, itemName);
    // Separates a missing item, which is noType at once, from one whose type text has to be
    // parsed.
    return item.isValid() ? ParseItemType (item.getProperty (typeKey).toString()) : noType;
}

juce::var ZTSkin::GetSectionData (const juce::String& sectionName, const juce::String& itemName) const
{
    return FindSectionItem (sectionName, itemName).getProperty (dataKey);
}

juce::var ZTSkin::GetSectionProperty (const juce::String& sectionName, const juce::String& itemName,
                                      const juce::String& propertyName) const
{
    if (propertyName.isEmpty())
        return {};

    return FindSectionItem (sectionName, itemName).getProperty (propertyName);
}

int ZTSkin::ParseItemType (const juce::String& typeText)
{
    // The order matters: a name's position plus one is its kind, so "Audio" matches index 3 and
    // gives 4.
    static const char* const names[] = { "image", "color", "data", "audio" };
    const auto lower = typeText.toLowerCase();

    for (int i = 0; i < (int) std::size (names); ++i)
        if (lower == names[i])
            return i + 1;

    // Text that is no known name is read as a number: "3" gives 3, while "7", "-1" and "abc" all
    // end as noType.
    const auto number = typeText.getIntValue();
    return juce::isPositiveAndNotGreaterThan (number, (int) audioType) ? number : (int) noType;
}
