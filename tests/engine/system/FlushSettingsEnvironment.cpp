#include <gtest/gtest.h>

#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"

namespace
{
/** Writes and closes the cached settings and paths files while the test's home folder still
    exists; left to process exit, an unsaved value would be written after the folder is gone.
*/
class FlushSettingsEnvironment final : public ::testing::Environment
{
public:
    void TearDown() override
    {
        SettingsStore::flushAll();
        ProductPaths::flushAll();
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new FlushSettingsEnvironment());
} // namespace
