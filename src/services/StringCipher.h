#pragma once

#include <juce_core/juce_core.h>

/** Enciphers a text with BlowFish, keyed with the UTF-8 bytes of key.

    The UTF-8 bytes of the text are padded to whole 8-byte blocks (PKCS #5: p bytes of value p,
    a whole block of eights when the length is already a multiple of 8), each block enciphered on
    its own, and the result stored in JUCE's own base-64 form (juce::MemoryBlock::toBase64Encoding:
    the byte count, ".", then the characters). That stored form is what the preferences file holds,
    so it must not change. An empty text gives the empty text. */
juce::String EncryptString (const juce::String& text, const juce::String& key);

/** Reverses EncryptString. A stored text without "." gives the empty text; a block whose size is
    not a multiple of 8 comes back undeciphered; padding is dropped only when its last byte is a
    possible pad length. A wrong key gives garbled text, never an error; bytes that are not UTF-8
    text give the empty text. */
juce::String DecryptString (const juce::String& stored, const juce::String& key);

/** The key of the stored access token. It is a build setting (OLVANE_TOKEN_CIPHER_KEY) whose
    default is the key the program always used, so existing preferences files stay readable. */
juce::String GetTokenCipherKey();
