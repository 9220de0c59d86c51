/*
 * Serves HTTP/1.1 on the loopback address: start binds a port the system picks and runs an accept
 * thread, which gives each connection a thread of its own. A connection thread reads the head and
 * then the body, plain or chunked, records the request and takes its answer from nextResponse,
 * which asks the handler first, then the script, then the last scripted response. The script,
 * handler, recorded requests and hang-up count all sit under one mutex, and two condition
 * variables wake the threads waiting on them. stop ends the accept loop, closes the listening
 * socket and then joins every connection thread; the waits for delays, held answers and endless
 * bodies check running every 10 to 20 ms.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nuvel::test
{
namespace
{
    bool sendAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE in the test
            // process; a partial send moves the pointer on and loops for the rest.
            const auto sent = ::send (fd, data, size, MSG_NOSIGNAL);

            // Zero or an error means the peer is gone, so the caller learns the rest was not sent.
            if (sent <= 0)
                return false;

            data += sent;
            size -= (size_t) sent;
        }

        return true;
    }

    // Codes that are not listed still give a well-formed status line, with the generic phrase.
    juce::String reasonPhrase (int status)
    {
        switch (status)
        {
            case 100: return "Continue";
            case 200: return "OK";
            case 201: return "Created";
            case 204: return "No Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 408: return "Request Timeout";
            case 429: return "Too Many Requests";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            case 503: return "Service Unavailable";
            default: return "Status";
        }
    }

    // Reads from the socket into buffer until it holds `needed` bytes; false on EOF or error.
    bool fill (int fd, std::string& buffer, size_t needed)
    {
        char chunk[8192];

        while (buffer.size() < needed)
        {
            pollfd p { fd, POLLIN, 0 };

            // Ten seconds without data ends the read, so a stalled client cannot keep the
            // connection thread forever.
            if (::poll (&p, 1, 10000) <= 0)
                return false;

            // This may read past `needed`; the extra bytes stay in buffer for the next step, such
            // as chunk data after a size line.
            const auto got = ::recv (fd, chunk, sizeof (chunk), 0);

            if (got <= 0)
                return false;

            buffer.append (chunk, (size_t) got);
        }

        return true;
    }

    // position gets the offset of marker at or after from; while the marker is missing, at least
    // one more byte is read and the search is redone from from.
    bool readUntil (int fd, std::string& buffer, const std::string& marker, size_t from, size_t& position)
    {
        for (;;)
        {
            position = buffer.find (marker, from);

            if (position != std::string::npos)
                return true;

            // Asking for size + 1 bytes means "any new data at all".
            if (! fill (fd, buffer, buffer.size() + 1))
                return false;
        }
    }
} // namespace

//==============================================================================
LoopbackHttpServer::Response LoopbackHttpServer::Response::json (const juce::String& body, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers.set ("Content-Type", "application/json");
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::text (const juce::String& body, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers.set ("Content-Type", "text/plain; charset=utf-8");
    return r;
}

//==============================================================================
LoopbackHttpServer::LoopbackHttpServer() = default;

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

bool LoopbackHttpServer::start()
{
    listenFd = ::socket (AF_INET, SOCK_STREAM, 0);

    if (listenFd < 0)
        return false;

    // SO_REUSEADDR lets a rebind succeed even while an earlier socket on the address lingers after
    // closing.
    int yes = 1;
    ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 makes the system choose a free port; getsockname reads the chosen one back below.
    address.sin_port = 0;

    if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (listenFd, 64) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return false;
    }

    socklen_t length = sizeof (address);
    ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &length);
    port = ntohs (address.sin_port);

    // running is set before the thread starts, or serve's loop would end at once.
    running = true;
    acceptThread = std::thread ([this] { serve(); });
    return true;
}

void LoopbackHttpServer::stop()
{
    // exchange makes a second stop, such as the destructor's after an explicit stop, or a stop
    // before start, return at once.
    if (! running.exchange (false))
        return;

    // The accept thread still polls the socket: wake it, let it finish, then close.
    ::shutdown (listenFd, SHUT_RDWR);

    if (acceptThread.joinable())
        acceptThread.join();

    ::close (listenFd);
    listenFd = -1;

    // These are joined only after the accept thread has ended, so no thread is added to the vector
    // while it is walked.
    for (auto& t : connectionThreads)
        if (t.joinable())
            t.join();

    connectionThreads.clear();
}

juce::String LoopbackHttpServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

void LoopbackHttpServer::setScript (std::vector<Response> newScript)
{
    std::lock_guard<std::mutex> g (lock);
    // Clearing haveLastResponse means that once the new script runs out, its own last answer
    // repeats, not one from the old script.
    script.assign (newScript.begin(), newScript.end());
    haveLastResponse = false;
}

void LoopbackHttpServer::enqueue (Response response)
{
    std::lock_guard<std::mutex> g (lock);
    // Unlike setScript, this keeps the remembered last response.
    script.push_back (std::move (response));
}

void LoopbackHttpServer::setHandler (Handler newHandler)
{
    std::lock_guard<std::mutex> g (lock);
    handler = std::move (newHandler);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    std::lock_guard<std::mutex> g (lock);
    return requests;
}

size_t LoopbackHttpServer::getRequestCount() const
{
    std::lock_guard<std::mutex> g (lock);
    return requests.size();
}

bool LoopbackHttpServer::waitForRequests (size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g (lock);
    // The predicate is tested under the lock first, so requests that already arrived count; false
    // means the time ran out.
    return requestArrived.wait_for (g, std::chrono::milliseconds (timeoutMs), [&] { return requests.size() >= n; });
}

size_t LoopbackHttpServer::getHangUpCount() const
{
    std::lock_guard<std::mutex> g (lock);
    return hangUps;
}

bool LoopbackHttpServer::waitForHangUps (size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g (lock);
    return hungUp.wait_for (g, std::chrono::milliseconds (timeoutMs), [&] { return hangUps >= n; });
}

bool LoopbackHttpServer::clientHungUp (int fd, int timeoutMs)
{
    // POLLRDHUP, Linux-specific, reports that the peer shut down its writing side.
    pollfd p { fd, POLLIN | POLLRDHUP, 0 };

    if (::poll (&p, 1, timeoutMs) <= 0)
        return false;

    char byte = 0;
    // Readable with a peek of zero bytes means an orderly close; MSG_PEEK leaves any real data
    // unread.
    const bool closed = (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0
                        || ((p.revents & POLLIN) != 0 && ::recv (fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0);

    if (closed)
    {
        {
            std::lock_guard<std::mutex> g (lock);
            ++hangUps;
        }

        // Notified after the lock is released, so woken waiters do not block on it at once.
        hungUp.notify_all();
    }

    return closed;
}

LoopbackHttpServer::Response LoopbackHttpServer::nextResponse (const Request& request)
{
    Handler h;

    {
        std::lock_guard<std::mutex> g (lock);
        requests.push_back (request);
        // The handler is copied under the lock and called outside it, so a handler that calls
        // getRequests or setScript does not deadlock on this non-recursive mutex.
        h = handler;
    }

    // The request is recorded before the handler runs, so waitForRequests wakes even while a
    // handler blocks.
    requestArrived.notify_all();

    if (h)
        return h (request);

    std::lock_guard<std::mutex> g (lock);

    if (! script.empty())
    {
        // With the script [A, B], requests get A, B, B, B and so on.
        lastResponse = script.front();
        haveLastResponse = true;
        script.pop_front();
        return lastResponse;
    }

    if (haveLastResponse)
        return lastResponse;

    return Response::text ("no scripted response", 500);
}

//==============================================================================
void LoopbackHttpServer::serve()
{
    while (running)
    {
        pollfd p { listenFd, POLLIN, 0 };

        // The 100 ms poll lets the loop see running turn false; shutdown in stop also wakes it.
        if (::poll (&p, 1, 100) <= 0)
            continue;

        const int client = ::accept (listenFd, nullptr, nullptr);

        if (client < 0)
            continue;

        // The thread closes the socket itself on every path out of handleConnection; only this
        // accept thread appends to connectionThreads until stop joins it.
        connectionThreads.emplace_back ([this, client] {
            handleConnection (client);
            ::close (client);
        });
    }
}

void LoopbackHttpServer::handleConnection (int fd)
{
    std::string buffer;
    size_t headerEnd = 0;

    if (! readUntil (fd, buffer, "\r\n\r\n", 0, headerEnd))
        return;

    Request request;
    // headerEnd is the offset of the blank line, so the head excludes it.
    const auto head = juce::String::fromUTF8 (buffer.data(), (int) headerEnd);
    auto lines = juce::StringArray::fromLines (head);
    lines.removeEmptyStrings();

    if (lines.isEmpty())
        return;

    // "POST /v1/thing?x=1 HTTP/1.1" gives method "POST" and target "/v1/thing?x=1".
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
    request.method = requestLine[0];
    request.target = requestLine[1];

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto colon = lines[i].indexOfChar (':');

        // colon > 0 skips lines without a name before the colon.
        if (colon > 0)
            request.headers.set (lines[i].substring (0, colon).trim().toLowerCase(), lines[i].substring (colon + 1).trim());
    }

    // A client that sent this header holds its body back until the interim 100 reply arrives.
    if (request.header ("expect").equalsIgnoreCase ("100-continue"))
    {
        const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
        sendAll (fd, cont.data(), cont.size());
    }

    std::string body;
    // Skips the four bytes of "\r\n\r\n" to the first body byte.
    size_t position = headerEnd + 4;

    if (request.header ("transfer-encoding").containsIgnoreCase ("chunked"))
    {
        for (;;)
        {
            size_t lineEnd = 0;

            if (! readUntil (fd, buffer, "\r\n", position, lineEnd))
                return;

            // The size line is hex: "1a" gives 26; strtoul stops at a ";" extension. The + 2 below
            // skips the CRLF after the data.
            const auto size = (size_t) std::strtoul (buffer.substr (position, lineEnd - position).c_str(), nullptr, 16);
            position = lineEnd + 2;

            if (! fill (fd, buffer, position + size + 2))
                return;

            body.append (buffer, position, size);
            position += size + 2;

            // The zero-size last chunk ends the body; any trailers are ignored.
            if (size == 0)
                break;
        }
    }
    else
    {
        // A missing header gives 0, so the body is empty.
        const auto length = (size_t) request.header ("content-length").getLargeIntValue();

        if (! fill (fd, buffer, position + length))
            return;

        body = buffer.substr (position, length);
    }

    request.body = juce::String::fromUTF8 (body.data(), (int) body.size());

    const auto response = nextResponse (request);

    if (response.delayMs > 0)
    {
        // Wait in small steps so stop() is never held up for long.
        for (int waited = 0; waited < response.delayMs && running; waited += 10)
            if (clientHungUp (fd, 10))
                return;
    }

    if (response.heldUntil != nullptr)
        while (running && ! response.heldUntil->wait (10))
        {
        }

    // The lambda in serve closes the socket, so the client sees the connection end with no bytes
    // at all.
    if (response.dropConnection || ! running)
        return;

    const auto payload = response.body.toStdString();
    std::string out = "HTTP/1.1 " + std::to_string (response.status) + " " + reasonPhrase (response.status).toStdString() + "\r\n";

    for (const auto& key : response.headers.getAllKeys())
        out += key.toStdString() + ": " + response.headers[key].toStdString() + "\r\n";

    // The endless body announces a length it never reaches, so the client keeps reading.
    const auto announced = response.endless ? std::string ("1000000000000") : std::to_string (payload.size());
    out += "Content-Length: " + announced + "\r\nConnection: close\r\n\r\n";
    // A 10-byte body announces 10 and sends 5; the shutdown below then shows the client an early
    // end.
    out += response.cutBody ? payload.substr (0, payload.size() / 2) : payload;
    sendAll (fd, out.data(), out.size());

    if (response.endless)
    {
        // About 3 KB a second: far above any stall limit, far below what would fill a buffer.
        const std::string trickle (64, 'z');

        // clientHungUp waits 20 ms each round, which paces 64 bytes a round.
        while (running && ! clientHungUp (fd, 20))
        {
            // A failed send means the client is gone, counted as a hang-up like the one
            // clientHungUp sees.
            if (! sendAll (fd, trickle.data(), trickle.size()))
            {
                {
                    std::lock_guard<std::mutex> g (lock);
                    ++hangUps;
                }

                hungUp.notify_all();
                return;
            }
        }

        return;
    }

    ::shutdown (fd, SHUT_WR);
}

} // namespace nuvel::test
