// The activity's context source, while its switch is on: each application that comes to the front
// (and a copy about to be used in it) as a behaviour event; at each tick the open document, and
// the page of the frontmost browser or of the browsers visible behind it as the recent context's
// screen line and a behaviour event. Slow page reads run off main and are dropped when the
// frontmost application changed meanwhile. Off, all of it leaves the stores. Made by its
// registration; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/SerialExecutor.h"
#include "context/ContextReader.h"
#include "state/ModelChoice.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace veln {

class DocumentContextService;

class ActivitySource final : public ContextReader {
public:
    // A copy is taken as about to be used when another application comes to the front within this.
    static constexpr double copyIntentWindowSeconds = 45;

    ActivitySource(const ContextReaderServices& services, DocumentContextService& documents);
    ~ActivitySource() override;

    void switched(bool on) override;
    void activityChanged(const std::string& bundleID, const Activity& activity) override;
    void tick(const ContextTick& tick) override;

    // The characters of a document's summary that go into its event: 100, 146 or 213.
    static std::size_t documentExcerptChars(ModelChoice tier);

private:
    void forget();
    void noteIntent(const std::string& bundleID, const Activity& activity);
    void captureDocument();
    void refreshBrowser(const std::string& bundle, bool force);
    // Commits a page line, or forgets the stored one when the line is empty; dropped when another
    // application came to the front meanwhile, unless forced.
    void applyBrowserLine(const std::string& bundle, bool force, const std::string& line);
    // The page line of the browser's focused window read from its accessibility tree; empty when
    // there is no page, no address or a sensitive one.
    std::string pageLineThroughAccessibility(const std::string& bundle);
    void commitBrowserLine(const std::string& line, const std::string& bundle);

    ContextReaderServices m_services;
    DocumentContextService& m_documents;
    std::optional<std::string> m_lastBrowserKey;
    std::optional<std::string> m_lastBrowserBundle;
    // The page line last read through the tree of each browser, with the window title it showed.
    struct PageRead {
        std::int32_t pid = 0;
        std::string title;
        std::string line;
    };
    std::map<std::string, PageRead> m_pagesRead;
    // Browsers with a script query queued or running; one at a time per browser.
    std::set<std::string> m_browserQueries;
    AliveToken m_alive;
    // Last: the browser scripts block their thread for up to two seconds each; a query still
    // running when the source goes finishes before anything else is destroyed.
    std::unique_ptr<SerialExecutor> m_browserWorker;
};

} // namespace veln
