#include <gtest/gtest.h>

#include "engine/system/SecretCipher.h"
#include "support/FileChecks.h"

namespace
{
juce::String decipher (const juce::String& base64, const juce::String& key)
{
    return decipherText (base64.toRawUTF8(), (int) base64.getNumBytesAsUTF8(), key);
}

juce::MemoryBlock fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (out, text);
    return out.getMemoryBlock();
}
} // namespace

TEST (SecretCipherTest, CiphertextMatchesAnIndependentBlowfish)
{
    // Made with "openssl enc -bf-ecb -nopad" (words swapped to little-endian on both sides).
    struct Case
    {
        const char* text;
        const char* base64;
    };

    const Case cases[] = { { "sk-test-1234", "jduh2jnWTLkCK1OIfyQbSw==" },
                           { "12345678", "1IHxYHn688Bu/ZWDjmi76Q==" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (SecretCipher::encipherText (c.text, "Sixteen byte key"), c.base64) << c.text;
        EXPECT_EQ (decipher (c.base64, "Sixteen byte key"), c.text) << c.text;
    }
}

TEST (SecretCipherTest, TextsOfEveryLengthRoundTripWithWholeBlocksOfPadding)
{
    const auto key = SecretCipher::getBuiltInKey();
    const juce::String texts[] = { "a", "1234567", "12345678", "123456789",
                                   juce::String (juce::CharPointer_UTF8 ("Schl\xc3\xbc"
                                                                         "ssel \xe2\x82\xac")),
                                   juce::String::repeatedString ("sk-proj-", 40) };

    for (const auto& text : texts)
    {
        const auto cipher = SecretCipher::encipherText (text, key);
        const auto numBytes = (size_t) text.getNumBytesAsUTF8();

        EXPECT_EQ (fromBase64 (cipher).getSize(), (numBytes / 8 + 1) * 8) << text;
        EXPECT_FALSE (cipher.contains (text)) << text;
        EXPECT_EQ (decipher (cipher, key), text) << text;
    }

    EXPECT_EQ (SecretCipher::encipherText ({}, key), "");
    EXPECT_EQ (SecretCipher::encipherText ("x", {}), "");
}

TEST (SecretCipherTest, DecipheringBadInputGivesNoTextOrTheRawBytes)
{
    const auto key = SecretCipher::getBuiltInKey();
    const auto cipher = SecretCipher::encipherText ("sk-secret", key);

    EXPECT_EQ (decipher ("not base64 !!", key), "");
    EXPECT_EQ (decipher (cipher, {}), "");
    EXPECT_EQ (decipher ("  " + cipher + "\n", key), "sk-secret") << "the Base64 text is trimmed";
    EXPECT_NE (decipher (cipher, "another key"), "sk-secret");
    EXPECT_EQ (decipher (juce::Base64::toBase64 ("abc"), key), "abc") << "no whole block: taken as it is";
    EXPECT_EQ (decipherText (nullptr, 0, key), "");
}

TEST (SecretCipherTest, TheBuiltInKeyIsTheSame44BytesEveryTime)
{
    EXPECT_EQ (SecretCipher::getBuiltInKey().getNumBytesAsUTF8(), 44u);
    EXPECT_EQ (SecretCipher::getBuiltInKey(), SecretCipher::getBuiltInKey());
    EXPECT_EQ (SecretCipher::getPrefix(), "NUVEL-KEY2:");
}

TEST (SecretCipherTest, AnOwnerOnlyKeyFileReplacesTheBuiltInKey)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("keys");
    folder.createDirectory();
    const auto builtIn = SecretCipher::getBuiltInKey();

    struct Case
    {
        const char* name;
        juce::String contents;
        int mode;
        juce::String expected;
    };

    const Case cases[] = {
        { "good", "  my own key \n", 0600, "my own key" },
        { "readable", "my own key", 0644, builtIn },
        { "empty", " \n", 0600, builtIn },
        { "longest", juce::String::repeatedString ("k", 56), 0600, juce::String::repeatedString ("k", 56) },
        { "too-long", juce::String::repeatedString ("k", 57), 0600, builtIn },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        file.replaceWithText (c.contents);
        ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) c.mode);
        EXPECT_EQ (SecretCipher::loadKey (file), c.expected) << c.name;
    }

    EXPECT_EQ (SecretCipher::loadKey (folder.getChildFile ("missing")), builtIn);
    EXPECT_EQ (SecretCipher::getKeyFile().getFileName(), "Nuvel.key");
}
