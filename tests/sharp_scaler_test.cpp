// The picture's place in a drawable and the sharp scaler: 4:3 or square pixels with black
// bars, exact pixels at whole factors and blends only at pixel edges otherwise, and changed
// rows that redo only the output rows showing them.
// Depends on: platform/sharp_scaler.h. Owns: no globals.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/sharp_scaler.h"

namespace {

TEST(SharpPicture, FitsAt4To3OrSquarePixelsCentredWithBlackBars) {
  struct Case {
    int w, h;
    bool aspect;
    pc::PictureRect want;
  };
  const Case cases[] = {
      {960, 720, true, {0, 0, 960, 720}},      // the default window
      {1280, 1024, true, {0, 32, 1280, 960}},  // a 5:4 screen: bars above and below
      {1920, 1080, true, {240, 0, 1440, 1080}},
      {960, 600, false, {0, 0, 960, 600}},
      {960, 720, false, {0, 60, 960, 600}},
      {2560, 1600, true, {213, 0, 2133, 1600}},  // HiDPI drawable
  };
  for (const Case& c : cases) {
    pc::PictureRect r = pc::FitPicture(c.w, c.h, c.aspect);
    EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
  }
}

// A picture of vertical and horizontal stripes: pixel (x, y) is x % 2 + 2 * (y % 2).
struct Stripes {
  std::array<uint8_t, pc::kScreenBytes> picture;
  std::array<uint32_t, 256> lut{};
  Stripes() {
    for (int y = 0; y < pc::kScreenHeight; ++y)
      for (int x = 0; x < pc::kScreenWidth; ++x) picture[y * pc::kScreenWidth + x] = static_cast<uint8_t>(x % 2 + 2 * (y % 2));
    lut[0] = 0x000000;
    lut[1] = 0xFF0000;
    lut[2] = 0x0000FF;
    lut[3] = 0xFFFFFF;
  }
};

std::vector<uint32_t> Scale(const Stripes& s, int w, int h) {
  pc::SharpScaler scaler;
  scaler.Configure(w, h);
  scaler.Expand(s.picture.data(), s.lut.data(), 0, pc::kScreenHeight);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  scaler.Render(0, h, out.data(), static_cast<size_t>(w));
  return out;
}

TEST(SharpPicture, WholeFactorsGiveExactPixelsAndOthersBlendOnlyAtPixelEdges) {
  Stripes s;
  // 960 x 600 is 3 x 3: every output pixel is its picture pixel.
  std::vector<uint32_t> exact = Scale(s, 960, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 960; ++x)
      ASSERT_EQ(exact[y * 960 + x], s.lut[s.picture[(y / 3) * 320 + x / 3]]) << x << "," << y;
  // 960 x 720: columns exact; rows 3.6 each (an upscale by 4, then a linear fit), so
  // solid rows with at most one mixed row where two picture rows meet.
  std::vector<uint32_t> tall = Scale(s, 960, 720);
  int mixed = 0;
  bool last_mixed = false;
  for (int y = 0; y < 720; ++y) {
    uint32_t px = tall[y * 960 + 3];  // column 1 of the picture: colours 1 and 3 alternate
    bool is_mixed = px != 0xFF0000 && px != 0xFFFFFF;
    if (is_mixed) {
      ++mixed;
      EXPECT_EQ(px & 0xFF0000, 0xFF0000u) << y;  // red stays whole, green and blue are partial
      EXPECT_FALSE(last_mixed) << y;
    }
    last_mixed = is_mixed;
  }
  EXPECT_GT(mixed, 100);  // soft edges where 4 rows become 3.6
  EXPECT_LT(mixed, 200);
  for (int x = 0; x < 960; ++x) ASSERT_EQ(tall[x], s.lut[s.picture[x / 3]]);
}

TEST(SharpPicture, ChangedPictureRowsRedoOnlyTheOutputRowsThatShowThem) {
  pc::SharpScaler scaler;
  scaler.Configure(960, 720);
  int y0, y1;
  scaler.OutputRows(0, 200, &y0, &y1);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(y1, 720);
  scaler.OutputRows(100, 101, &y0, &y1);  // picture row 100 spans output rows 360..363.6
  EXPECT_LE(y0, 360);
  EXPECT_GE(y0, 359);
  EXPECT_GE(y1, 364);
  EXPECT_LE(y1, 365);
  // A changed row rendered alone matches a full render of the changed picture.
  Stripes s;
  scaler.Expand(s.picture.data(), s.lut.data(), 0, 200);
  s.picture[100 * 320 + 5] = 0;
  scaler.Expand(s.picture.data(), s.lut.data(), 100, 101);
  scaler.OutputRows(100, 101, &y0, &y1);
  std::vector<uint32_t> band(static_cast<size_t>(960) * (y1 - y0));
  scaler.Render(y0, y1, band.data(), 960);
  std::vector<uint32_t> full = Scale(s, 960, 720);
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < 960; ++x) ASSERT_EQ(band[(y - y0) * 960 + x], full[y * 960 + x]) << x << "," << y;
}

}  // namespace
