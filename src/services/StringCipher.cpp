/*
 * Turns a text into an enciphered, printable form and back. Encrypting takes the UTF-8 bytes
 * through padding and the block cipher to base-64; decrypting runs the steps in reverse, checking
 * the stored text before decoding it and the bytes before they become a string. Both directions
 * share makeCipher and forEachBlock, so a change to either must keep stored texts readable.
 */
#include "services/StringCipher.h"
#include "services/OutsideText.h"

#include "services/Base64BlockText.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

#ifndef OLVANE_TOKEN_CIPHER_KEY
 #error "OLVANE_TOKEN_CIPHER_KEY must be defined by the build"
#endif

namespace
{
constexpr size_t blockSize = 8;

juce::BlowFish makeCipher (const juce::String& key)
{
    // sizeInBytes counts the terminating zero, which must not become part of the key.
    auto utf8 = key.toUTF8();
    return juce::BlowFish (utf8.getAddress(), (int) utf8.sizeInBytes() - 1);
}

/** Runs every 8-byte block through the cipher on its own (no chaining), as two 32-bit words in
    the machine's byte order. */
template <typename Operation>
void forEachBlock (juce::MemoryBlock& block, Operation&& operation)
{
    auto* bytes = static_cast<char*> (block.getData());

    // Stops at the last whole block: of 20 bytes, the final 4 stay as they are.
    for (size_t offset = 0; offset + blockSize <= block.getSize(); offset += blockSize)
    {
        juce::uint32 words[2];
        std::memcpy (words, bytes + offset, blockSize);
        operation (words[0], words[1]);
        std::memcpy (bytes + offset, words, blockSize);
    }
}
} // namespace

juce::String EncryptString (const juce::String& text, const juce::String& key)
{
    if (text.isEmpty())
        return {};

    auto utf8 = text.toUTF8();
    auto length = utf8.sizeInBytes() - 1;
    // The pad is 1 to 8 bytes, never none: 5 bytes of text get 3 bytes of value 3, and 8 bytes get
    // 8 more.
    auto padding = blockSize - (length % blockSize);

    juce::MemoryBlock block (length + padding);
    block.copyFrom (utf8.getAddress(), 0, length);

    for (auto i = length; i < block.getSize(); ++i)
        block[i] = (char) padding;

    auto cipher = makeCipher (key);
    forEachBlock (block, [&] (juce::uint32& a, juce::uint32& b) { cipher.encrypt (a, b); });
    return block.toBase64Encoding();
}

juce::String DecryptString (const juce::String& stored, const juce::String& key)
{
    if (stored.isEmpty())
        return {};

    // A damaged text's count could make JUCE allocate without bound.
    if (! olvane::services::IsDecodableBase64BlockText (stored))
        return {};

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (stored))
        return {};

    auto size = block.getSize();

    if (size > 0 && size % blockSize == 0)
    {
        auto cipher = makeCipher (key);
        forEachBlock (block, [&] (juce::uint32& a, juce::uint32& b) { cipher.decrypt (a, b); });
    }

    if (size > 0)
    {
        auto pad = (size_t) (juce::uint8) block[size - 1];

        // Bytes that were not deciphered can be fewer than the last one says: without the size
        // test, 2 bytes ending in 5 would make size - pad wrap round.
        if (pad >= 1 && pad <= blockSize && pad <= size)
            block.setSize (size - pad);
    }

    // The pad may have been the whole block, so emptiness is tested before the first byte is read.
    if (block.isEmpty() || block[0] == 0)
        return {};

    // A damaged or foreign value decrypts to bytes that need not be text.
    return olvane::services::TextFromUTF8 (block.getData(), block.getSize()).value_or (juce::String());
}

juce::String GetTokenCipherKey()
{
    return OLVANE_TOKEN_CIPHER_KEY;
}
