// One attribute value read from or written to another application's accessibility tree. Reads are
// typed: asking for a string when the element answered a number gives nothing, which callers
// treat as "no value". Plain value; any thread.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace veln {

// The platform's reference to one accessibility element (a control, a window, an application or the
// system-wide element). Two references denote the same element when the pointers are equal.
class AXElementObject {
public:
    virtual ~AXElementObject() = default;
};
using AXElement = std::shared_ptr<AXElementObject>;

// A character range in UTF-16 units.
struct AXRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const AXRange&) const = default;
};

// Opaque positions inside a web area's text. Only the web area that made them understands them.
struct AXTextMarker {
    std::uint64_t document = 0;
    std::int64_t offset = 0;
    bool operator==(const AXTextMarker&) const = default;
};

struct AXTextMarkerRange {
    AXTextMarker start;
    AXTextMarker end;
    bool operator==(const AXTextMarkerRange&) const = default;
};

struct AXURL {
    std::string absoluteString;
    bool operator==(const AXURL&) const = default;
};

class AXValue;
using AXArray = std::vector<AXValue>;
using AXDictionary = std::vector<std::pair<std::string, AXValue>>;

class AXValue {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Point, Size,
                                 Rect, AXRange, AXElement, AXArray, AXDictionary, AXURL, AXTextMarker,
                                 AXTextMarkerRange>;

    AXValue() = default;
    AXValue(bool v) : m_storage(v) {}
    AXValue(int v) : m_storage(std::int64_t(v)) {}
    AXValue(std::int64_t v) : m_storage(v) {}
    AXValue(double v) : m_storage(v) {}
    AXValue(std::string v) : m_storage(std::move(v)) {}
    AXValue(const char* v) : m_storage(std::string(v)) {}
    AXValue(Point v) : m_storage(v) {}
    AXValue(Size v) : m_storage(v) {}
    AXValue(Rect v) : m_storage(v) {}
    AXValue(AXRange v) : m_storage(v) {}
    AXValue(AXElement v) : m_storage(std::move(v)) {}
    AXValue(AXArray v) : m_storage(std::move(v)) {}
    AXValue(AXDictionary v) : m_storage(std::move(v)) {}
    AXValue(AXURL v) : m_storage(std::move(v)) {}
    AXValue(AXTextMarker v) : m_storage(v) {}
    AXValue(AXTextMarkerRange v) : m_storage(v) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(m_storage); }
    const Storage& storage() const { return m_storage; }

    std::optional<std::string> asString() const& { return get<std::string>(); }
    // A value about to go (a reply read in place) hands its text over: a field may hold a long document.
    std::optional<std::string> asString() &&
    {
        if (std::string* v = std::get_if<std::string>(&m_storage))
            return std::move(*v);
        return std::nullopt;
    }
    std::optional<bool> asBool() const { return get<bool>(); }
    // Integers and floating numbers both read as a number; only integers read as an integer.
    std::optional<double> asNumber() const;
    std::optional<std::int64_t> asInteger() const { return get<std::int64_t>(); }
    std::optional<Point> asPoint() const { return get<Point>(); }
    std::optional<Size> asSize() const { return get<Size>(); }
    std::optional<Rect> asRect() const { return get<Rect>(); }
    std::optional<AXRange> asRange() const { return get<AXRange>(); }
    std::optional<AXURL> asURL() const { return get<AXURL>(); }
    std::optional<AXTextMarker> asTextMarker() const { return get<AXTextMarker>(); }
    std::optional<AXTextMarkerRange> asTextMarkerRange() const { return get<AXTextMarkerRange>(); }
    // A null element reads as nothing.
    AXElement asElement() const;
    // A list whose every entry is an element; a list holding anything else reads as nothing.
    std::optional<std::vector<AXElement>> asElements() const;
    std::optional<AXArray> asArray() const { return get<AXArray>(); }
    std::optional<AXDictionary> asDictionary() const { return get<AXDictionary>(); }
    // The entry of a dictionary value, or nothing.
    std::optional<AXValue> entry(std::string_view key) const;

private:
    template <typename T>
    std::optional<T> get() const
    {
        if (const T* v = std::get_if<T>(&m_storage))
            return *v;
        return std::nullopt;
    }

    Storage m_storage;
};

} // namespace veln
