#include "engine/system/NamePool.h"

#include <atomic>

namespace
{
std::atomic<int> namesSinceCollection { 0 };
} // namespace

void NamePool::namesLetIn (int count)
{
    if (count <= 0)
        return;

    if (namesSinceCollection.fetch_add (count) + count <= collectAfterNames)
        return;

    // Two readers may both get here; the second collection then finds little to do.
    namesSinceCollection = 0;
    juce::StringPool::getGlobalPool().garbageCollect();
}
