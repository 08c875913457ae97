#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace olvane::services
{
/** What a walk hands on: each tree's type when it starts, each property's name and value
    bytes (from the value's size field on, checked already), and each tree's end. */
struct NoVisitor
{
    void beginTree (int, std::string_view) {}
    void property (int, std::string_view, const juce::uint8*, const juce::uint8*) {}
    void endTree (int) {}
};

/** Walks JUCE's binary value-tree form without building anything, checking every count and
    size against the bytes that remain before it is used. */
template <typename Visitor>
class TreeWalker
{
public:
    TreeWalker (const void* data, size_t size, int maxDepthToAllow, Visitor& v)
        : p (static_cast<const juce::uint8*> (data)), end (p + size), maxDepth (maxDepthToAllow), visitor (v) {}

    bool tree (int depth)
    {
        std::string_view type;

        if (depth > maxDepth || ! nonEmptyString (type))
            return false;

        visitor.beginTree (depth, type);
        int numProperties = 0;

        if (! compressedInt (numProperties) || numProperties < 0 || (size_t) numProperties > remaining() / 2)
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            std::string_view name;

            if (! nonEmptyString (name))
                return false;

            auto* start = p;

            if (! value (depth))
                return false;

            visitor.property (depth, name, start, p);
        }

        int numChildren = 0;

        if (! compressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > remaining() / 4)
            return false;

        for (int i = 0; i < numChildren;)
        {
            if (auto taken = treesWalkedAlready (depth + 1, numChildren - i); taken > 0)
            {
                i += taken;
                continue;
            }

            if (! tree (depth + 1))
                return false;

            ++i;
        }

        visitor.endTree (depth);
        return true;
    }

    /** Where the walk is: after the last tree or value it has walked. */
    const juce::uint8* position() const noexcept   { return p; }

private:
    size_t remaining() const noexcept   { return (size_t) (end - p); }

    /** A visitor with takeWalkedTrees (depth, at, maxTrees, next) may hand over sibling trees that
        another walk has already checked exactly as this one would, starting at `at`: it returns
        how many it takes (at most maxTrees, none to have them walked here) and sets next to where
        the last of them ends. Their begins, properties and ends are not visited here. */
    int treesWalkedAlready (int depth, int maxTrees)
    {
        if constexpr (requires (const juce::uint8*& next) { visitor.takeWalkedTrees (depth, p, maxTrees, next); })
        {
            const juce::uint8* next = p;
            auto taken = visitor.takeWalkedTrees (depth, p, maxTrees, next);

            if (taken > 0)
            {
                jassert (next > p && next <= end);
                p = next;
            }

            return taken;
        }
        else
        {
            return 0;
        }
    }

    bool skip (size_t n)
    {
        if (n > remaining())
            return false;

        p += n;
        return true;
    }

    /** Whether the n bytes from p are UTF-8 as JUCE checks it. ASCII, nearly every text here, is
        seen by one look at each byte; any other byte has JUCE check the whole text. */
    bool validText (size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            if (p[i] >= 0x80)
                return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (p), (int) n);

        return true;
    }

    /** A zero-terminated UTF-8 text, as JUCE's readString reads it; tree types and property
        names are never empty. They are a few bytes long: a plain loop finds their end sooner
        than a library search, whose set-up costs more than the search. */
    bool nonEmptyString (std::string_view& text)
    {
        auto* zero = p;

        while (zero != end && *zero != 0)
            ++zero;

        if (zero == end || zero == p || ! validText ((size_t) (zero - p)))
            return false;

        text = { reinterpret_cast<const char*> (p), (size_t) (zero - p) };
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
            case 5:  return validText (payload) && skip (payload);    // text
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
    Visitor& visitor;
};

} // namespace olvane::services
