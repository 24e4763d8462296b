// "events.jsonl" from any bytes. Properties: every event that loads writes back a line that reads
// as the same event; loading compacts the file to exactly the persisted kinds memory holds, so a
// second load gives those again and leaves the file as it was.
#include "FuzzTarget.h"

#include "base/AtomicFile.h"
#include "base/Text.h"
#include "context/BehaviorStore.h"

namespace veln::fuzz {

namespace {

bool same(const BehaviorEvent& a, const BehaviorEvent& b)
{
    return a.t == b.t && a.kind == b.kind && a.source == b.source && a.text == b.text;
}

bool same(const std::vector<BehaviorEvent>& a, const std::vector<BehaviorEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> seeds()
{
    loop();
    const auto file = freshFolder("seed-events") / "events.jsonl";
    BehaviorStore store(file);
    store.log(BehaviorEvent::Kind::appFocus, "com.apple.mail", "Writing an email in Mail");
    store.log(BehaviorEvent::Kind::browserView, "com.google.Chrome",
              "Looking at Harbour works \xE2\x80\x94 port.example.com/timetable");
    store.log(BehaviorEvent::Kind::search, "com.google.Chrome", "crane hire \"north quay\"\nrates\\2026");
    store.log(BehaviorEvent::Kind::recipient, "com.apple.mail", "Replying to Ann K\xC3\xA9ller \xF0\x9F\x98\x80");
    std::vector<std::string> out{AtomicFile::read(file, BehaviorStore::maxFileBytes).bytes};
    out.push_back(out.front() + "{\"t\":1e300,\"kind\":\"search\",\"source\":\"x\",\"text\":\"y\"}\n{\"t\":");
    return out;
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    fuzz::loop();
    const std::string_view bytes = fuzz::asText(data, size);
    // Line by line, as the store reads them.
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        if (auto event = BehaviorEvent::fromJsonLine(bytes.substr(start, end - start))) {
            const std::string line = event->toJsonLine();
            VELN_FUZZ_CHECK(line.find('\n') == std::string::npos);
            VELN_FUZZ_CHECK(text::isValidUtf8(line));
            auto again = BehaviorEvent::fromJsonLine(line);
            VELN_FUZZ_CHECK(again.has_value());
            VELN_FUZZ_CHECK(again->toJsonLine() == line);
        }
        start = end + 1;
    }

    const auto file = fuzz::freshFolder("events") / "events.jsonl";
    AtomicFile::atomicWrite(file, bytes);
    std::vector<BehaviorEvent> first;
    {
        BehaviorStore store(file);
        first = store.events.get();
        VELN_FUZZ_CHECK(first.size() <= BehaviorStore::cap);
        for (const auto& event : first)
            VELN_FUZZ_CHECK(fuzz::same(*BehaviorEvent::fromJsonLine(event.toJsonLine()), event));
    }
    const auto compacted = AtomicFile::read(file, BehaviorStore::maxFileBytes);
    BehaviorStore again(file);
    // Lines of the kinds this store never writes are read once, then compacted away.
    std::erase_if(first, [](const BehaviorEvent& e) { return BehaviorStore::isMemoryOnly(e.kind); });
    VELN_FUZZ_CHECK(fuzz::same(again.events.get(), first));
    VELN_FUZZ_CHECK(AtomicFile::read(file, BehaviorStore::maxFileBytes).bytes == compacted.bytes);
    return 0;
}
