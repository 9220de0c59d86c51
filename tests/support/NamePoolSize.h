#pragma once

#include <juce_core/juce_core.h>

#include <type_traits>

namespace nuvel::test
{
/** How many names the framework's process-wide pool of names (juce::Identifier, JSON member
    names, XML names) holds. The pool tells no count of its own; its names are its first member
    (a juce::Array<juce::String>), and an object of standard layout shares its address with its
    first member. Read without the pool's lock: call it while no other thread makes names.
*/
inline int namePoolSize()
{
    static_assert (std::is_standard_layout_v<juce::StringPool>, "the pool's first member is at its own address");
    return reinterpret_cast<const juce::Array<juce::String>&> (juce::StringPool::getGlobalPool()).size();
}
} // namespace nuvel::test
