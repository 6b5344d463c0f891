// The window's size and place kept between runs: the file's text both ways, what is refused,
// and its reading and writing whatever stands at its path (a FIFO, a link, a folder).
// Depends on: platform/sdl/window_place.h, tests/scratch.h, tests/program_run.h (files).
// Owns: no globals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/sdl/window_place.h"
#include "tests/program_run.h"
#include "tests/scratch.h"

namespace fs = std::filesystem;

namespace {

using pc::PictureRect;

TEST(WindowPlace, TheFileSaysWidthHeightXAndY) {
  struct Case {
    const char* text;
    bool ok;
    PictureRect want;  // x, y, w, h
  };
  const Case cases[] = {
      {"960 720 100 50\n", true, {100, 50, 960, 720}},
      {"# a comment\n\n700 525 -20 0", true, {-20, 0, 700, 525}},
      {"700 525 16384 -16384\n", true, {16384, -16384, 700, 525}},
      {"", false, {}},
      {"# nothing else\n", false, {}},
      {"700 525 10\n", false, {}},
      {"700 525 10 10 5\n", false, {}},
      {"0 525 10 10\n", false, {}},
      {"700 -5 10 10\n", false, {}},
      {"700 525 16385 10\n", false, {}},
      {"700 525 99999999999999999999 10\n", false, {}},
      {"700x525 10 10\n", false, {}},
      {"700 525 1e3 10\n", false, {}},
      {"- 525 10 10\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PictureRect got{1, 2, 3, 4};
    EXPECT_EQ(pc::ParseWindowPlace(c.text, &got), c.ok);
    const PictureRect want = c.ok ? c.want : PictureRect{1, 2, 3, 4};
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
  }
  PictureRect back;
  ASSERT_TRUE(pc::ParseWindowPlace(pc::FormatWindowPlace({-7, 30, 800, 600}), &back));
  EXPECT_EQ(back.x, -7);
  EXPECT_EQ(back.w, 800);
}

TEST(WindowPlace, KeptSafelyAndReadOnlyFromARegularFile) {
  const fs::path dir = vumo_test::ScratchFolder("window-place");
  const std::string file = (dir / pc::kWindowPlaceFile).string();
  PictureRect r;
  std::string why;
  EXPECT_FALSE(pc::LoadWindowPlace(file, &r, &why));
  EXPECT_EQ(why, "") << "no file: the window's own size, without a word";

  ASSERT_TRUE(pc::SaveWindowPlace(file, {12, 34, 640, 480}, &why)) << why;
  ASSERT_TRUE(pc::LoadWindowPlace(file, &r, &why)) << why;
  EXPECT_EQ(r.x, 12);
  EXPECT_EQ(r.y, 34);
  EXPECT_EQ(r.w, 640);
  EXPECT_EQ(r.h, 480);

  // A link planted at the file is replaced, and what it points to is left alone.
  const fs::path target = dir / "elsewhere.txt";
  vumo_test::WriteFile(target, "keep me");
  fs::remove(file);
  fs::create_symlink(target, file);
  ASSERT_TRUE(pc::SaveWindowPlace(file, {1, 2, 700, 500}, &why)) << why;
  EXPECT_EQ(vumo_test::ReadFile(target), "keep me");
  EXPECT_FALSE(fs::is_symlink(file));

  // A FIFO is refused without waiting on it, and so is a folder; a file of nonsense is named.
  fs::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(pc::LoadWindowPlace(file, &r, &why));
  EXPECT_NE(why, "");
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_FALSE(pc::LoadWindowPlace(file, &r, &why));
  EXPECT_NE(why, "");
  fs::remove(file);
  vumo_test::WriteFile(file, "big\n");
  EXPECT_FALSE(pc::LoadWindowPlace(file, &r, &why));
  EXPECT_NE(why.find(pc::kWindowPlaceFile), std::string::npos) << why;
}

}  // namespace
