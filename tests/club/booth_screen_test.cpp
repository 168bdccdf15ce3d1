// The DJ booth's deck screen: the strip the painter draws, every status the
// screen update can end in (with the file that reports it), the two texture
// sources, the draw cadence and gates, and the file's cadence and form in
// every state, a beat count that is not a number included.
#include "club/booth_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "beat/state.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "tests/support/club_world.h"
#include "tests/support/doubles/club_stage.h"
#include "tests/support/json/json_reader.h"
#include "tests/support/plugin_state.h"

namespace {

using club::Club;

// 4096 bytes a row, which is 1024 pixels of 4 bytes each, matching the 1024 x 1024, 32-bit raster
// the booth reports.
constexpr uint32_t kStride = 4096;

// The buffer is prefilled with the fill byte, so any pixel the painter leaves untouched still
// holds that value.
std::vector<uint8_t> Painted(double beat, uint8_t fill = 0xAB) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kStride) * 1024, fill);
  club::PaintDeckStrip(pixels.data(), kStride, beat);
  return pixels;
}

// Address of pixel (x, y): the row offset y times the stride, plus four bytes per pixel.
const uint8_t* Pixel(const std::vector<uint8_t>& p, int x, int y) {
  return &p[static_cast<size_t>(y) * kStride + 4u * x];
}

// Column x at beat 1 must equal column x + 19 at beat 0. Columns 912 and 913 hold the fixed play
// line, so they are skipped on both sides of the comparison.
TEST(DeckPainter, StripScrollsNineteenColumnsPerBeat) {
  const std::vector<uint8_t> zero = Painted(0.0), one = Painted(1.0);
  for (int y = club::kDeckFirstRow; y <= club::kDeckLastRow; ++y)
    for (int x = club::kDeckFirstColumn; x + 19 <= club::kDeckLastColumn; ++x) {
      if (x == 912 || x == 913 || x + 19 == 912 || x + 19 == 913) continue;
      ASSERT_EQ(std::memcmp(Pixel(one, x, y), Pixel(zero, x + 19, y), 4), 0) << x << "," << y;
    }
  // The wave is there: both colours show on a column of beat 0.
  bool wave = false, background = false;
  for (int y = club::kDeckFirstRow; y <= club::kDeckLastRow; ++y) {
    wave |= Pixel(zero, 870, y)[0] == 0xE8;
    background |= Pixel(zero, 870, y)[0] == 0x16;
  }
  EXPECT_TRUE(wave && background);
}

TEST(DeckPainter, PlayLineAndNothingOutsideTheStrip) {
  // Includes huge, negative and NaN beats. However the beat turns into a column shift, the painter
  // must write only inside the strip and only the three colours checked below.
  for (double beat : {0.0, 3.25, -7.5, 1e9, 1e18, 1e30, -std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(beat);
    const std::vector<uint8_t> p = Painted(beat);
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1024; ++x) {
        const uint8_t* px = Pixel(p, x, y);
        // The strip is the inclusive rectangle of columns 865 to 1006 and rows 479 to 503.
        const bool inside = x >= 865 && x <= 1006 && y >= 479 && y <= 503;
        if (!inside) {
          ASSERT_TRUE(px[0] == 0xAB && px[1] == 0xAB && px[2] == 0xAB && px[3] == 0xAB) << x << "," << y;
        } else if (x == 912 || x == 913) {
          ASSERT_TRUE(px[0] == 0xFF && px[1] == 0xFF && px[2] == 0xFF && px[3] == 0xFF) << x << "," << y;
        } else {
          const bool wave = px[0] == 0xE8 && px[1] == 0xD5 && px[2] == 0x14 && px[3] == 0xFF;
          const bool background = px[0] == 0x16 && px[1] == 0x0D && px[2] == 0x08 && px[3] == 0xFF;
          ASSERT_TRUE(wave || background) << x << "," << y;
          // The wave is at least five rows high around row 491 and leaves
          // the strip's first and last rows to the background.
          if (y >= 489 && y <= 493) {
            ASSERT_TRUE(wave) << x << "," << y;
          }
          if (y == 479 || y == 503) {
            ASSERT_TRUE(background) << x << "," << y;
          }
        }
      }
  }
}

struct BoothScreen : ::testing::Test {
  clubworld::ClubWorld world{8};
  sim::ClubStage stage{world.game()};
  // The starting tick. SetUp and Advance set the host clock to the same value, so the writer's
  // clock and the frame tick agree.
  uint64_t now = 300000;

  void SetUp() override {
    // Opens every gate and sets the beat that the file reports as 12.5; the Gates test closes them
    // one at a time.
    Club().LocalCrowd = 1;
    Club().PlayerInClubRoom = 1;
    platform::host::SetTickMs(now);
    stage.BuildStage();
    beat::Beat().BeatCount = 12.5;
  }
  void Update(bool paused = false) {
    core::FrameContext frame;
    frame.tickMs = now;
    frame.paused = paused;
    club::UpdateBoothScreen(frame);
  }
  void Advance(uint64_t ms) {
    now += ms;
    platform::host::SetTickMs(now);
  }
  std::string Text() const { return testing_support::ReadStatusFile(world.folder() + "QuorlatineDeckScreens.json"); }
  testing_support::Json File() const {
    const testing_support::Json j = testing_support::Json::parse(Text());
    EXPECT_FALSE(j.is_discarded()) << Text();
    return j;
  }
  // Keeps only the log lines with the CDJ display prefix, one for each status that was reported.
  std::vector<std::string> DisplayLines() const {
    std::vector<std::string> out;
    for (const std::string& l : world.Log())
      if (l.rfind("CDJ display: ", 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(BoothScreen, PaintsTheBoothTextureAndReports) {
  Update();
  EXPECT_EQ(Text(),
            "{\"status\":\"updated\",\"texture_source\":\"material\",\"updated_frames\":1,\"beat\":12.5,\"width\":1024,"
            "\"height\":1024,\"depth\":32,\"format\":5}");
  EXPECT_EQ(DisplayLines(), std::vector<std::string>{"CDJ display: updated"});
  EXPECT_EQ(stage.locks, 1);
  EXPECT_FALSE(stage.locked());
  // The expected buffer is painted over zeros, so the whole raster, outside the strip too, must
  // match a painting onto a zeroed buffer.
  const std::vector<uint8_t> want = Painted(12.5, 0);
  EXPECT_EQ(std::memcmp(stage.pixels(), want.data(), want.size()), 0);

  // Not again before 66 ms; then again, the file once a second.
  Advance(65);
  Update();
  EXPECT_EQ(stage.locks, 1);
  Advance(1);
  Update();
  EXPECT_EQ(stage.locks, 2);
  EXPECT_EQ(File()["updated_frames"], 1);
  Advance(1000 - 66);
  Update();
  EXPECT_EQ(File()["updated_frames"], 3);
  // The status never changed, so there is still a single display line.
  EXPECT_EQ(DisplayLines().size(), 1u);
}

TEST_F(BoothScreen, TextureFromAClumpOrTheDictionary) {
  stage.SetBoothObject(sim::ClubStage::BoothObject::Clump);
  Update();
  EXPECT_EQ(File()["texture_source"], "material");
  EXPECT_EQ(File()["status"], "updated");
  stage.SetTextureInMaterials(false);
  // The second draw succeeds through the dictionary texture. The file still names the material
  // source, because the unchanged status is not rewritten until a second has passed.
  Advance(66);
  Update();
  EXPECT_EQ(File()["status"], "updated");
  EXPECT_EQ(stage.locks, 2);
  Advance(1000);
  Update();
  EXPECT_EQ(File()["texture_source"], "txd-store fallback");
}

// Each failure is a status of its own, with what was known when it ended.
TEST_F(BoothScreen, EveryFailureIsAStatus) {
  struct Case {
    const char* status;
    const char* source;
    bool raster;
    std::function<void(sim::ClubStage&)> arrange;
  } cases[] = {
      {"booth model unavailable", "none", false, [](sim::ClubStage& s) { s.DropModelInfo(); }},
      {"booth not streamed", "none", false,
       [](sim::ClubStage& s) { s.SetBoothObject(sim::ClubStage::BoothObject::None); }},
      {"booth texture unavailable", "none", false,
       [](sim::ClubStage& s) {
         s.SetTextureInMaterials(false);
         s.SetTxdSlot(-1);
       }},
      {"booth texture unavailable", "none", false,
       [](sim::ClubStage& s) {
         s.SetTextureInMaterials(false);
         s.SetTxdSlot(sim::ClubStage::kTxdSlots);
       }},
      {"unsupported atlas format", "material", true, [](sim::ClubStage& s) { s.SetRaster(512, 512, 32, 7); }},
      {"unsupported atlas format", "material", true, [](sim::ClubStage& s) { s.SetRaster(1024, 1024, 16, 3); }},
      {"raster lock failed", "material", true, [](sim::ClubStage& s) { s.failLock = true; }},
      {"unsupported raster stride", "material", true, [](sim::ClubStage& s) { s.SetRaster(1024, 1024, 32, 5, 2048); }},
      {"raster unlock failed", "material", true, [](sim::ClubStage& s) { s.failUnlock = true; }},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + std::to_string(n));
    // A fresh stage for each case, the previous status showing.
    sim::ClubStage fresh{world.game()};
    fresh.BuildStage();
    c.arrange(fresh);
    Advance(1000);
    Update();
    const testing_support::Json j = File();
    EXPECT_EQ(j["status"], c.status);
    EXPECT_EQ(j["texture_source"], c.source);
    EXPECT_EQ(j["updated_frames"], 0);
    // The four raster fields appear only for the cases that reached the raster.
    EXPECT_EQ(j.contains("width"), c.raster);
    EXPECT_FALSE(fresh.locked());
    EXPECT_EQ(DisplayLines().back(), std::string("CDJ display: ") + c.status);
    ++n;
  }
  // The file from the last case still carries the 1024-wide raster.
  const testing_support::Json j = File();
  EXPECT_EQ(j["width"], 1024);
  // A 512 x 512 atlas names all four fields.
  sim::ClubStage small{world.game()};
  small.BuildStage();
  small.SetRaster(512, 512, 32, 7);
  Advance(1000);
  Update();
  EXPECT_EQ(
      Text(),
      "{\"status\":\"unsupported atlas format\",\"texture_source\":\"material\",\"updated_frames\":0,\"beat\":12.5,"
      "\"width\":512,\"height\":512,\"depth\":32,\"format\":7}");
}

// Nothing is drawn off 1.0 EN, without the club, with the player outside or
// the game paused.
TEST_F(BoothScreen, Gates) {
  // Each gate is closed alone. None of the four updates locks the raster or writes the file, and
  // once all gates are open one update locks once.
  profiles::Verified().IsRetailExecutable = false;
  Update();
  profiles::Verified().IsRetailExecutable = true;
  Club().LocalCrowd = 0;
  Update();
  Club().LocalCrowd = 1;
  Club().PlayerInClubRoom = 0;
  Update();
  Club().PlayerInClubRoom = 1;
  Update(/*paused=*/true);
  EXPECT_EQ(stage.locks, 0);
  EXPECT_TRUE(Text().empty());
  Update();
  EXPECT_EQ(stage.locks, 1);
}

// A changed status writes at once with one line; the same status rewrites the
// file once a second; every state parses, a beat that is not a number too.
TEST_F(BoothScreen, FileCadenceAndForm) {
  // Calls the writer directly to drive its timing without any drawing.
  const club::BoothRaster raster{1024, 1024, 32, 5};
  club::WriteDeckScreens("raster lock failed", 0, "material", &raster);
  beat::Beat().BeatCount = std::numeric_limits<double>::quiet_NaN();
  // After 999 ms with the same status nothing is rewritten, so the file still shows the earlier
  // beat of 12.5 and not the NaN.
  Advance(999);
  club::WriteDeckScreens("raster lock failed", 0, "material", &raster);
  EXPECT_EQ(File()["beat"], 12.5);
  // At a full second the same status is rewritten, and the NaN beat comes out as JSON null.
  Advance(1);
  club::WriteDeckScreens("raster lock failed", 0, "material", &raster);
  EXPECT_TRUE(File()["beat"].is_null());
  // A new status is written straight away, even with no time passed since the last write.
  club::WriteDeckScreens("updated", 4, "txd-store fallback", &raster);
  EXPECT_EQ(File()["status"], "updated");
  // A null raster leaves width, height, depth and format out of the file.
  club::WriteDeckScreens("booth model unavailable", 4, "none", nullptr);
  EXPECT_EQ(Text(),
            "{\"status\":\"booth model unavailable\",\"texture_source\":\"none\",\"updated_frames\":4,\"beat\":null}");
  EXPECT_EQ(DisplayLines(), (std::vector<std::string>{"CDJ display: raster lock failed", "CDJ display: updated",
                                                      "CDJ display: booth model unavailable"}));
}

}  // namespace
