// A bare TCP client of a server on 127.0.0.1 for tests and benchmarks that misbehave on purpose:
// it sends exactly the bytes it is given (half a request head, a body that never ends) and reads
// answers with a deadline, so a stalled server fails the caller instead of holding it. One thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace veln::test {

class RawHttpClient {
public:
    struct Response {
        int status = 0;
        std::string head; // up to and without the blank line
        std::string body; // by Content-Length; empty for a stream
        // The first header of that name (any case), without surrounding blanks.
        std::string header(std::string_view name) const;
    };

    // Connects at once (the kernel accepts for a listening socket even when its owner is busy).
    explicit RawHttpClient(int port);
    ~RawHttpClient();
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool connected() const { return m_fd >= 0; }

    // Sends all of `data` within `limit`; false when the peer is gone or the limit passed.
    bool send(std::string_view data, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    // Sends what the socket takes without waiting: the bytes taken (0 when its buffer is full),
    // or -1 when the peer is gone.
    long sendSome(std::string_view data);
    // Reads one answer: the head, then a body of Content-Length bytes. An answer without a length
    // (a stream) ends with its head. Nothing when the limit passed or the peer closed first.
    std::optional<Response> readResponse(std::chrono::milliseconds limit);
    // Reads and drops until the peer closes (end or reset); false when still open after `limit`.
    bool waitClosed(std::chrono::milliseconds limit);
    // Waits until the socket takes more bytes (or the peer is gone), at most `limit`.
    void waitWritable(std::chrono::milliseconds limit);
    void close();

private:
    // Reads what is there into m_in; false on end, reset, or nothing within `limit`.
    bool readMore(std::chrono::milliseconds limit);

    int m_fd = -1;
    std::string m_in;
};

} // namespace veln::test
