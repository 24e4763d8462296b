// Whole-file writes of the learned stores (AtomicFile::atomicWrite) on one background thread, in
// the order they were asked for, so that typing never waits for the disk's flushes. flush() waits
// until every write asked for before it is done (termination, and writers that must see their
// file on disk). Process-wide; any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace veln::BackgroundFiles {

// Queues the write; `done` (when given) hears whether it succeeded, on the writer's thread.
void write(std::filesystem::path path, std::string bytes, std::function<void(bool ok)> done = {});
// Waits for every write queued so far. Never call it from `done`.
void flush();

} // namespace veln::BackgroundFiles
