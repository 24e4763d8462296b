#include "base/BackgroundFiles.h"

#include "base/AtomicFile.h"
#include "base/SerialExecutor.h"

#include <future>

namespace veln::BackgroundFiles {

namespace {
// Drained on destruction: a write asked for is never dropped at exit.
SerialExecutor& writer()
{
    static SerialExecutor executor("app.tarno.files", SerialExecutor::OnDestroy::drain);
    return executor;
}
} // namespace

void write(std::filesystem::path path, std::string bytes, std::function<void(bool ok)> done)
{
    writer().submit([path = std::move(path), bytes = std::move(bytes), done = std::move(done)] {
        const bool ok = !AtomicFile::atomicWrite(path, bytes);
        if (done)
            done(ok);
    });
}

void flush()
{
    std::promise<void> reached;
    auto future = reached.get_future();
    writer().submit([&reached] { reached.set_value(); });
    future.wait();
}

} // namespace veln::BackgroundFiles
