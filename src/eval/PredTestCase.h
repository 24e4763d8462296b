// The prediction test suite's cases and results: the case file's shape (a suite of cases, each
// with its teaching, behaviour events, typed text and expectations), its strict reading, and the
// row each case leaves. Plain values; main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::PredTest {

// A word accepted after the text that preceded it.
struct Teach {
    std::string word;
    std::string ctx;
    bool operator==(const Teach&) const = default;
};

// A behaviour event before the typing; `age` in seconds before the moment of typing.
struct Ev {
    std::string kind;
    std::string text;
    std::optional<double> age;
    bool operator==(const Ev&) const = default;
};

struct Case {
    // The keys of a case object in the file.
    enum class K { id, category, modality, profile, teach, events, typed, expectAny, expectAbsent, reps };

    std::string id;
    std::string category = "uncategorized";
    // Where the context came from; "completion" switches on the completion rule.
    std::string modality = "none";
    std::string profile;
    std::vector<Teach> teach;
    std::vector<Ev> events;
    std::string typed;
    std::vector<std::string> expectAny;
    std::vector<std::string> expectAbsent;
    // How many times the whole teach list is taught.
    int reps = 5;

    bool operator==(const Case&) const = default;
};

std::string_view toString(Case::K key);

struct Suite {
    std::vector<Case> cases;
};

struct Row {
    Case c;
    // What the arbiter let through; "" when nothing is shown.
    std::string shown;
    // "llm", "foundation" or "—".
    std::string src;
    bool ok = false;
    bool leaked = false;
    std::string brief;
};

// Reads a case file. A missing required key, a value of the wrong type anywhere or a negative
// "reps" makes the whole file unusable: nothing, with the reason in `error`.
std::optional<Suite> decodeSuite(std::string_view bytes, std::string* error = nullptr);

} // namespace veln::PredTest
