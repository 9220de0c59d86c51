/*
 * Enciphers and deciphers short texts with BlowFish, turning padded UTF-8 bytes into Base64 and
 * back. The key is read once per process from an owner-only key file in the default "Nuvel" data
 * folder, with a built-in key used whenever that file cannot be used; the key and a fixed prefix
 * are kept together in one function-local static. Enciphering pads every text to whole 8-byte
 * blocks, and deciphering removes that padding again.
 */
#include "SecretCipher.h"

#include "OwnerOnlyFile.h"
#include "ProductPaths.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
enum class Direction
{
    encipher,
    decipher
};

/** Each 8-byte block on its own, its halves read and written little-endian. */
void applyBlocks (juce::MemoryBlock& block, const juce::String& key, Direction direction)
{
    // BlowFish gets the key's UTF-8 bytes, so a key is measured in bytes, not characters.
    const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
    auto* bytes = static_cast<juce::uint8*> (block.getData());

    // Bytes past the last whole block stay as they are; encipherText always hands over whole
    // blocks.
    for (size_t offset = 0; offset + 8 <= block.getSize(); offset += 8)
    {
        auto left = juce::ByteOrder::littleEndianInt (bytes + offset);
        auto right = juce::ByteOrder::littleEndianInt (bytes + offset + 4);

        if (direction == Direction::encipher)
            cipher.encrypt (left, right);
        else
            cipher.decrypt (left, right);

        // The halves go back little-endian, matching how they were read, so enciphering then
        // deciphering restores the bytes.
        for (int i = 0; i < 4; ++i)
        {
            bytes[offset + (size_t) i] = (juce::uint8) (left >> (8 * i));
            bytes[offset + 4 + (size_t) i] = (juce::uint8) (right >> (8 * i));
        }
    }
}

struct KeyAndPrefix
{
    // Runs only on the first call of getKeyAndPrefix, so the key file is read once; later changes
    // to it are not seen in this process.
    juce::String key = SecretCipher::loadKey (SecretCipher::getKeyFile());
    juce::String prefix { "NUVEL-KEY2:" };
};

const KeyAndPrefix& getKeyAndPrefix()
{
    static const KeyAndPrefix keyAndPrefix;
    return keyAndPrefix;
}
} // namespace

//==============================================================================
const juce::String& SecretCipher::getKey()
{
    return getKeyAndPrefix().key;
}

const juce::String& SecretCipher::getPrefix()
{
    return getKeyAndPrefix().prefix;
}

juce::String SecretCipher::getBuiltInKey()
{
    // Kept masked so the key is not one readable run of bytes in the program file.
    static constexpr juce::uint8 stored[] = {
        0xeb, 0xac, 0x3a, 0x5a, 0x7a, 0x4b, 0x63, 0x7f, 0xa2, 0xfd, 0x70,
        0xd7, 0xe0, 0xab, 0xf0, 0xb7, 0x9c, 0xf2, 0xcd, 0x11, 0x56, 0x3b,
        0x2d, 0x55, 0x3b, 0xfb, 0x06, 0x86, 0x60, 0x66, 0x1f, 0x12, 0x3e,
        0x8d, 0x4f, 0xd3, 0x0d, 0x0f, 0xdf, 0x7b, 0x4a, 0xe6, 0x34, 0x60
    };

    char key[sizeof (stored)];

    // Each byte is restored by XOR with a value that depends only on its index.
    for (int i = 0; i < (int) sizeof (stored); ++i)
        key[i] = (char) (stored[i] ^ (((0xa7 + 53 * i) ^ (i * i * 7)) & 0xff));

    return juce::String::fromUTF8 (key, (int) sizeof (key));
}

juce::File SecretCipher::getKeyFile()
{
    return ProductPaths::getDefaultDataDirectoryFor ("Nuvel").getChildFile ("Nuvel.key");
}

juce::String SecretCipher::loadKey (const juce::File& keyFile)
{
    // The file is used only when it is owner-only and at most 4096 bytes; anything else falls back
    // to the built-in key.
    if (OwnerOnlyFile::isOwnerOnly (keyFile) && keyFile.getSize() <= 4096)
    {
        juce::MemoryBlock data;

        if (keyFile.loadFileAsData (data) && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        {
            const auto key = data.toString().trim();
            const auto numBytes = (int) key.getNumBytesAsUTF8();

            if (numBytes > 0 && numBytes <= maxKeyBytes)
                return key;
        }
    }

    return getBuiltInKey();
}

juce::String SecretCipher::encipherText (const juce::String& text, const juce::String& key)
{
    // An empty result means either an empty text or an empty key.
    if (text.isEmpty() || key.isEmpty())
        return {};

    const auto numBytes = text.getNumBytesAsUTF8();
    // Padding is always 1 to 8 bytes: 13 bytes get 3 (16 in all), and 16 bytes get a whole extra
    // block of 8 (24 in all).
    const auto padding = 8 - (numBytes % 8);

    juce::MemoryBlock block (text.toRawUTF8(), numBytes);
    block.setSize (numBytes + padding, false);
    std::fill_n (static_cast<juce::uint8*> (block.getData()) + numBytes, padding, (juce::uint8) padding);

    applyBlocks (block, key, Direction::encipher);
    return juce::Base64::toBase64 (block.getData(), block.getSize());
}

juce::String decipherText (const char* data, int numBytes, const juce::String& key)
{
    if (key.isEmpty() || data == nullptr || numBytes <= 0)
        return {};

    if (! juce::CharPointer_UTF8::isValidString (data, numBytes))
        return {};

    const auto text = juce::String::fromUTF8 (data, numBytes).trim();
    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, text))
        return {};

    auto block = decoded.getMemoryBlock();

    // A decoded length that is not a whole number of blocks is not deciphered; its bytes are
    // returned as text when they are valid UTF-8.
    if (block.getSize() % 8 == 0 && block.getSize() > 0)
    {
        applyBlocks (block, key, Direction::decipher);

        const auto padding = (size_t) static_cast<const juce::uint8*> (block.getData())[block.getSize() - 1];

        // A last byte outside 1 to 8 leaves the block at its full length.
        if (padding >= 1 && padding <= 8 && padding <= block.getSize())
            block.setSize (block.getSize() - padding);
    }

    const auto* bytes = static_cast<const char*> (block.getData());

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) block.getSize()))
        return {};

    // Trimming drops any white space at either end of the original text.
    return juce::String::fromUTF8 (bytes, (int) block.getSize()).trim();
}
