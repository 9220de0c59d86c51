#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nuvel::test
{
/** A port on 127.0.0.1 where nothing listens: connecting to it is refused at once. The port
    stays bound (without listening) for the holder's lifetime, so the system cannot hand it to
    another test's server meanwhile, as it may do with a port that was just closed.
*/
class ClosedLoopbackPort final
{
public:
    ClosedLoopbackPort()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);

        if (fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            port = ntohs (address.sin_port);
    }

    ~ClosedLoopbackPort()
    {
        if (fd >= 0)
            ::close (fd);
    }

    [[nodiscard]] bool isValid() const noexcept { return port != 0; }

    /** "http://127.0.0.1:<port>" with no trailing slash. */
    [[nodiscard]] juce::String getBaseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

private:
    int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (ClosedLoopbackPort)
};

} // namespace nuvel::test
