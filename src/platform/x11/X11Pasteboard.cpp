#include "platform/x11/X11Pasteboard.h"

#include "platform/x11/X11WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace veln::x11 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view passwordHint = "x-kde-passwordManagerHint";
// Events of our own window kept for the read that waits on them; older ones are dropped.
constexpr std::size_t maxQueuedReadEvents = 64;

// The type a target of the selection holds, and how much it is preferred over other targets of the
// same type (lower first); nothing for targets that describe the selection or repeat a text.
struct TargetType {
    std::string type;
    int rank = 0;
};

std::optional<TargetType> typeOfTarget(std::string_view name)
{
    static const std::map<std::string_view, TargetType> known{
        {"UTF8_STRING", {std::string(PasteboardType::string), 0}},
        {"text/plain;charset=utf-8", {std::string(PasteboardType::string), 1}},
        {"STRING", {std::string(PasteboardType::string), 2}},
        {"text/plain", {std::string(PasteboardType::string), 3}},
        {"text/rtf", {std::string(PasteboardType::rtf), 1}},
        {"application/rtf", {std::string(PasteboardType::rtf), 2}},
        {"text/richtext", {std::string(PasteboardType::rtf), 3}},
        {"image/png", {std::string(PasteboardType::png), 1}},
        {"image/tiff", {std::string(PasteboardType::tiff), 1}},
        {"text/uri-list", {std::string(PasteboardType::fileURL), 1}},
        {passwordHint, {std::string(PasteboardType::concealed), 1}},
    };
    static const std::set<std::string_view> descriptive{"TARGETS",          "TIMESTAMP",       "MULTIPLE", "SAVE_TARGETS",
                                                        "DELETE",           "INSERT_SELECTION", "INSERT_PROPERTY",
                                                        "COMPOUND_TEXT",    "TEXT"};
    if (auto it = known.find(name); it != known.end())
        return it->second;
    if (descriptive.contains(name) || name.starts_with("text/plain"))
        return std::nullopt;
    return TargetType{std::string(name), 0}; // our own names, and everything else under its name
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The text in Latin-1; nothing when it holds characters beyond it.
std::optional<std::string> utf8ToLatin1(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string> uriLines(std::string_view list)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < list.size()) {
        auto end = list.find('\n', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string line(list.substr(start, end - start));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
            line.pop_back();
        if (!line.empty() && line.front() != '#')
            out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

const std::string* firstOfType(const std::vector<PasteboardItem>& items, std::string_view type)
{
    for (const auto& item : items) {
        if (const std::string* d = item.data(type))
            return d;
    }
    return nullptr;
}

} // namespace

struct X11Pasteboard::Connection {
    Display* display = nullptr;
    Window window = 0;
    std::chrono::milliseconds timeout;
    int fixesEventBase = 0;
    Atom clipboard = 0;
    Atom targetsAtom = 0;
    Atom timestampAtom = 0;
    Atom incr = 0;
    Atom property = 0;     // where owners put what we asked for
    Atom timeProperty = 0; // touched to learn the server's time

    std::atomic<std::int64_t> count{0};

    // Shared with the calling threads.
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    bool owned = false;
    std::vector<PasteboardItem> served;

    // The pasteboard's thread only.
    int wake = -1;
    std::thread thread;
    Time ownedSince = CurrentTime;
    std::map<std::string, Atom> atoms;
    std::map<Atom, std::string> names;
    std::deque<XEvent> readEvents;
    struct Outgoing {
        Window requestor;
        Atom property;
        Atom type;
        std::string data;
        std::size_t offset = 0;
        Clock::time_point lastProgress;
    };
    std::vector<Outgoing> outgoing;
    // What the current owner offers, read once per change.
    struct Snapshot {
        std::int64_t count = -1;
        bool ownerHung = false;
        std::optional<std::vector<Atom>> targets;
        std::map<Atom, std::optional<std::pair<Atom, std::string>>> content;
    } snapshot;

    ~Connection()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wakeUp();
        if (thread.joinable())
            thread.join();
        if (wake >= 0)
            ::close(wake);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    Atom atom(const std::string& name)
    {
        if (auto it = atoms.find(name); it != atoms.end())
            return it->second;
        const Atom a = XInternAtom(display, name.c_str(), False);
        atoms[name] = a;
        names[a] = name;
        return a;
    }

    std::string nameOf(Atom a)
    {
        if (auto it = names.find(a); it != names.end())
            return it->second;
        char* n = XGetAtomName(display, a);
        std::string name = n ? n : "";
        if (n)
            XFree(n);
        names[a] = name;
        atoms[name] = a;
        return name;
    }

    void wakeUp()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    }

    // Runs `task` on the pasteboard's thread and answers its result; `fallback` when the thread does
    // not answer within the longest any of its bounded waits can add up to.
    template <class R>
    R call(std::function<R()> task, R fallback)
    {
        if (std::this_thread::get_id() == thread.get_id())
            return task();
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        {
            std::lock_guard lock(mutex);
            tasks.push_back([promise, task = std::move(task)] { promise->set_value(task()); });
        }
        wakeUp();
        if (future.wait_for(timeout * 40) != std::future_status::ready)
            return fallback;
        return future.get();
    }

    void run()
    {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            std::uint64_t drained = 0;
            [[maybe_unused]] auto got = ::read(wake, &drained, sizeof drained);
            std::deque<std::function<void()>> now;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                now.swap(tasks);
            }
            for (auto& task : now)
                task();
            processPending();
            dropStalledTransfers();
            ::poll(fds, 2, outgoing.empty() ? -1 : static_cast<int>(timeout.count()));
        }
    }

    void processPending()
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            dispatch(event);
        }
    }

    void dispatch(XEvent& event)
    {
        if (event.type == fixesEventBase + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            // Our own taking of the selection was counted by clearContents().
            if (notify.selection == clipboard && notify.owner != window)
                ++count;
            return;
        }
        switch (event.type) {
        case SelectionRequest:
            serve(event.xselectionrequest);
            return;
        case SelectionClear:
            if (event.xselectionclear.selection == clipboard) {
                std::lock_guard lock(mutex);
                owned = false;
                served.clear();
            }
            return;
        case PropertyNotify:
            if (event.xproperty.window == window) {
                queueReadEvent(event);
            } else if (event.xproperty.state == PropertyDelete) {
                continueTransfer(event.xproperty.window, event.xproperty.atom);
            }
            return;
        case SelectionNotify:
            if (event.xselection.requestor == window)
                queueReadEvent(event);
            return;
        default:
            return;
        }
    }

    void queueReadEvent(const XEvent& event)
    {
        readEvents.push_back(event);
        if (readEvents.size() > maxQueuedReadEvents)
            readEvents.pop_front();
    }

    // The first event of our window that `match` accepts, serving everything else meanwhile;
    // nothing once `deadline` passed.
    std::optional<XEvent> waitFor(const std::function<bool(const XEvent&)>& match, Clock::time_point deadline)
    {
        for (;;) {
            for (auto it = readEvents.begin(); it != readEvents.end(); ++it) {
                if (match(*it)) {
                    XEvent found = *it;
                    readEvents.erase(it);
                    return found;
                }
            }
            if (XPending(display) > 0) {
                processPending();
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()) + 1);
        }
    }

    // The server's time now, for taking the selection as ICCCM asks.
    Time serverTime()
    {
        readEvents.clear();
        XChangeProperty(display, window, timeProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XFlush(display);
        auto event = waitFor(
            [&](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.atom == timeProperty; },
            Clock::now() + timeout);
        return event ? event->xproperty.time : CurrentTime;
    }

    // Brings the count up to every change the server reported before now.
    void catchUp()
    {
        XSync(display, False);
        processPending();
        if (snapshot.count != count) {
            snapshot = Snapshot{};
            snapshot.count = count;
        }
    }

    // -- Reading another program's selection --------------------------------------------------

    struct PropertyValue {
        Atom type = None;
        std::string bytes;
    };

    std::optional<PropertyValue> takeProperty()
    {
        Atom type = None;
        int format = 0;
        unsigned long itemCount = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format, &itemCount,
                               &after, &data)
                != Success
            || type == None) {
            if (data)
                XFree(data);
            return std::nullopt;
        }
        // Xlib hands 32-bit items as longs.
        const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        PropertyValue value{type, std::string(reinterpret_cast<const char*>(data), itemCount * unit)};
        XFree(data);
        return value;
    }

    // The owner's content for one target; nothing when it refuses, or does not answer in time (then
    // the owner counts as hung until the next change).
    std::optional<PropertyValue> convert(Atom target)
    {
        if (snapshot.ownerHung)
            return std::nullopt;
        readEvents.clear();
        XDeleteProperty(display, window, property);
        XConvertSelection(display, clipboard, target, property, window, CurrentTime);
        XFlush(display);
        auto notify = waitFor(
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.selection == clipboard && e.xselection.target == target;
            },
            Clock::now() + timeout);
        if (!notify) {
            snapshot.ownerHung = true;
            return std::nullopt;
        }
        if (notify->xselection.property == None)
            return std::nullopt;
        auto value = takeProperty();
        if (!value || value->type != incr)
            return value;
        // A large transfer: the owner puts each piece once we took the one before.
        PropertyValue whole;
        for (;;) {
            auto more = waitFor(
                [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                },
                Clock::now() + timeout);
            if (!more) {
                snapshot.ownerHung = true;
                return std::nullopt;
            }
            auto piece = takeProperty();
            if (!piece)
                continue; // the notice of the INCR announcement itself
            if (piece->bytes.empty())
                return whole;
            whole.type = piece->type;
            whole.bytes += piece->bytes;
        }
    }

    bool someoneOwns() { return XGetSelectionOwner(display, clipboard) != None; }

    const std::vector<Atom>& targets()
    {
        if (!snapshot.targets) {
            std::vector<Atom> list;
            if (someoneOwns()) {
                if (auto value = convert(targetsAtom)) {
                    const auto* longs = reinterpret_cast<const long*>(value->bytes.data());
                    for (std::size_t i = 0; i < value->bytes.size() / sizeof(long); ++i)
                        list.push_back(static_cast<Atom>(longs[i]));
                }
            }
            snapshot.targets = std::move(list);
        }
        return *snapshot.targets;
    }

    // Our type -> the best target holding it, in the order the owner lists them.
    std::vector<std::pair<std::string, Atom>> typedTargets()
    {
        std::vector<std::pair<std::string, Atom>> out;
        std::map<std::string, int> ranks;
        for (const Atom a : targets()) {
            auto mapped = typeOfTarget(nameOf(a));
            if (!mapped)
                continue;
            const std::string type = mapped->type;
            auto it = std::find_if(out.begin(), out.end(), [&type](const auto& p) { return p.first == type; });
            if (it == out.end()) {
                out.emplace_back(mapped->type, a);
                ranks[mapped->type] = mapped->rank;
            } else if (mapped->rank < ranks[mapped->type]) {
                it->second = a;
                ranks[mapped->type] = mapped->rank;
            }
        }
        return out;
    }

    std::optional<std::string> contentOf(Atom target)
    {
        auto it = snapshot.content.find(target);
        if (it == snapshot.content.end()) {
            std::optional<std::pair<Atom, std::string>> value;
            if (auto v = convert(target))
                value = std::make_pair(v->type, std::move(v->bytes));
            it = snapshot.content.emplace(target, std::move(value)).first;
        }
        if (!it->second)
            return std::nullopt;
        if (nameOf(target) == "STRING")
            return latin1ToUtf8(it->second->second);
        return it->second->second;
    }

    std::vector<std::string> remoteTypes()
    {
        std::vector<std::string> out;
        for (const auto& [type, target] : typedTargets())
            out.push_back(type);
        return out;
    }

    std::optional<std::string> remoteData(std::string_view type)
    {
        for (const auto& [t, target] : typedTargets()) {
            if (t != type)
                continue;
            auto content = contentOf(target);
            if (content && type == PasteboardType::fileURL) {
                auto uris = uriLines(*content);
                return uris.empty() ? std::nullopt : std::optional<std::string>(uris.front());
            }
            return content;
        }
        return std::nullopt;
    }

    std::vector<PasteboardItem> remoteItems()
    {
        std::vector<PasteboardItem> out;
        PasteboardItem first;
        std::vector<std::string> moreFiles;
        for (const auto& [type, target] : typedTargets()) {
            auto content = contentOf(target);
            if (!content)
                continue;
            if (type == PasteboardType::fileURL) {
                // One item per file, as the owner's list names them.
                auto uris = uriLines(*content);
                if (uris.empty())
                    continue;
                first.entries.emplace_back(type, uris.front());
                moreFiles.assign(uris.begin() + 1, uris.end());
            } else {
                first.entries.emplace_back(type, std::move(*content));
            }
        }
        if (!first.entries.empty())
            out.push_back(std::move(first));
        for (auto& uri : moreFiles)
            out.push_back(PasteboardItem{{{std::string(PasteboardType::fileURL), std::move(uri)}}});
        return out;
    }

    // -- Owning the selection ------------------------------------------------------------------

    std::vector<std::string> offeredTargets(const std::vector<PasteboardItem>& items)
    {
        std::vector<std::string> out{"TARGETS", "TIMESTAMP"};
        auto add = [&](std::string name) {
            if (std::find(out.begin(), out.end(), name) == out.end())
                out.push_back(std::move(name));
        };
        for (const auto& item : items) {
            for (const auto& [type, bytes] : item.entries) {
                if (type == PasteboardType::string) {
                    add("UTF8_STRING");
                    add("text/plain;charset=utf-8");
                    add("text/plain");
                    if (utf8ToLatin1(bytes))
                        add("STRING");
                } else if (type == PasteboardType::rtf) {
                    add("text/rtf");
                } else if (type == PasteboardType::png) {
                    add("image/png");
                } else if (type == PasteboardType::tiff) {
                    add("image/tiff");
                } else if (type == PasteboardType::fileURL) {
                    add("text/uri-list");
                } else if (type == PasteboardType::concealed) {
                    add(type);
                    add(std::string(passwordHint));
                } else {
                    add(type);
                }
            }
        }
        return out;
    }

    // What we serve for a target of that name.
    std::optional<std::string> servedContent(const std::vector<PasteboardItem>& items, const std::string& target)
    {
        if (target == "UTF8_STRING" || target.starts_with("text/plain")) {
            const std::string* s = firstOfType(items, PasteboardType::string);
            return s ? std::optional<std::string>(*s) : std::nullopt;
        }
        if (target == "STRING") {
            const std::string* s = firstOfType(items, PasteboardType::string);
            return s ? utf8ToLatin1(*s) : std::nullopt;
        }
        if (target == "text/uri-list") {
            std::string list;
            for (const auto& item : items) {
                if (const std::string* uri = item.data(PasteboardType::fileURL))
                    list += *uri + "\r\n";
            }
            return list.empty() ? std::nullopt : std::optional<std::string>(list);
        }
        if (target == passwordHint)
            return firstOfType(items, PasteboardType::concealed) ? std::optional<std::string>("secret") : std::nullopt;
        std::string_view type = target;
        if (target == "text/rtf")
            type = PasteboardType::rtf;
        else if (target == "image/png")
            type = PasteboardType::png;
        else if (target == "image/tiff")
            type = PasteboardType::tiff;
        const std::string* d = firstOfType(items, type);
        return d ? std::optional<std::string>(*d) : std::nullopt;
    }

    void serve(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Clients of old name no property: the target's name stands for it.
        const Atom into = request.property == None ? request.target : request.property;
        std::vector<PasteboardItem> items;
        bool own = false;
        {
            std::lock_guard lock(mutex);
            own = owned;
            if (own)
                items = served;
        }
        if (own && request.selection == clipboard && request.owner == window) {
            if (request.target == targetsAtom) {
                std::vector<long> list;
                for (const auto& name : offeredTargets(items))
                    list.push_back(static_cast<long>(atom(name)));
                XChangeProperty(display, request.requestor, into, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.property = into;
            } else if (request.target == timestampAtom) {
                const long time = static_cast<long>(ownedSince);
                XChangeProperty(display, request.requestor, into, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&time), 1);
                reply.property = into;
            } else if (auto content = servedContent(items, nameOf(request.target))) {
                send(request.requestor, into, request.target, std::move(*content));
                reply.property = into;
            }
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }

    void send(Window requestor, Atom into, Atom type, std::string content)
    {
        if (content.size() <= incrementBytes) {
            XChangeProperty(display, requestor, into, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(content.data()), static_cast<int>(content.size()));
            return;
        }
        // In pieces: each one once the requestor took the one before.
        XSelectInput(display, requestor, PropertyChangeMask);
        const long size = static_cast<long>(content.size());
        XChangeProperty(display, requestor, into, incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
        outgoing.push_back({requestor, into, type, std::move(content), 0, Clock::now()});
    }

    void continueTransfer(Window requestor, Atom into)
    {
        auto it = std::find_if(outgoing.begin(), outgoing.end(),
                               [&](const Outgoing& o) { return o.requestor == requestor && o.property == into; });
        if (it == outgoing.end())
            return;
        const std::size_t piece = std::min(incrementBytes, it->data.size() - it->offset);
        XChangeProperty(display, requestor, into, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->data.data() + it->offset), static_cast<int>(piece));
        XFlush(display);
        it->offset += piece;
        it->lastProgress = Clock::now();
        // The empty piece that ends the transfer was just put.
        if (piece == 0)
            outgoing.erase(it);
    }

    void dropStalledTransfers()
    {
        const auto now = Clock::now();
        std::erase_if(outgoing, [&](const Outgoing& o) { return now - o.lastProgress > timeout * 10; });
    }

    // Before we close, the session's clipboard manager (where there is one) copies what we own, so
    // the user's clipboard outlives the program.
    void handOver()
    {
        std::vector<PasteboardItem> items;
        {
            std::lock_guard lock(mutex);
            if (!owned || served.empty())
                return;
            items = served;
        }
        const Atom manager = atom("CLIPBOARD_MANAGER");
        if (XGetSelectionOwner(display, manager) == None)
            return;
        const Atom save = atom("SAVE_TARGETS");
        std::vector<long> list;
        for (const auto& name : offeredTargets(items)) {
            if (name != "TARGETS" && name != "TIMESTAMP")
                list.push_back(static_cast<long>(atom(name)));
        }
        XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        readEvents.clear();
        XConvertSelection(display, manager, save, property, window, CurrentTime);
        XFlush(display);
        // The manager reads every target from us meanwhile: waitFor serves it.
        waitFor([&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.selection == manager; },
                Clock::now() + timeout * 4);
    }

    std::int64_t takeSelection()
    {
        catchUp();
        const Time time = serverTime();
        XSetSelectionOwner(display, clipboard, window, time);
        const bool ours = XGetSelectionOwner(display, clipboard) == window;
        {
            std::lock_guard lock(mutex);
            owned = ours;
            served.clear();
        }
        ownedSince = time;
        snapshot = Snapshot{};
        return ++count;
    }
};

std::shared_ptr<X11Pasteboard> X11Pasteboard::open(std::chrono::milliseconds timeout)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    // A requestor window may vanish mid-transfer.
    ignoreXErrors();
    auto c = std::make_unique<Connection>();
    c->display = display;
    c->timeout = timeout;
    c->fixesEventBase = eventBase;
    c->window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                              CopyFromParent, 0, nullptr);
    XSelectInput(display, c->window, PropertyChangeMask);
    c->clipboard = c->atom("CLIPBOARD");
    c->targetsAtom = c->atom("TARGETS");
    c->timestampAtom = c->atom("TIMESTAMP");
    c->incr = c->atom("INCR");
    c->property = c->atom("VELN_SELECTION");
    c->timeProperty = c->atom("VELN_TIME");
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), c->clipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                   | XFixesSelectionClientCloseNotifyMask);
    XSync(display, False);
    c->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Connection* raw = c.get();
    c->thread = std::thread([raw] { raw->run(); });
    return std::shared_ptr<X11Pasteboard>(new X11Pasteboard(std::move(c)));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

X11Pasteboard::~X11Pasteboard()
{
    Connection& c = *m_connection;
    c.call<bool>([&c] {
        c.handOver();
        return true;
    }, false);
}

std::int64_t X11Pasteboard::changeCount() const
{
    Connection& c = *m_connection;
    return c.call<std::int64_t>([&c] {
        c.catchUp();
        return c.count.load();
    }, c.count.load());
}

std::int64_t X11Pasteboard::clearContents()
{
    Connection& c = *m_connection;
    return c.call<std::int64_t>([&c] { return c.takeSelection(); }, c.count.load());
}

bool X11Pasteboard::setString(std::string_view value, std::string_view type)
{
    return setData(value, type);
}

bool X11Pasteboard::setData(std::string_view bytes, std::string_view type)
{
    std::lock_guard lock(m_connection->mutex);
    if (!m_connection->owned)
        return false;
    auto& items = m_connection->served;
    if (items.empty())
        items.emplace_back();
    auto& entries = items.front().entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == type; });
    if (it != entries.end())
        it->second = std::string(bytes);
    else
        entries.emplace_back(std::string(type), std::string(bytes));
    return true;
}

bool X11Pasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    std::lock_guard lock(m_connection->mutex);
    if (!m_connection->owned)
        return false;
    m_connection->served.insert(m_connection->served.end(), items.begin(), items.end());
    return true;
}

std::optional<std::string> X11Pasteboard::string(std::string_view type) const
{
    return data(type);
}

std::optional<std::string> X11Pasteboard::data(std::string_view type) const
{
    Connection& c = *m_connection;
    return c.call<std::optional<std::string>>([&c, type]() -> std::optional<std::string> {
        c.catchUp();
        {
            std::lock_guard lock(c.mutex);
            if (c.owned) {
                if (c.served.empty())
                    return std::nullopt;
                const std::string* d = c.served.front().data(type);
                return d ? std::optional<std::string>(*d) : std::nullopt;
            }
        }
        return c.remoteData(type);
    }, std::nullopt);
}

std::vector<std::string> X11Pasteboard::types() const
{
    Connection& c = *m_connection;
    return c.call<std::vector<std::string>>([&c] {
        c.catchUp();
        {
            std::lock_guard lock(c.mutex);
            if (c.owned) {
                std::vector<std::string> out;
                for (const auto& item : c.served) {
                    for (const auto& [type, bytes] : item.entries) {
                        if (std::find(out.begin(), out.end(), type) == out.end())
                            out.push_back(type);
                    }
                }
                return out;
            }
        }
        return c.remoteTypes();
    }, {});
}

std::vector<PasteboardItem> X11Pasteboard::items() const
{
    Connection& c = *m_connection;
    return c.call<std::vector<PasteboardItem>>([&c] {
        c.catchUp();
        {
            std::lock_guard lock(c.mutex);
            if (c.owned)
                return c.served;
        }
        return c.remoteItems();
    }, {});
}

} // namespace veln::x11
