#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Reads the XML a host hands back as the processor's state (the layout of
    AudioProcessor::copyXmlToBinary: a magic number, the text length, the UTF-8 text).

    A project file can hold anything, and the framework's XML reader trusts its text: invalid
    UTF-8 carries it past the end of the buffer or into an endless loop, and an entity that
    refers to itself recurses until the stack is gone. So the text is checked first and
    refused whole when it is not valid UTF-8, holds a document type declaration (no DTD, so
    no entities beyond the five predefined ones and character references), a malformed entity
    or character reference, a processing instruction before text, is not plain well-formed XML
    (see XmlTextCheck), or nests deeper than any state tree does. The text is then read in one
    pass (XmlTextCheck::readPlainXml), not by the framework's reader, whose time grows with the
    square of the references in one value; binary values that claim more bytes than they hold
    are refused too.
*/
class HostStateReader final
{
public:
    /** Far deeper than the state tree ever nests. */
    static constexpr int maximumNesting = 64;

    /** The parsed element, or nullptr with the reason in @p whyRefused. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes, juce::String& whyRefused);

    /** The checks readXml applies to the text before parsing it; ok or the reason. */
    [[nodiscard]] static juce::Result checkXmlText (const char* text, size_t length);

    HostStateReader() = delete;
};
