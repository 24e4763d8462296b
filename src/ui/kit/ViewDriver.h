// Drives a hosted view as a person would, for tests: finds a node by id or by the text it shows,
// clicks, toggles, selects, types, presses keys, moves the virtual clock, and reads what a node
// shows. Actions go through the same dispatch the page uses, each to the nearest node (the one
// found or an ancestor) that has the action, as a click on a button's label reaches the button.
// find() throws unless exactly one node matches; acting on a hidden or disabled node, or on one
// that left the tree, throws. Main thread, on a virtual clock.
#pragma once

#include "base/Clock.h"
#include "platform/KeyEvent.h"
#include "ui/kit/WindowHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veln::ui {

struct Query {
    enum class By { id, text };
    By by = By::id;
    std::string value;
};
inline Query byId(std::string id) { return {Query::By::id, std::move(id)}; }
inline Query byText(std::string text) { return {Query::By::text, std::move(text)}; }

class ViewDriver {
public:
    class Handle {
    public:
        Handle(ViewDriver& driver, std::string id) : m_driver(&driver), m_id(std::move(id)) {}

        Handle& click();
        // Sets the switch to `on` (what the user meant, not "flip").
        Handle& toggle(bool on);
        // Flips the switch from what it shows now.
        Handle& toggle();
        // Chooses the option with this key.
        Handle& select(const std::string& key);
        // Appends to the text of a field or editor, one assignment per character as typing does.
        Handle& type(const std::string& text);
        // Replaces the whole text of a field or editor.
        Handle& setText(const std::string& text);
        Handle& press(std::int64_t keyCode, std::uint64_t flags = 0);
        Handle& flags(std::uint64_t flags);

        bool present() const;
        // False when the node or an ancestor is disabled or hidden, or it left the tree.
        bool enabled() const;
        // What the node shows: its text, title or label (with its case applied), a field's text.
        std::string text() const;
        std::string prop(const std::string& name) const;
        const std::string& id() const { return m_id; }

    private:
        const Node& node() const;
        void act(ViewEvent event);
        ViewDriver* m_driver;
        std::string m_id;
    };

    explicit ViewDriver(std::shared_ptr<WindowHost> host);

    Handle find(const Query& query);
    std::vector<std::string> findAll(const Query& query);
    bool exists(const Query& query) { return !findAll(query).empty(); }
    // Return outside a text editor, as the page handles it: clicks the window's first button (in
    // tree order) marked as the default action. False, and nothing happens, when there is none or it
    // is disabled or hidden.
    bool pressReturn();
    std::string outline();
    const Node& tree();
    // Runs what the loop has to do now, renders included.
    void settle();
    // Moves the virtual clock, firing timers and rendering as it goes.
    void advance(Millis delta);
    WindowHost& host() { return *m_host; }

    // The text a node shows, by the rule of Handle::text().
    static std::string shownText(const Node& node);

private:
    std::shared_ptr<WindowHost> m_host;
};

} // namespace veln::ui
