// Uniform types: what kind of content a file holds, named by a reverse-DNS identifier and placed in
// a tree in which a type conforms to its parents ("public.comma-separated-values-text" is a kind
// of "public.text", which is a kind of "public.data"). The tree is a fixed built-in table of the
// types the system deals with; an identifier it does not hold is unknown. A plain value; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class UniformType {
public:
    // Nothing for an identifier the table does not hold.
    static std::optional<UniformType> withIdentifier(std::string_view identifier);
    // The type whose file name extension this is (any letter case) and that conforms to
    // `conformingTo`; nothing when there is none.
    static std::optional<UniformType> withFilenameExtension(std::string_view extension, const UniformType& conformingTo);

    static UniformType item();
    static UniformType data();
    static UniformType directory();
    static UniformType folder();
    static UniformType text();
    static UniformType plainText();
    static UniformType rtf();
    static UniformType rtfd();
    static UniformType pdf();
    static UniformType spreadsheet();
    static UniformType image();
    static UniformType movie();
    static UniformType video();
    static UniformType audiovisualContent();

    const std::string& identifier() const { return m_identifier; }
    // True for the type itself and every type above it in the tree.
    bool conforms(const UniformType& other) const;
    // Every identifier this type conforms to, itself first.
    std::vector<std::string> supertypes() const;

    bool operator==(const UniformType&) const = default;

private:
    explicit UniformType(std::string identifier) : m_identifier(std::move(identifier)) {}
    std::string m_identifier;
};

} // namespace veln
