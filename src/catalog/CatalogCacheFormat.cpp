#include "catalog/CatalogCacheFormat.h"

#include "catalog/LocalTime.h"
#include "catalog/ProductJson.h"
#include "services/CheckedValueTree.h"
#include "services/ValueTreeWalker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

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

    //==============================================================================
    /** Where a property's value starts (its type byte) and how many bytes it has, from the size
        field before it: JUCE's compressed int, a byte with the sign and the count (at most 4) of
        the little-endian bytes that follow. */
    std::pair<const juce::uint8*, juce::int64> valueBytesOf (const juce::uint8* start)
    {
        const auto sizeByte = *start;
        const auto numSizeBytes = (size_t) (sizeByte & 0x7f);
        juce::uint32 magnitude = 0;

        for (size_t i = 0; i < numSizeBytes; ++i)
            magnitude |= (juce::uint32) start[1 + i] << (8 * i);

        return { start + 1 + numSizeBytes, (sizeByte & 0x80) != 0 ? -(juce::int64) magnitude : (juce::int64) magnitude };
    }

    /** A value as var::readFromStream reads it, from bytes the walker has checked. Texts, by far
        the most common values, and numbers are made straight from the bytes. */
    juce::var valueOf (const juce::uint8* start, const juce::uint8* end)
    {
        const auto [value, numBytes] = valueBytesOf (start);

        if (numBytes <= 0)
            return {};

        switch (*value)
        {
            case 1:  return juce::var ((int) juce::ByteOrder::littleEndianInt (value + 1));
            case 2:  return juce::var (true);
            case 3:  return juce::var (false);
            case 6:  return juce::var ((juce::int64) juce::ByteOrder::littleEndianInt64 (value + 1));

            case 4:
            {
                auto bits = juce::ByteOrder::littleEndianInt64 (value + 1);
                double number;
                std::memcpy (&number, &bits, sizeof (number));
                return juce::var (number);
            }

            case 5:
                if (numBytes > 1)
                {
                    auto* chars = reinterpret_cast<const char*> (value + 1);
                    return juce::String::fromUTF8 (chars, (int) strnlen (chars, (size_t) numBytes - 1));
                }

                break;

            default:
                break;
        }

        juce::MemoryInputStream in (start, (size_t) (end - start), false);
        return juce::var::readFromStream (in);
    }

    /** The last date text a builder read, and its time: records mostly repeat the dates of the
        one before (dates never set, a catalog's common days). */
    struct DateMemo
    {
        std::string text;
        juce::Time time;
        bool known = false;
    };

    /** One property's value, from bytes the walker has checked, read as the record field that
        takes it needs: a text straight from a text value's bytes, anything else through
        juce::var, so that every value converts as var converts it. */
    class PropertyValue
    {
    public:
        PropertyValue (const juce::uint8* valueStart, const juce::uint8* valueEnd, DateMemo& memo)
            : start (valueStart), end (valueEnd), dates (memo) {}

        juce::var var() const
        {
            return valueOf (start, end);
        }

        juce::String text() const
        {
            if (auto raw = rawText())
                return juce::String::fromUTF8 (raw->data(), (int) raw->size());

            return var().toString();
        }

        juce::Time date() const
        {
            auto raw = rawText();

            if (! raw)
                return juce::Time::fromISO8601 (text());

            if (! dates.known || *raw != dates.text)
            {
                dates.time = juce::Time::fromISO8601 (juce::String::fromUTF8 (raw->data(), (int) raw->size()));
                dates.text.assign (raw->data(), raw->size());
                dates.known = true;
            }

            return dates.time;
        }

    private:
        /** The characters of a text value (as valueOf reads them); nothing for another type. */
        std::optional<std::string_view> rawText() const
        {
            const auto [value, numBytes] = valueBytesOf (start);

            if (numBytes <= 1 || *value != 5)
                return std::nullopt;

            auto* chars = reinterpret_cast<const char*> (value + 1);
            return std::string_view (chars, strnlen (chars, (size_t) numBytes - 1));
        }

        const juce::uint8* start;
        const juce::uint8* end;
        DateMemo& dates;
    };

    /** Sets one field of a record from a property's value, converted as juce::var converts it, so
        a file written by hand (or by an older program) reads as a value tree would give it. */
    using FieldSetter = void (*) (ProductRecord&, const PropertyValue&);

    const std::pair<const juce::Identifier*, FieldSetter> recordFields[] = {
        { &Props::productID,              [] (ProductRecord& r, const PropertyValue& v) { r.productID = v.text(); } },
        { &Props::name,                   [] (ProductRecord& r, const PropertyValue& v) { r.name = v.text(); } },
        { &Props::productType,            [] (ProductRecord& r, const PropertyValue& v) { r.productType = v.text(); } },
        { &Props::description,            [] (ProductRecord& r, const PropertyValue& v) { r.description = v.text(); } },
        { &Props::shortDescription,       [] (ProductRecord& r, const PropertyValue& v) { r.shortDescription = v.text(); } },
        { &Props::manufacturer,           [] (ProductRecord& r, const PropertyValue& v) { r.manufacturer = v.text(); } },
        { &Props::priceInUSCents,         [] (ProductRecord& r, const PropertyValue& v) { r.priceInUSCents = (int) v.var(); } },
        { &Props::localizedDisplayPrice,  [] (ProductRecord& r, const PropertyValue& v) { r.localizedDisplayPrice = v.text(); } },
        { &Props::publishedDate,          [] (ProductRecord& r, const PropertyValue& v) { r.publishedDate = v.date(); } },
        { &Props::price,                  [] (ProductRecord& r, const PropertyValue& v) { r.price = v.text(); } },
        { &Props::marketingPrice,         [] (ProductRecord& r, const PropertyValue& v) { r.marketingPrice = v.text(); } },
        { &Props::basePrice,              [] (ProductRecord& r, const PropertyValue& v) { r.basePrice = v.text(); } },
        { &Props::bIsOnSale,              [] (ProductRecord& r, const PropertyValue& v) { r.bIsOnSale = (bool) v.var(); } },
        { &Props::saleName,               [] (ProductRecord& r, const PropertyValue& v) { r.saleName = v.text(); } },
        { &Props::bIsUpgradeForUser,      [] (ProductRecord& r, const PropertyValue& v) { r.bIsUpgradeForUser = (bool) v.var(); } },
        { &Props::saleEndDate,            [] (ProductRecord& r, const PropertyValue& v) { r.saleEndDate = v.date(); } },
        { &Props::ratings,                [] (ProductRecord& r, const PropertyValue& v) { r.ratings = (float) (double) v.var(); } },
        { &Props::num_reviews,            [] (ProductRecord& r, const PropertyValue& v) { r.num_reviews = (int) v.var(); } },
        { &Props::bOwnedByUser,           [] (ProductRecord& r, const PropertyValue& v) { r.bOwnedByUser = (bool) v.var(); } },
        { &Props::bIsUnderDevelopment,    [] (ProductRecord& r, const PropertyValue& v) { r.bIsUnderDevelopment = (bool) v.var(); } },
        { &Props::bIsInBeta,              [] (ProductRecord& r, const PropertyValue& v) { r.bIsInBeta = (bool) v.var(); } },
        { &Props::bNeedsApproval,         [] (ProductRecord& r, const PropertyValue& v) { r.bNeedsApproval = (bool) v.var(); } },
        { &Props::revisionNumber,         [] (ProductRecord& r, const PropertyValue& v) { r.revisionNumber = (int) v.var(); } },
        { &Props::compatibleBuild,        [] (ProductRecord& r, const PropertyValue& v) { r.compatibleBuild = (int) v.var(); } },
        { &Props::apiLevel,               [] (ProductRecord& r, const PropertyValue& v) { r.apiLevel = (int) v.var(); } },
        { &Props::revisionNumberOnServer, [] (ProductRecord& r, const PropertyValue& v) { r.revisionNumberOnServer = (int) v.var(); } },
        { &Props::localProduct,           [] (ProductRecord& r, const PropertyValue& v) { r.localProduct = (bool) v.var(); } },
        { &Props::not_sold_individually,  [] (ProductRecord& r, const PropertyValue& v) { r.not_sold_individually = (bool) v.var(); } },
        { &Props::category,               [] (ProductRecord& r, const PropertyValue& v) { r.category = v.text(); } },
        { &Props::serverCategory,         [] (ProductRecord& r, const PropertyValue& v) { r.serverCategory = v.text(); } },
        { &Props::url,                    [] (ProductRecord& r, const PropertyValue& v) { r.url = v.text(); } },
        { &Props::help_url,               [] (ProductRecord& r, const PropertyValue& v) { r.help_url = v.text(); } },
        { &Props::filePath,               [] (ProductRecord& r, const PropertyValue& v) { r.filePath = v.text(); } },
        { &Props::relatedProducts,        [] (ProductRecord& r, const PropertyValue& v) { r.relatedProducts = SplitAtCommas (v.text()); } },
        { &Props::keywords,               [] (ProductRecord& r, const PropertyValue& v) { r.keywords = SplitAtCommas (v.text()); } },
        { &Props::imageID,                [] (ProductRecord& r, const PropertyValue& v) { r.imageID = v.text(); } },
        { &Props::sounds,                 [] (ProductRecord& r, const PropertyValue& v) { r.sounds = SplitAtCommas (v.text()); } },
        { &Props::placeholder_id,         [] (ProductRecord& r, const PropertyValue& v) { r.placeholder_id = v.text(); } },
        { &Props::manufacturerID,         [] (ProductRecord& r, const PropertyValue& v) { r.manufacturerID = (int) v.var(); } },
        { &Props::isNewProduct,           [] (ProductRecord& r, const PropertyValue& v) { r.isNewProduct = (bool) v.var(); } },
        { &Props::release_build,          [] (ProductRecord& r, const PropertyValue& v) { r.release_build = v.text(); } },
        { &Props::bHideProduct,           [] (ProductRecord& r, const PropertyValue& v) { r.bHideProduct = (bool) v.var(); } },
        { &Props::downloadDate,           [] (ProductRecord& r, const PropertyValue& v) { r.downloadDate = v.date(); } },
        { &Props::downloadURL,            [] (ProductRecord& r, const PropertyValue& v) { r.downloadURL = v.text(); } },
        { &Props::download_size,          [] (ProductRecord& r, const PropertyValue& v) { r.download_size = (juce::int64) v.var(); } },
        { &Props::download_partial_bytes, [] (ProductRecord& r, const PropertyValue& v) { r.download_partial_bytes = (juce::int64) v.var(); } },
        { &Props::acquiredDate,           [] (ProductRecord& r, const PropertyValue& v) { r.acquiredDate = v.date(); } },
        { &Props::metaTags,               [] (ProductRecord& r, const PropertyValue& v) { r.metaTags = v.text(); } },
    };

    constexpr int numRecordFields = (int) std::size (recordFields);

    /** The record fields by name, and their names in the order the program writes them. */
    struct RecordFieldTable
    {
        std::unordered_map<std::string_view, int> byName;
        std::vector<std::string_view> inOrder;
    };

    /** Built once, before any parse thread starts, so that no thread waits on its construction. */
    const RecordFieldTable& recordFieldTable()
    {
        static const auto table = []
        {
            RecordFieldTable t;

            for (int i = 0; i < numRecordFields; ++i)
            {
                std::string_view name (recordFields[i].first->toString().toRawUTF8());
                t.byName.emplace (name, i);
                t.inOrder.push_back (name);
            }

            return t;
        }();

        return table;
    }

    /** Fills one record from the properties of its tree. */
    struct RecordBuilder
    {
        explicit RecordBuilder (const RecordFieldTable& fieldTable) : fields (fieldTable) {}

        /** target is a default record. */
        void begin (ProductRecord& target)
        {
            record = &target;
            record->ratings = 0.0f;     // a missing property is 0, as a value tree gives it
            nextField = 0;
        }

        void property (std::string_view name, const juce::uint8* start, const juce::uint8* end)
        {
            // The program writes the fields in a fixed order, so the next one is tried first.
            auto index = nextField < numRecordFields && name == fields.inOrder[(size_t) nextField] ? nextField : -1;

            if (index < 0)
            {
                auto found = fields.byName.find (name);
                index = found != fields.byName.end() ? found->second : -1;
            }

            if (index >= 0)
            {
                recordFields[index].second (*record, PropertyValue (start, end, dates));
                nextField = index + 1;
            }
        }

        const RecordFieldTable& fields;
        ProductRecord* record = nullptr;
        int nextField = 0;
        DateMemo dates;
    };

    /** Where a walk of a whole "Catalog.db" is: the root's two properties, and whether it is
        inside the root's first "data" child, whose children are the records. */
    struct CatalogRootVisitor
    {
        /** True when a tree starting at depth is a record. */
        bool beginTree (int depth, std::string_view type)
        {
            if (depth == 1 && ! dataSeen && type == "data")
                dataSeen = inData = true;

            return depth == 2 && inData;
        }

        void property (int depth, std::string_view name, const juce::uint8* start, const juce::uint8* end)
        {
            if (depth != 0)
                return;

            if (name == "catalog_update_date")
                updateDate = valueOf (start, end).toString();
            else if (name == "catalog_email")
                email = valueOf (start, end).toString();
        }

        void endTree (int depth)
        {
            if (depth == 1)
                inData = false;
        }

        juce::String updateDate, email;
        bool dataSeen = false, inData = false;
    };

    /** Turns the walk of a "Catalog.db" into records as it goes, one at a time. */
    struct CatalogFileVisitor
    {
        explicit CatalogFileVisitor (const std::function<void (ProductRecord&)>& recordRead)
            : onRecord (recordRead), builder (recordFieldTable()) {}

        void beginTree (int depth, std::string_view type)
        {
            if (root.beginTree (depth, type))
            {
                inRecord = true;
                record = {};
                builder.begin (record);
            }
        }

        void property (int depth, std::string_view name, const juce::uint8* start, const juce::uint8* end)
        {
            if (depth == 2 && inRecord)
                builder.property (name, start, end);
            else
                root.property (depth, name, start, end);
        }

        void endTree (int depth)
        {
            if (depth == 2 && inRecord)
            {
                inRecord = false;
                onRecord (record);
            }

            root.endTree (depth);
        }

        const std::function<void (ProductRecord&)>& onRecord;
        CatalogRootVisitor root;
        RecordBuilder builder;
        ProductRecord record;
        bool inRecord = false;
    };

    /** The walk of one record's tree, from its start, into a record. */
    struct RecordTreeVisitor
    {
        void beginTree (int depth, std::string_view)
        {
            if (depth == 2)
                builder.begin (target);
        }

        void property (int depth, std::string_view name, const juce::uint8* start, const juce::uint8* end)
        {
            if (depth == 2)
                builder.property (name, start, end);
        }

        void endTree (int) {}

        RecordBuilder& builder;
        ProductRecord& target;
    };

    /** Keeps each record read, in order, in storage of its own. */
    std::function<void (ProductRecord&)> keepIn (std::vector<std::unique_ptr<ProductRecord>>& records)
    {
        return [&records] (ProductRecord& record) { records.push_back (std::make_unique<ProductRecord> (std::move (record))); };
    }

    /** The first place from `from` on that looks like the start of a record as the program writes
        it: the zero that ends what came before, then a type "i" and digits, its zero, and a
        property count whose size byte is small. Only a guess: texts may hold the same bytes. */
    const juce::uint8* likelyRecordStart (const juce::uint8* from, const juce::uint8* end)
    {
        for (auto* p = from; p < end; ++p)
        {
            p = static_cast<const juce::uint8*> (std::memchr (p, 'i', (size_t) (end - p)));

            if (p == nullptr)
                return nullptr;

            if (p[-1] != 0)
                continue;

            auto* digit = p + 1;

            while (digit < end && *digit >= '0' && *digit <= '9')
                ++digit;

            if (digit > p + 1 && end - digit >= 2 && *digit == 0 && digit[1] <= 4)
                return p;
        }

        return nullptr;
    }

    /** A read of a whole "Catalog.db" on several threads. The bytes are cut into stretches, and in
        each but the first a likely record start is guessed (likelyRecordStart). A helper thread
        walks and builds records from each guess, one after the other, until it reaches the guess
        of a later stretch, the bytes end, or a record does not check. The calling thread walks
        the whole file as a plain read does, building the records of the first stretch itself;
        each time it reaches a guessed start, which proves the guess right, it takes the records
        the guess's helper built instead of walking them again. It walks and builds on where a
        helper has nothing for it: after a wrong guess, or where a helper's walk stopped. Each
        helper walks a record exactly as the calling thread would from the same byte, so the
        records and the verdict are those of a plain read, whatever the guesses were.

        Threads: a helper alone writes its Run until it sets done; the calling thread reads a Run
        only after done is set, and moves its records out then. Helpers touch nothing else but the
        bytes, the guesses (fixed before any starts) and `stopping`, which asks them to end once
        the calling thread needs no more of them. All helpers are joined before run() returns. */
    class ParallelCatalogRead
    {
    public:
        ParallelCatalogRead (const void* data, size_t size, int maxThreadsToUse, int maxDepthToAllow)
            : bytes (static_cast<const juce::uint8*> (data)), end (bytes + size), maxDepth (maxDepthToAllow)
        {
            recordFieldTable();     // built here, so that no helper waits for another to build it

            auto numStretches = std::clamp (size / minBytesPerParseThread, (size_t) 1, (size_t) std::max (1, maxThreadsToUse));

            for (size_t i = 1; i < numStretches; ++i)
                if (auto* guess = likelyRecordStart (bytes + size / numStretches * i, end))
                    if (guesses.empty() || guess > guesses.back())
                        guesses.push_back (guess);

            runs.resize (guesses.size());
        }

        ~ParallelCatalogRead()
        {
            stopping.store (true, std::memory_order_relaxed);
        }

        bool run (juce::String& updateDate, juce::String& email, std::vector<std::unique_ptr<ProductRecord>>& records)
        {
            startHelpers();

            const auto keep = keepIn (records);
            MainVisitor visitor (*this, keep, records);
            auto wellFormed = services::TreeWalker<MainVisitor> (bytes, (size_t) (end - bytes), maxDepth, visitor).tree (0)
                              && visitor.root.dataSeen;

            stopping.store (true, std::memory_order_relaxed);
            helpers.clear();    // joins them

            if (! wellFormed)
            {
                records.clear();
                return false;
            }

            updateDate = visitor.root.updateDate;
            email = visitor.root.email;
            return true;
        }

    private:
        /** What one helper walked from its guess: the records in order, and where each ends. */
        struct Run
        {
            std::vector<std::unique_ptr<ProductRecord>> records;
            std::vector<const juce::uint8*> ends;
            std::atomic<bool> done { false };
        };

        /** The calling thread's walk: a plain read's, which builds the records it walks itself,
            taking the helpers' records instead wherever it reaches a guessed start. */
        struct MainVisitor : CatalogFileVisitor
        {
            MainVisitor (ParallelCatalogRead& owner, const std::function<void (ProductRecord&)>& keep,
                         std::vector<std::unique_ptr<ProductRecord>>& kept)
                : CatalogFileVisitor (keep), read (owner), records (kept) {}

            int takeWalkedTrees (int depth, const juce::uint8* at, int maxTrees, const juce::uint8*& next)
            {
                if (depth != 2 || ! root.inData)
                    return 0;

                auto& guesses = read.guesses;

                while (nextGuess < guesses.size() && guesses[nextGuess] < at)
                    ++nextGuess;

                if (nextGuess == guesses.size() || guesses[nextGuess] != at)
                    return 0;

                auto& run = *read.runs[nextGuess++];
                run.done.wait (false, std::memory_order_acquire);

                auto taken = std::min (run.records.size(), (size_t) maxTrees);

                if (taken == 0)
                    return 0;

                records.insert (records.end(), std::make_move_iterator (run.records.begin()),
                                std::make_move_iterator (run.records.begin() + (std::ptrdiff_t) taken));
                next = run.ends[taken - 1];
                return (int) taken;
            }

            ParallelCatalogRead& read;
            std::vector<std::unique_ptr<ProductRecord>>& records;
            size_t nextGuess = 0;
        };

        void startHelpers()
        {
            helpers.reserve (runs.size());

            for (size_t i = 0; i < runs.size(); ++i)
            {
                runs[i] = std::make_unique<Run>();

                try
                {
                    helpers.emplace_back ([this, i] { walkFromGuess (i); });
                }
                catch (const std::system_error&)
                {
                    // No thread to be had: the calling thread walks this stretch itself.
                    runs[i]->done.store (true, std::memory_order_release);
                }
            }
        }

        /** Walks and builds records from guess i until a later guess, the end of the bytes, or a
            record that does not check. */
        void walkFromGuess (size_t i)
        {
            auto& run = *runs[i];
            RecordBuilder builder (recordFieldTable());
            auto* at = guesses[i];
            auto later = i + 1;

            while (at < end && ! stopping.load (std::memory_order_relaxed))
            {
                while (later < guesses.size() && guesses[later] < at)
                    ++later;

                if (later < guesses.size() && guesses[later] == at)
                    break;

                auto record = std::make_unique<ProductRecord>();
                RecordTreeVisitor visitor { builder, *record };
                services::TreeWalker<RecordTreeVisitor> walker (at, (size_t) (end - at), maxDepth, visitor);

                if (! walker.tree (2))
                    break;

                at = walker.position();
                run.records.push_back (std::move (record));
                run.ends.push_back (at);
            }

            run.done.store (true, std::memory_order_release);
            run.done.notify_one();
        }

        const juce::uint8* const bytes;
        const juce::uint8* const end;
        const int maxDepth;

        std::vector<const juce::uint8*> guesses;        // ascending; fixed before any helper starts
        std::vector<std::unique_ptr<Run>> runs;         // one per guess
        std::atomic<bool> stopping { false };
        std::vector<std::jthread> helpers;              // last: joined before anything they touch goes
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

bool ReadCatalogFile (const void* data, size_t size, juce::String& updateDate, juce::String& email,
                      const std::function<void (ProductRecord&)>& onRecord, int maxDepth)
{
    if (data == nullptr || size == 0)
        return false;

    CatalogFileVisitor visitor (onRecord);

    if (! services::TreeWalker<CatalogFileVisitor> (data, size, maxDepth, visitor).tree (0) || ! visitor.root.dataSeen)
        return false;

    updateDate = visitor.root.updateDate;
    email = visitor.root.email;
    return true;
}

bool ReadCatalogFileInParallel (const void* data, size_t size, juce::String& updateDate, juce::String& email,
                                std::vector<std::unique_ptr<ProductRecord>>& records, int maxThreads, int maxDepth)
{
    records.clear();

    if (maxThreads <= 1)
    {
        records.reserve (size / 1024);     // about a kilobyte a record in a typical file

        return ReadCatalogFile (data, size, updateDate, email, keepIn (records), maxDepth);
    }

    if (data == nullptr || size == 0)
        return false;

    ParallelCatalogRead read (data, size, maxThreads, maxDepth);
    return read.run (updateDate, email, records);
}

bool IsWellFormedValueTreeData (const void* data, size_t size, int maxDepth)
{
    return services::IsWellFormedValueTreeData (data, size, maxDepth);
}

} // namespace olvane::catalog
