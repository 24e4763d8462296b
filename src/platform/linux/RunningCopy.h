// One running copy per user session. The first launch holds an advisory lock on a file in the
// session's runtime folder (the kernel drops it with the process, so a crashed copy blocks
// nothing) and listens beside it on a socket only this user can reach; a later launch finds the
// lock held and asks the first, over that socket, to reopen. Claimed on main before anything else
// starts; the listener waits on a thread of its own and hands each request to main.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace veln::linux_platform {

class RunningCopy {
public:
    static constexpr const char* lockName = "veln.lock";
    static constexpr const char* socketName = "veln.sock";

    struct Claim {
        // Set when this process is the first copy: it holds the lock while this object lives.
        std::unique_ptr<RunningCopy> first;
        // Another copy holds the lock.
        bool otherRuns = false;
        // Why no lock could be taken at all (the folder or the file refused); empty otherwise.
        std::string error;
    };

    // What a later launch asks for: to reopen, or to reopen and be shown as well (it was started
    // to be seen, from the application menu).
    enum class Request { reopen, show };

    // Takes the lock in `folder` (made private to this user first).
    static Claim claim(const std::filesystem::path& folder);
    // Asks the copy that holds the lock in `folder` to reopen; its answer (the address of its
    // page), or nothing when it did not answer within `timeout` (it may still be starting).
    static std::optional<std::string> askToReopen(const std::filesystem::path& folder, Millis timeout,
                                                  Request request = Request::reopen);

    ~RunningCopy();
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    // Starts answering later launches: `onReopen` runs on main for each with what it asked and
    // answers the text sent back. False when the socket could not be made (the lock still keeps
    // a second copy out).
    bool serve(std::function<std::string(Request)> onReopen);

private:
    RunningCopy(std::filesystem::path folder, int lockFd);
    void listen();

    std::filesystem::path m_folder;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    // Made on main by serve(); the listener hands it each accepted request's descriptor.
    std::function<void(int client, Request request)> m_answer;
    MainLoop::Poster m_main;
    std::thread m_listener;
    // Last: requests handed to main after this object is gone are answered by nobody.
    AliveToken m_alive;
};

} // namespace veln::linux_platform
