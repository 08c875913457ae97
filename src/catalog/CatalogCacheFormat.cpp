#include "catalog/CatalogCacheFormat.h"

#include "catalog/LocalTime.h"
#include "catalog/ProductJson.h"

#include <cstdio>

namespace olvane::catalog
{
namespace
{
    namespace Props
    {
        const juce::Identifier productID ("productID"), name ("name"), productType ("productType"),
            description ("description"), shortDescription ("shortDescription"), manufacturer ("manufacturer"),
            priceInUSCents ("priceInUSCents"), localizedDisplayPrice ("localizedDisplayPrice"),
            publishedDate ("publishedDate"), price ("price"), marketingPrice ("marketingPrice"),
            basePrice ("basePrice"), bIsOnSale ("bIsOnSale"), saleName ("saleName"),
            bIsUpgradeForUser ("bIsUpgradeForUser"), saleEndDate ("saleEndDate"), ratings ("ratings"),
            num_reviews ("num_reviews"), bOwnedByUser ("bOwnedByUser"), bIsUnderDevelopment ("bIsUnderDevelopment"),
            bIsInBeta ("bIsInBeta"), bNeedsApproval ("bNeedsApproval"), revisionNumber ("revisionNumber"),
            compatibleBuild ("compatibleBuild"), apiLevel ("apiLevel"), revisionNumberOnServer ("revisionNumberOnServer"),
            localProduct ("localProduct"), not_sold_individually ("not_sold_individually"), category ("category"),
            serverCategory ("serverCategory"), url ("url"), help_url ("help_url"), filePath ("filePath"),
            relatedProducts ("relatedProducts"), keywords ("keywords"), imageID ("imageID"), sounds ("sounds"),
            placeholder_id ("placeholder_id"), manufacturerID ("manufacturerID"), isNewProduct ("isNewProduct"),
            release_build ("release_build"), bHideProduct ("bHideProduct"), downloadDate ("downloadDate"),
            downloadURL ("downloadURL"), download_size ("download_size"),
            download_partial_bytes ("download_partial_bytes"), acquiredDate ("acquiredDate"), metaTags ("metaTags"),
            catalogUpdateDate ("catalog_update_date"), catalogEmail ("catalog_email");
    }

    juce::String joined (const juce::StringArray& list)
    {
        return list.joinIntoString (",");
    }

    juce::Time date (const juce::var& value)
    {
        return juce::Time::fromISO8601 (value.toString());
    }

    /** Hands every cached property of a record to a sink, in the file's order. The purchase date
        means nothing for an item the user does not own and is left out for those. */
    template <typename Sink>
    void visitCachedProperties (const ProductRecord& r, Sink& sink)
    {
        sink.text (Props::productID, r.productID);
        sink.text (Props::name, r.name);
        sink.text (Props::productType, r.productType);
        sink.text (Props::description, r.description);
        sink.text (Props::shortDescription, r.shortDescription);
        sink.text (Props::manufacturer, r.manufacturer);
        sink.integer (Props::priceInUSCents, r.priceInUSCents);
        sink.text (Props::localizedDisplayPrice, r.localizedDisplayPrice);
        sink.text (Props::publishedDate, ToLocalISO8601 (r.publishedDate, true));
        sink.text (Props::price, r.price);
        sink.text (Props::marketingPrice, r.marketingPrice);
        sink.text (Props::basePrice, r.basePrice);
        sink.flag (Props::bIsOnSale, r.bIsOnSale);
        sink.text (Props::saleName, r.saleName);
        sink.flag (Props::bIsUpgradeForUser, r.bIsUpgradeForUser);
        sink.text (Props::saleEndDate, ToLocalISO8601 (r.saleEndDate, true));
        sink.real (Props::ratings, (double) r.ratings);
        sink.integer (Props::num_reviews, r.num_reviews);
        sink.flag (Props::bOwnedByUser, r.bOwnedByUser);
        sink.flag (Props::bIsUnderDevelopment, r.bIsUnderDevelopment);
        sink.flag (Props::bIsInBeta, r.bIsInBeta);
        sink.flag (Props::bNeedsApproval, r.bNeedsApproval);
        sink.integer (Props::revisionNumber, r.revisionNumber);
        sink.integer (Props::compatibleBuild, r.compatibleBuild);
        sink.integer (Props::apiLevel, r.apiLevel);
        sink.integer (Props::revisionNumberOnServer, r.revisionNumberOnServer);
        sink.flag (Props::localProduct, r.localProduct);
        sink.flag (Props::not_sold_individually, r.not_sold_individually);
        sink.text (Props::category, r.category);
        sink.text (Props::serverCategory, r.serverCategory);
        sink.text (Props::url, r.url);
        sink.text (Props::help_url, r.help_url);
        sink.text (Props::filePath, r.filePath);
        sink.text (Props::relatedProducts, joined (r.relatedProducts));
        sink.text (Props::keywords, joined (r.keywords));
        sink.text (Props::imageID, r.imageID);
        sink.text (Props::sounds, joined (r.sounds));
        sink.text (Props::placeholder_id, r.placeholder_id);
        sink.integer (Props::manufacturerID, r.manufacturerID);
        sink.flag (Props::isNewProduct, r.isNewProduct);
        sink.text (Props::release_build, r.release_build);
        sink.flag (Props::bHideProduct, r.bHideProduct);
        sink.text (Props::downloadDate, ToLocalISO8601 (r.downloadDate, false));
        sink.text (Props::downloadURL, r.downloadURL);
        sink.int64 (Props::download_size, r.download_size);
        sink.int64 (Props::download_partial_bytes, r.download_partial_bytes);

        if (r.bOwnedByUser)
            sink.text (Props::acquiredDate, ToLocalISO8601 (r.acquiredDate, true));
    }

    int numCachedProperties (const ProductRecord& r) noexcept
    {
        return r.bOwnedByUser ? 47 : 46;
    }

    struct TreeSink
    {
        juce::ValueTree& tree;

        void text (const juce::Identifier& id, const juce::String& value)  { tree.setProperty (id, value, nullptr); }
        void integer (const juce::Identifier& id, int value)               { tree.setProperty (id, value, nullptr); }
        void int64 (const juce::Identifier& id, juce::int64 value)         { tree.setProperty (id, value, nullptr); }
        void real (const juce::Identifier& id, double value)               { tree.setProperty (id, value, nullptr); }
        void flag (const juce::Identifier& id, bool value)                 { tree.setProperty (id, value, nullptr); }
    };

    /** Writes properties as ValueTree::writeToStream writes them (name, then the value as
        var::writeToStream writes it), without making a tree or a var. */
    struct StreamSink
    {
        juce::OutputStream& out;

        void name (const juce::Identifier& id)      { out.writeString (id.toString()); }

        void text (const juce::Identifier& id, const juce::String& value)
        {
            name (id);
            auto numBytes = value.getNumBytesAsUTF8() + 1;
            out.writeCompressedInt ((int) numBytes + 1);
            out.writeByte (5);
            out.write (value.toRawUTF8(), numBytes);
        }

        void integer (const juce::Identifier& id, int value)
        {
            name (id);
            out.writeCompressedInt (5);
            out.writeByte (1);
            out.writeInt (value);
        }

        void int64 (const juce::Identifier& id, juce::int64 value)
        {
            name (id);
            out.writeCompressedInt (9);
            out.writeByte (6);
            out.writeInt64 (value);
        }

        void real (const juce::Identifier& id, double value)
        {
            name (id);
            out.writeCompressedInt (9);
            out.writeByte (4);
            out.writeDouble (value);
        }

        void flag (const juce::Identifier& id, bool value)
        {
            name (id);
            out.writeCompressedInt (1);
            out.writeByte (value ? 2 : 3);
        }
    };

    /** Walks JUCE's binary value-tree form without building anything. */
    class TreeWalker
    {
    public:
        TreeWalker (const void* data, size_t size, int maxDepthToAllow)
            : p (static_cast<const juce::uint8*> (data)), end (p + size), maxDepth (maxDepthToAllow) {}

        bool tree (int depth)
        {
            if (depth > maxDepth || ! nonEmptyString())
                return false;

            int numProperties = 0;

            if (! compressedInt (numProperties) || numProperties < 0 || (size_t) numProperties > remaining() / 2)
                return false;

            for (int i = 0; i < numProperties; ++i)
                if (! nonEmptyString() || ! value (depth))
                    return false;

            int numChildren = 0;

            if (! compressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > remaining() / 4)
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        size_t remaining() const noexcept   { return (size_t) (end - p); }

        bool skip (size_t n)
        {
            if (n > remaining())
                return false;

            p += n;
            return true;
        }

        bool validText (size_t n) const
        {
            return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (p), (int) n);
        }

        /** A zero-terminated UTF-8 text, as JUCE's readString reads it; tree types and property
            names are never empty. */
        bool nonEmptyString()
        {
            auto* zero = static_cast<const juce::uint8*> (std::memchr (p, 0, remaining()));

            if (zero == nullptr || zero == p || ! validText ((size_t) (zero - p)))
                return false;

            p = zero + 1;
            return true;
        }

        bool compressedInt (int& result)
        {
            if (remaining() < 1)
                return false;

            auto sizeByte = *p++;

            if (sizeByte == 0)
            {
                result = 0;
                return true;
            }

            auto numBytes = (size_t) (sizeByte & 0x7f);

            if (numBytes > 4 || numBytes > remaining())
                return false;

            juce::uint32 n = 0;

            for (size_t i = 0; i < numBytes; ++i)
                n |= (juce::uint32) p[i] << (8 * i);

            p += numBytes;

            if (n > 0x7fffffffu)
                return false;

            result = (sizeByte & 0x80) != 0 ? -(int) n : (int) n;
            return true;
        }

        /** One value as var::readFromStream reads it: a size, a type byte, then the bytes that type
            reads (which for fixed-size types need not agree with the size). */
        bool value (int depth)
        {
            int numBytes = 0;

            if (! compressedInt (numBytes))
                return false;

            if (numBytes <= 0)
                return true;

            if ((size_t) numBytes > remaining())
                return false;

            auto type = *p++;
            auto payload = (size_t) numBytes - 1;

            switch (type)
            {
                case 1:  return skip (4);                               // int
                case 2:  case 3: return true;                           // bool
                case 4:  return skip (8);                               // double
                case 6:  return skip (8);                               // int64
                case 5:  return validText (payload) && skip (payload);  // text
                case 7:                                                 // array
                {
                    int count = 0;

                    if (depth > maxDepth || ! compressedInt (count) || count < 0 || (size_t) count > remaining())
                        return false;

                    for (int i = 0; i < count; ++i)
                        if (! value (depth + 1))
                            return false;

                    return true;
                }
                default: return skip (payload);                         // binary, undefined, unknown
            }
        }

        const juce::uint8* p;
        const juce::uint8* end;
        int maxDepth;
    };
} // namespace

juce::String ToLocalISO8601 (juce::Time time, bool withDividers)
{
    auto ms = time.toMilliseconds();
    auto millis = (int) (ms - (ms >= 0 ? ms / 1000 : -((999 - ms) / 1000)) * 1000);
    std::tm local;

    if (! LocalTimeAt (ms, local))
        return time.toISO8601 (withDividers);

    char text[64];
    auto length = std::snprintf (text, sizeof (text),
                                 withDividers ? "%04d-%02d-%02dT%02d:%02d:%02d.%03d" : "%04d%02d%02dT%02d%02d%02d.%03d",
                                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec, millis);

    // The offset that belongs to these very fields, so the text names the same instant.
    if (auto offsetMinutes = (int) (local.tm_gmtoff / 60); offsetMinutes != 0)
    {
        auto magnitude = std::abs (offsetMinutes);
        std::snprintf (text + length, sizeof (text) - (size_t) length, withDividers ? "%c%02d:%02d" : "%c%02d%02d",
                       offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    }
    else
    {
        std::snprintf (text + length, sizeof (text) - (size_t) length, "Z");
    }

    return juce::String (text);
}

juce::ValueTree RecordToTree (const ProductRecord& r, int index)
{
    juce::ValueTree t ("i" + juce::String (index));
    TreeSink sink { t };
    visitCachedProperties (r, sink);
    return t;
}

void WriteCatalogFile (juce::OutputStream& out, const juce::String& updateDate, const juce::String& email,
                       int numRecords, const std::function<const ProductRecord& (int)>& recordAt)
{
    StreamSink sink { out };

    out.writeString ("catalog");
    out.writeCompressedInt (2);
    sink.text (Props::catalogUpdateDate, updateDate);
    sink.text (Props::catalogEmail, email);
    out.writeCompressedInt (1);

    out.writeString ("data");
    out.writeCompressedInt (0);
    out.writeCompressedInt (numRecords);

    for (int i = 0; i < numRecords; ++i)
    {
        auto& record = recordAt (i);
        out.writeString ("i" + juce::String (i));
        out.writeCompressedInt (numCachedProperties (record));
        visitCachedProperties (record, sink);
        out.writeCompressedInt (0);
    }
}

ProductRecord RecordFromTree (const juce::ValueTree& t)
{
    ProductRecord r;

    r.productID = t[Props::productID].toString();
    r.name = t[Props::name].toString();
    r.productType = t[Props::productType].toString();
    r.description = t[Props::description].toString();
    r.shortDescription = t[Props::shortDescription].toString();
    r.manufacturer = t[Props::manufacturer].toString();
    r.priceInUSCents = (int) t[Props::priceInUSCents];
    r.localizedDisplayPrice = t[Props::localizedDisplayPrice].toString();
    r.publishedDate = date (t[Props::publishedDate]);
    r.price = t[Props::price].toString();
    r.marketingPrice = t[Props::marketingPrice].toString();
    r.basePrice = t[Props::basePrice].toString();
    r.bIsOnSale = (bool) t[Props::bIsOnSale];
    r.saleName = t[Props::saleName].toString();
    r.bIsUpgradeForUser = (bool) t[Props::bIsUpgradeForUser];
    r.saleEndDate = date (t[Props::saleEndDate]);
    r.ratings = (float) (double) t[Props::ratings];
    r.num_reviews = (int) t[Props::num_reviews];
    r.bOwnedByUser = (bool) t[Props::bOwnedByUser];
    r.bIsUnderDevelopment = (bool) t[Props::bIsUnderDevelopment];
    r.bIsInBeta = (bool) t[Props::bIsInBeta];
    r.bNeedsApproval = (bool) t[Props::bNeedsApproval];
    r.revisionNumber = (int) t[Props::revisionNumber];
    r.compatibleBuild = (int) t[Props::compatibleBuild];
    r.apiLevel = (int) t[Props::apiLevel];
    r.revisionNumberOnServer = (int) t[Props::revisionNumberOnServer];
    r.localProduct = (bool) t[Props::localProduct];
    r.not_sold_individually = (bool) t[Props::not_sold_individually];
    r.category = t[Props::category].toString();
    r.serverCategory = t[Props::serverCategory].toString();
    r.url = t[Props::url].toString();
    r.help_url = t[Props::help_url].toString();
    r.filePath = t[Props::filePath].toString();
    r.relatedProducts = SplitAtCommas (t[Props::relatedProducts].toString());
    r.keywords = SplitAtCommas (t[Props::keywords].toString());
    r.imageID = t[Props::imageID].toString();
    r.sounds = SplitAtCommas (t[Props::sounds].toString());
    r.placeholder_id = t[Props::placeholder_id].toString();
    r.manufacturerID = (int) t[Props::manufacturerID];
    r.isNewProduct = (bool) t[Props::isNewProduct];
    r.release_build = t[Props::release_build].toString();
    r.bHideProduct = (bool) t[Props::bHideProduct];
    r.downloadDate = date (t[Props::downloadDate]);
    r.downloadURL = t[Props::downloadURL].toString();
    r.download_size = (juce::int64) t[Props::download_size];
    r.download_partial_bytes = (juce::int64) t[Props::download_partial_bytes];
    r.metaTags = t[Props::metaTags].toString();

    if (t.hasProperty (Props::acquiredDate))
        r.acquiredDate = date (t[Props::acquiredDate]);

    return r;
}

bool IsWellFormedValueTreeData (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0)
        return false;

    return TreeWalker (data, size, maxDepth).tree (0);
}

} // namespace olvane::catalog
