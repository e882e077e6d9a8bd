// The off-screen picture of the core: a rectangle of 32-bit pixels with a few
// unclipped drawing primitives, laid out so that a Qt QImage::Format_RGB32 can
// show the buffer as it is.
#pragma once

#include <cstdint>
#include <vector>

namespace halvorn {

// Bytes in memory: blue, green, red, alpha. As a 32-bit number (0xAARRGGBB)
// blue is the low byte.
struct TPixel {
  std::uint8_t mBlue = 0;
  std::uint8_t mGreen = 0;
  std::uint8_t mRed = 0;
  std::uint8_t mAlpha = 0;

  static constexpr TPixel FromValue(std::uint32_t ParaValue) {
    return TPixel{static_cast<std::uint8_t>(ParaValue), static_cast<std::uint8_t>(ParaValue >> 8),
                  static_cast<std::uint8_t>(ParaValue >> 16), static_cast<std::uint8_t>(ParaValue >> 24)};
  }
  constexpr std::uint32_t Value() const {
    return static_cast<std::uint32_t>(mBlue) | (static_cast<std::uint32_t>(mGreen) << 8) |
           (static_cast<std::uint32_t>(mRed) << 16) | (static_cast<std::uint32_t>(mAlpha) << 24);
  }
  constexpr void SetValue(std::uint32_t ParaValue) { *this = FromValue(ParaValue); }

  friend constexpr bool operator==(const TPixel&, const TPixel&) = default;
};

static_assert(sizeof(TPixel) == 4, "a pixel is four bytes");

using PPixel = TPixel*;

class TPixelMap {
 public:
  std::int32_t Width() const { return mWidth; }
  void SetWidth(std::int32_t ParaValue);
  std::int32_t Height() const { return mHeight; }
  void SetHeight(std::int32_t ParaValue);
  std::int32_t Area() const { return mArea; }
  // Null while the map has no pixels.
  TPixel* Memory() { return mPixel.empty() ? nullptr : mPixel.data(); }
  const TPixel* Memory() const { return mPixel.empty() ? nullptr : mPixel.data(); }

  // None of the drawing operations clips: the caller keeps every point inside.
  void PutPixel(std::int32_t ParaX, std::int32_t ParaY, TPixel ParaColor) { At(ParaX, ParaY) = ParaColor; }
  void FilledBox(std::int32_t ParaX1, std::int32_t ParaY1, std::int32_t ParaX2, std::int32_t ParaY2,
                 TPixel ParaColor);
  // Draws only lines of exactly 45 degrees (or a single point).
  void DiagonalLine(std::int32_t ParaX1, std::int32_t ParaY1, std::int32_t ParaX2, std::int32_t ParaY2,
                    TPixel ParaColor);
  void HorizontalLine(std::int32_t ParaX1, std::int32_t ParaX2, std::int32_t ParaY, TPixel ParaColor);
  void VerticalLine(std::int32_t ParaX, std::int32_t ParaY1, std::int32_t ParaY2, TPixel ParaColor);

  PPixel Lixel(std::int32_t ParaIndex) { return &mPixel[static_cast<std::size_t>(ParaIndex)]; }
  PPixel Pixel(std::int32_t ParaX, std::int32_t ParaY) { return &At(ParaX, ParaY); }
  // The top-left pixel serves as the transparent colour key.
  bool IsTransparent(std::int32_t ParaX, std::int32_t ParaY) const {
    return mPixel[Index(ParaX, ParaY)].Value() == mPixel[0].Value();
  }

 private:
  std::size_t Index(std::int32_t ParaX, std::int32_t ParaY) const {
    return static_cast<std::size_t>(ParaX) + static_cast<std::size_t>(ParaY) * static_cast<std::size_t>(mWidth);
  }
  TPixel& At(std::int32_t ParaX, std::int32_t ParaY) { return mPixel[Index(ParaX, ParaY)]; }
  void Resize();

  std::vector<TPixel> mPixel;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  std::int32_t mArea = 0;
};

}  // namespace halvorn
