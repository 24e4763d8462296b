// Claims movies, video and other audiovisual content and reads nothing from them: such a file in
// front yields no snapshot. Stateless.
#pragma once

#include "context/DocumentReader.h"

namespace veln {

class VideoReader final : public DocumentReader {
public:
    bool canRead(const UniformType& type) const override
    {
        return type.conforms(UniformType::movie()) || type.conforms(UniformType::video())
            || type.conforms(UniformType::audiovisualContent());
    }
    std::optional<DocumentSnapshot> read(const std::filesystem::path&) const override { return std::nullopt; }
};

} // namespace veln
