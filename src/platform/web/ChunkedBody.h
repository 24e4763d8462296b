// Reads a request body sent in chunks, piece by piece as it arrives, and stops at a limit: once
// the chunks announced pass it, nothing more is read. The framing it may spend on the way (size
// lines, extensions, trailers) is bounded too. One per request; the server's thread.
#pragma once

#include <cstddef>
#include <string>

namespace veln::web {

class ChunkedBody {
public:
    enum class Status { more, done, tooLarge, malformed };

    explicit ChunkedBody(std::size_t limit = 0) : m_limit(limit) {}

    // Takes what it can from the front of `input` (erasing it there) and appends the body's bytes
    // to `body`. After `done` the input holds what followed the body; after `tooLarge` or
    // `malformed` it is left as it was.
    Status feed(std::string& input, std::string& body);

private:
    enum class Part { size, data, dataEnd, trailer };

    std::size_t m_limit;
    Part m_part = Part::size;
    std::size_t m_left = 0;
    // Bytes of framing taken so far.
    std::size_t m_framing = 0;
};

} // namespace veln::web
