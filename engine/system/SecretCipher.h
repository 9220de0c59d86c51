#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The symmetric cipher of stored secrets (API keys in the settings file) and of the built-in
    configuration: Blowfish, electronic code book, 32-bit halves little-endian, pad bytes that
    each hold the pad count, Base64 outside.

    The key is built into the program, but an owner-only key file ("Nuvel.key" in the default
    data folder) replaces it for every deliverable of this user. Secrets stored under one key
    do not read back under another, so the file must be in place before keys are stored.
*/
class SecretCipher final
{
public:
    /** The key this process uses: the key file's when usable, else the built-in one. Read once. */
    [[nodiscard]] static const juce::String& getKey();

    /** "NUVEL-KEY2:", the mark of an enciphered stored value. */
    [[nodiscard]] static const juce::String& getPrefix();

    /** The 44-byte key compiled into the program (not held whole in its data). */
    [[nodiscard]] static juce::String getBuiltInKey();

    /** <default data folder>/Nuvel.key. */
    [[nodiscard]] static juce::File getKeyFile();

    /** The key that a key file gives: its trimmed text when the file is owner-only (see
        OwnerOnlyFile::isOwnerOnly) and the text is 1 to maxKeyBytes bytes of UTF-8; the built-in
        key in every other case (no file, readable by others, empty, too long).
    */
    [[nodiscard]] static juce::String loadKey (const juce::File& keyFile);

    /** Base64 of the ciphertext of the text's UTF-8 bytes; empty when text or key is empty. */
    [[nodiscard]] static juce::String encipherText (const juce::String& text, const juce::String& key);

    static constexpr int maxKeyBytes = 56;

    SecretCipher() = delete;
};

//==============================================================================
/** Turns a Base64 ciphertext back into its text (trimmed). Empty with an empty key, for data
    that is not Base64, and for bytes that are not UTF-8 text (a wrong key); a length that is no
    multiple of the block size is taken as it is.
*/
juce::String decipherText (const char* data, int numBytes, const juce::String& key);
