#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tovrin::network
{
//==============================================================================
/** One catalogue download on the catalogue's own pool: runs its work once. */
class CatalogJob final : public juce::ThreadPoolJob
{
public:
    explicit CatalogJob (std::function<void()> workToRun);
    ~CatalogJob() override;

    JobStatus runJob() override;

private:
    std::function<void()> work;

    JUCE_DECLARE_NON_COPYABLE (CatalogJob)
};

} // namespace tovrin::network
