// Claims images and reads nothing from them: an image in front yields no snapshot. Stateless.
#pragma once

#include "context/DocumentReader.h"

namespace veln {

class ImageReader final : public DocumentReader {
public:
    bool canRead(const UniformType& type) const override { return type.conforms(UniformType::image()); }
    std::optional<DocumentSnapshot> read(const std::filesystem::path&) const override { return std::nullopt; }
};

} // namespace veln
