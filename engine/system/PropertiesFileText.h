#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

//==============================================================================
/** The text of a framework properties file in XML form: a "PROPERTIES" element holding one
    "VALUE" element per key, with the key and its text in the attributes "name" and "val".

    Written and read without the framework's XML classes, because a save may run while static
    objects are destroyed at process exit, when those classes can no longer be used. The reader
    takes what write() produces and what the framework's own writer produces for text values;
    a value the framework stored as an XML element, a comment, or anything else it does not
    know is skipped.
*/
class PropertiesFileText final
{
public:
    /** Keys and their texts, in file order. */
    using Values = std::vector<std::pair<juce::String, juce::String>>;

    /** The whole file for these values, keys in the order given. */
    [[nodiscard]] static juce::String write (const Values& values);

    /** The values of a file's text. A text without a "PROPERTIES" element gives no values, as it
        does for the framework; a key given twice keeps its last text. When complete is given,
        it tells whether the text is a whole file: a "PROPERTIES" root that ends. A file cut
        short or damaged still gives the values read before the damage.
    */
    [[nodiscard]] static Values read (const juce::String& text, bool* complete = nullptr);

    /** The values of a file's bytes: UTF-8, with or without a byte-order mark; malformed
        sequences are repaired before reading (see Utf8Text).
    */
    [[nodiscard]] static Values read (const void* data, size_t numBytes, bool* complete = nullptr);

    PropertiesFileText() = delete;
};
