// The server's checked look-ups fail the running test; they live apart from
// LoopbackHttpServer.cpp, which the benchmarks build without the test framework.

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace nuvel::test
{
LoopbackHttpServer::Request LoopbackHttpServer::getRequest (size_t index) const
{
    std::lock_guard<std::mutex> g (lock);

    if (index < requests.size())
        return requests[index];

    ADD_FAILURE() << "the server has no request " << index << ": " << requests.size() << " arrived";
    return {};
}

LoopbackHttpServer::Request LoopbackHttpServer::getLastRequest() const
{
    std::lock_guard<std::mutex> g (lock);

    if (! requests.empty())
        return requests.back();

    ADD_FAILURE() << "the server has had no request";
    return {};
}
} // namespace nuvel::test
