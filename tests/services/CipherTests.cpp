#include "services/StringCipher.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace
{
/** The stored form of a text as JUCE's own BlowFish produces it: the same padding and the same
    independent 8-byte blocks, so it must match EncryptString to the byte. */
juce::String referenceEncryption (const juce::String& text, const juce::String& key)
{
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::BlowFish (key.toRawUTF8(), (int) key.getNumBytesAsUTF8()).encrypt (block);
    return block.toBase64Encoding();
}
} // namespace

TEST (StringCipher, StoredFormMatchesBlowFishBlocksToTheByte)
{
    const juce::String key = "a key";

    for (auto text : { "1234567", "12345678", "x", "a longer access token with spaces", "caf\xc3\xa9 \xe2\x82\xac" })
        EXPECT_EQ (EncryptString (juce::String::fromUTF8 (text), key), referenceEncryption (juce::String::fromUTF8 (text), key)) << text;

    // The stored form: byte count, ".", one character per 6 bits.
    auto seven = EncryptString ("1234567", key);
    EXPECT_TRUE (seven.startsWith ("8."));
    EXPECT_EQ (seven.length(), 2 + 11);

    auto eight = EncryptString ("12345678", key);
    EXPECT_TRUE (eight.startsWith ("16."));
    EXPECT_EQ (eight.length(), 3 + 22);

    EXPECT_EQ (EncryptString ("", key), "");
}

TEST (StringCipher, RoundTripsUtf8Text)
{
    const juce::String key = GetTokenCipherKey();

    for (auto text : { "t", "12345678", "eyJhbGciOi.JSUzI1NiJ9-token_value",
                       "gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9" })
    {
        auto plain = juce::String::fromUTF8 (text);
        auto stored = EncryptString (plain, key);
        EXPECT_NE (stored, plain);
        EXPECT_EQ (DecryptString (stored, key), plain) << text;
    }
}

TEST (StringCipher, DecryptingOddInputNeverFails)
{
    const juce::String key = "k";

    juce::MemoryBlock three ("abc", 3), cutUtf8 ("a\xe2\x82", 3);
    struct Case { juce::String stored; juce::String expected; };
    const Case cases[] = {
        { "",                          "" },
        { "no dot here",               "" },      // not a stored form at all
        { three.toBase64Encoding(),    "abc" },   // not whole blocks: bytes come back undeciphered
        { cutUtf8.toBase64Encoding(),  "" },      // bytes that are no text
        { "-8.abcdefghijk",            "" },      // damaged counts must not size a block
        { "99999999999.abc",           "" },
        { "4000000000.a",              "" },
        { "0.",                        "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (DecryptString (c.stored, key), c.expected) << c.stored;

    // A wrong key gives some text, not an error or a crash.
    auto stored = EncryptString ("secret token", key);
    EXPECT_NE (DecryptString (stored, "another key"), "secret token");
}
