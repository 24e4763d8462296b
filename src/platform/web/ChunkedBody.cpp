#include "platform/web/ChunkedBody.h"

#include <algorithm>
#include <string_view>

namespace veln::web {

namespace {

// A size line with room for extensions, and all framing of one body.
constexpr std::size_t kMaxLine = 1024;
constexpr std::size_t kMaxFraming = 64 * 1024;

} // namespace

ChunkedBody::Status ChunkedBody::feed(std::string& input, std::string& body)
{
    std::size_t at = 0;
    Status status = Status::more;
    auto line = [&](std::string_view& out) {
        const auto end = input.find("\r\n", at);
        if (end == std::string::npos) {
            // Room for the line's own end, of which the first byte may be here already.
            if (input.size() - at > kMaxLine + 1)
                status = Status::malformed;
            return false;
        }
        if (end - at > kMaxLine) {
            status = Status::malformed;
            return false;
        }
        out = std::string_view(input).substr(at, end - at);
        m_framing += end - at + 2;
        if (m_framing > kMaxFraming) {
            status = Status::malformed;
            return false;
        }
        at = end + 2;
        return true;
    };
    while (status == Status::more) {
        if (m_part == Part::size) {
            std::string_view text;
            if (!line(text))
                break;
            const std::string_view digits = text.substr(0, text.find(';'));
            std::size_t size = 0;
            std::size_t count = 0;
            for (char c : digits) {
                int v = -1;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else if (c == ' ' || c == '\t')
                    break;
                if (v < 0 || ++count > 15) {
                    status = Status::malformed;
                    break;
                }
                size = size * 16 + static_cast<std::size_t>(v);
            }
            if (status != Status::more)
                break;
            if (count == 0) {
                status = Status::malformed;
                break;
            }
            // Refused as soon as it is announced: its bytes are never read.
            if (size > m_limit - std::min(m_limit, body.size())) {
                status = Status::tooLarge;
                break;
            }
            m_left = size;
            m_part = size == 0 ? Part::trailer : Part::data;
        } else if (m_part == Part::data) {
            const std::size_t take = std::min(m_left, input.size() - at);
            body.append(input, at, take);
            at += take;
            m_left -= take;
            if (m_left > 0)
                break;
            m_part = Part::dataEnd;
        } else if (m_part == Part::dataEnd) {
            if (input.size() - at < 2)
                break;
            if (input.compare(at, 2, "\r\n") != 0) {
                status = Status::malformed;
                break;
            }
            at += 2;
            m_framing += 2;
            m_part = Part::size;
        } else {
            std::string_view text;
            if (!line(text))
                break;
            if (text.empty())
                status = Status::done;
        }
    }
    if (status == Status::more || status == Status::done)
        input.erase(0, at);
    return status;
}

} // namespace veln::web
