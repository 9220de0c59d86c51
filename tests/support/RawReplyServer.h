#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace nuvel::test
{
//==============================================================================
/** Answers every connection with one fixed raw reply (so tests can send chunked bodies or
    close the connection halfway through a body).
*/
class RawReplyServer final
{
public:
    explicit RawReplyServer (std::string replyToSend) : reply (std::move (replyToSend))
    {
        listener.createListener (0, "127.0.0.1");
        thread = std::thread ([this] {
            while (! stopping)
            {
                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
                if (client == nullptr || stopping)
                    return;

                char buffer[4096];
                std::string request;
                while (request.find ("\r\n\r\n") == std::string::npos && client->waitUntilReady (true, 5000) == 1)
                {
                    const auto got = client->read (buffer, sizeof (buffer), false);
                    if (got <= 0)
                        break;
                    request.append (buffer, (size_t) got);
                }

                client->write (reply.data(), (int) reply.size());
                client->close();
            }
        });
    }

    ~RawReplyServer()
    {
        stopping = true;
        listener.close();
        thread.join();
    }

    // The port is only known once the listener is bound, so the URL is built from it each time.
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path; }

private:
    std::string reply;
    juce::StreamingSocket listener;
    std::atomic<bool> stopping { false };
    std::thread thread;
};
} // namespace nuvel::test
