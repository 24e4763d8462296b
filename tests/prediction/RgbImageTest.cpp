// Resizing images for the vision model: exact sizes, averaged and replicated pixels, and what an
// invalid image gives.
#include "prediction/RgbImage.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

RgbImage filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    RgbImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), {r, g, b});
    return image;
}

TEST(RgbImageTest, ResizingGivesTheAskedSizeAndBlendsNeighbours)
{
    // Two columns, black and white: halving the width meets both in the middle.
    const RgbImage stripes{2, 1, {0, 0, 0, 255, 255, 255}};
    EXPECT_EQ(stripes.resized(1, 1).pixels, (std::vector<std::uint8_t>{128, 128, 128}));

    const auto grown = filled(3, 2, 10, 20, 30).resized(512, 512);
    EXPECT_EQ(grown, filled(512, 512, 10, 20, 30)) << "a flat colour stays flat at any size";

    const auto wide = filled(1024, 300, 1, 2, 3);
    EXPECT_EQ(wide.resized(1024, 300), wide);

    EXPECT_FALSE((RgbImage{2, 2, {1, 2, 3}}).resized(4, 4).isValid()) << "too few pixels for the size";
    EXPECT_FALSE(filled(2, 2, 0, 0, 0).resized(0, 4).isValid());
}

} // namespace
} // namespace veln
