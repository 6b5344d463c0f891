// The two blits every picture of the game is made with, DrawSprite and EraseSprite: where a
// picture lands (one column left of x), its transparent 0 bytes, rows that run on past
// column 319 or into Vaddr2's spare rows, and the bytes before and after a buffer, which
// no picture may touch.
// Depends on: tests/game_fixture.h, screen/blit.h, game/state.h. Owns: no globals.
#include <cstdint>
#include <vector>

#include "screen/blit.h"
#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

constexpr uint8_t kPlayfield = 70;
constexpr uint32_t kW = 4, kH = 3;
// A 4 x 3 picture with transparent holes in each row.
const std::vector<uint8_t> kPicture = {
    5, 0, 6, 7,
    0, 8, 0, 9,
    10, 11, 12, 0,
};

class Blit : public GameTest {};

TEST_F(Blit, PicturesLandWhereTheGameExpectsAndNeverOutsideTheBuffer) {
  enum class Buf { kVaddr2, kOther };
  struct Row {
    const char* name;
    Buf buf;
    int x, y;
    long first;  // where the top-left pixel lands: byte 320 y + x - 1
  };
  const Row rows[] = {
      {"x 10, y 50", Buf::kOther, 10, 50, 50 * 320 + 9},
      {"x 1: column 0", Buf::kOther, 1, 0, 0},
      {"past column 319: the next row", Buf::kOther, 318, 10, 10 * 320 + 317},
      {"below row 199 of Vaddr2", Buf::kVaddr2, 100, 210, 210 * 320 + 99},
      {"x 0, y 0: one byte before the buffer", Buf::kOther, 0, 0, -1},
      {"x 0, y 0 on Vaddr2", Buf::kVaddr2, 0, 0, -1},
      {"above the buffer", Buf::kOther, 50, -2, -2 * 320 + 49},
      {"the buffer's last byte", Buf::kOther, 320, 199, 63999},
      {"across the end of a plain buffer", Buf::kOther, 200, 198, 198 * 320 + 199},
      {"across the end of Vaddr2", Buf::kVaddr2, 159, 261, 261 * 320 + 158},
      {"wholly past the end of Vaddr2", Buf::kVaddr2, 10, 270, 270 * 320 + 9},
  };
  OwnedSprite sprite = MakeSprite(kW, kH, kPicture);
  GuardedBuffer vaddr2(kVaddr2Bytes), other(kFrameBytes);
  Vaddr2 = vaddr2.data();
  for (bool erase : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << (erase ? "EraseSprite, " : "DrawSprite, ") << r.name);
      GuardedBuffer& b = r.buf == Buf::kVaddr2 ? vaddr2 : other;
      const long limit = r.buf == Buf::kVaddr2 ? kVaddr2Bytes : kFrameBytes;
      b.Fill(kSentinel);
      EraseColor = 33;
      if (erase) {
        EraseSprite(r.x, r.y, sprite.get(), static_cast<char>(kPlayfield), b.data());
      } else {
        DrawSprite(r.x, r.y, sprite.get(), b.data());
      }
      EXPECT_EQ(EraseColor, 33);
      // The picture's opaque pixels at first + 320 j + k, those inside the buffer only.
      std::vector<int> want(static_cast<size_t>(b.end() - b.first()), kSentinel);
      for (uint32_t j = 0; j < kH; ++j)
        for (uint32_t k = 0; k < kW; ++k) {
          const long at = r.first + 320L * j + k;
          const uint8_t px = kPicture[j * kW + k];
          if (px && at >= 0 && at < limit) want[static_cast<size_t>(at - b.first())] = erase ? kPlayfield : px;
        }
      EXPECT_TRUE(SameBytes(b.first(), b.end(), [&](long i) { return b.at(i); },
                            [&](long i) { return want[static_cast<size_t>(i - b.first())]; }));
    }
  }
}

TEST_F(Blit, EraseRestoresThePlayfieldUnderTheOpaquePixels) {
  const int positions[][2] = {{50, 60}, {1, 0}, {318, 100}, {100, 205}};
  OwnedSprite sprite = MakeSprite(kW, kH, kPicture);
  for (const auto& p : positions) {
    SCOPED_TRACE(testing::Message() << "at (" << p[0] << ", " << p[1] << ")");
    // The playfield, with other pictures' pixels where this one is transparent.
    std::memset(Vaddr2, kPlayfield, kVaddr2Bytes);
    for (uint32_t j = 0; j < kH; ++j)
      for (uint32_t k = 0; k < kW; ++k)
        if (!kPicture[j * kW + k]) Vaddr2[320L * (p[1] + j) + p[0] - 1 + k] = static_cast<char>(200 + k);
    const std::vector<char> before(Vaddr2, Vaddr2 + kVaddr2Bytes);
    DrawSprite(p[0], p[1], sprite.get(), Vaddr2);
    ASSERT_NE(std::vector<char>(Vaddr2, Vaddr2 + kVaddr2Bytes), before);
    EraseSprite(p[0], p[1], sprite.get(), static_cast<char>(kPlayfield), Vaddr2);
    EXPECT_EQ(std::vector<char>(Vaddr2, Vaddr2 + kVaddr2Bytes), before);
  }
}

}  // namespace
}  // namespace vumo_test
