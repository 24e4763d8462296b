#include "platform/web/ChunkedBody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln::web {
namespace {

TEST(ChunkedBodyTest, ReadsChunksUpToTheLimitAndNoFurther)
{
    using Status = ChunkedBody::Status;
    std::string manyExtensions;
    for (int i = 0; i < 100; ++i)
        manyExtensions += "1;" + std::string(1000, 'e') + "\r\na\r\n";
    struct Row {
        const char* name;
        std::vector<std::string> pieces;
        std::size_t limit;
        Status status;
        std::string body;
        std::string left; // what stays in the input after the last piece
    };
    const Row rows[] = {
        {"one chunk", {"5\r\nhello\r\n0\r\n\r\n"}, 100, Status::done, "hello", ""},
        {"chunks with an extension and upper-case sizes", {"3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n"}, 100, Status::done,
         "abc0123456789", ""},
        {"trailers after the last chunk", {"1\r\na\r\n0\r\nX-Sum: 1\r\n\r\n"}, 100, Status::done, "a", ""},
        {"a byte at a time", {"5", "\r", "\n", "he", "llo", "\r", "\n0\r", "\n", "\r\n"}, 100, Status::done, "hello", ""},
        {"not all there yet", {"5\r\nhel"}, 100, Status::more, "hel", ""},
        {"the longest size line, split inside its end", {"1;" + std::string(1022, 'e') + "\r", "\na\r\n0\r\n\r\n"}, 100,
         Status::done, "a", ""},
        {"what follows the body stays", {"2\r\nab\r\n0\r\n\r\nGET / HTTP/1.1"}, 100, Status::done, "ab", "GET / HTTP/1.1"},
        {"exactly the limit", {"5\r\nhello\r\n0\r\n\r\n"}, 5, Status::done, "hello", ""},
        // Refused when announced: none of its bytes need to come.
        {"a chunk past the limit", {"5\r\n"}, 4, Status::tooLarge, "", "5\r\n"},
        {"chunks that pass it together", {"3\r\nabc\r\n", "3\r\n"}, 5, Status::tooLarge, "abc", "3\r\n"},
        {"a size beyond any counter", {"fffffffffffffffffff\r\n"}, 100, Status::malformed, "", "fffffffffffffffffff\r\n"},
        {"a size that is not one", {"zz\r\n"}, 100, Status::malformed, "", "zz\r\n"},
        {"no size at all", {"\r\n"}, 100, Status::malformed, "", "\r\n"},
        {"data longer than announced", {"1\r\naXY"}, 100, Status::malformed, "a", "1\r\naXY"},
        {"a size line that never ends", {std::string(2000, '1')}, 1u << 20, Status::malformed, "", std::string(2000, '1')},
        // 1006 bytes of framing per chunk: the 66th size line passes 64 KiB.
        {"more framing than body", {manyExtensions}, 1u << 20, Status::malformed, std::string(65, 'a'), manyExtensions},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChunkedBody chunked(row.limit);
        std::string input;
        std::string body;
        Status status = Status::more;
        for (const auto& piece : row.pieces) {
            ASSERT_EQ(status, Status::more) << "ended before all pieces came";
            input += piece;
            status = chunked.feed(input, body);
        }
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(body, row.body);
        EXPECT_EQ(input, row.left);
    }
}

} // namespace
} // namespace veln::web
