// The menu panel: its place on screen, its row texts and one drawn frame as
// the game's font and rectangle functions receive it.
#include <gtest/gtest.h>

#include <cstdio>

#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "profiles/verified_build.h"
#include "tests/menu/menu_fixture.h"
#include "ui/menu_panel.h"
#include "ui/state.h"

using namespace beat;
using namespace ui;

namespace menu_test {
namespace {

// The expected values fit s as the smaller of width/640 and height/480, and sy as height/448. A
// width or height of zero or less falls back to 640 or 480 separately. At 1920x1080: s = 2.25, x0
// = 1920 - 232*2.25 = 1398, box.left = x0 - 8*s = 1380 and box.right = 1920 - 14*s = 1888.5. Also
// sy = 2.4107, y0 = 150*2.25 = 337.5, box.top = y0 - 8*sy = 318.21 and box.bottom = top + 242*sy =
// 901.61. At -5x1080 the x values are those for 640 while the y values still follow 1080.
TEST(MenuPanelGeometry, ScreenSizes) {
  struct Case {
    int32_t w, h;
    float s, sy, x0, y0, left, right, top, bottom;
  };
  const Case cases[] = {
      {1920, 1080, 2.25f, 2.410714f, 1398.0f, 337.5f, 1380.0f, 1888.5f, 318.2143f, 901.6071f},
      {640, 480, 1.0f, 1.0714286f, 408.0f, 150.0f, 400.0f, 626.0f, 141.42857f, 400.71429f},
      {0, 0, 1.0f, 1.0714286f, 408.0f, 150.0f, 400.0f, 626.0f, 141.42857f, 400.71429f},
      {-5, 1080, 1.0f, 2.410714f, 408.0f, 337.5f, 400.0f, 626.0f, 318.2143f, 901.6071f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const MenuPanelGeometry g = ComputeMenuPanelGeometry(c.w, c.h);
    EXPECT_NEAR(g.s, c.s, 1e-4);
    EXPECT_NEAR(g.sy, c.sy, 1e-4);
    EXPECT_NEAR(g.x0, c.x0, 1e-3);
    EXPECT_NEAR(g.y0, c.y0, 1e-3);
    EXPECT_NEAR(g.box.left, c.left, 1e-3);
    EXPECT_NEAR(g.box.right, c.right, 1e-3);
    EXPECT_NEAR(g.box.top, c.top, 1e-3);
    EXPECT_NEAR(g.box.bottom, c.bottom, 1e-3);
  }
  // 232 pixels from the right edge at 640 x 480.
  EXPECT_FLOAT_EQ(640.0f - ui::ComputeMenuPanelGeometry(640, 480).x0, 232.0f);
}

// Formats one row into a buffer of the fixed row size the panel uses and returns it as a string.
std::string Row(int row, const MenuRowValues& v) {
  char text[ui::kMenuRowTextChars];
  ui::FormatMenuRow(row, v, text, sizeof(text));
  return text;
}

// The 13 rows in their fixed order. Flags left false read OFF, and a free camera marked
// unavailable reads N/A. Amplitude has three decimals and BPM none.
TEST(MenuPanelRows, TextsAndValues) {
  ui::MenuRowValues v;
  v.enabled = true;
  v.allPeople = true;
  v.streetObjects = true;
  v.amplitude = 0.2;
  v.bpm = 135.0;
  v.freeCamera.unavailable = true;
  const char* expected[13] = {"Choose music file...",
                              "Bounce, cars + cutscenes [F6]: ON",
                              "Bikes, boats, aircraft: OFF",
                              "All people: ON",
                              "Vegetation: OFF",
                              "Buildings: OFF",
                              "Street objects: ON",
                              "Amplitude: - 0.200 +",
                              "BPM: - 135 +",
                              "DJ mode: OFF",
                              "Free camera, SA style: N/A",
                              "Reload Quorlatine.ini",
                              "Close"};
  for (int row = 0; row < 13; ++row) EXPECT_EQ(Row(row, v), expected[row]) << row;

  struct Case {
    const char* name;
    void (*change)(MenuRowValues&);
    int row;
    const char* text;
  };
  // The malibu flag changes the key in row 1 from F6 to F4. DJ mode replaces the BPM numbers with
  // the DJ clock and reads "waiting" until the clock is live. The free camera row reads N/A when
  // its third field is set. It reads "foot only" when the fourth is clear or the fifth is set.
  // 0.7499 rounds up to 0.750.
  const Case cases[] = {
      {"malibu key", [](MenuRowValues& x) { x.malibu = true; }, 1, "Bounce, cars + cutscenes [F4]: ON"},
      {"beat map", [](MenuRowValues& x) { x.beatMapInUse = true; }, 8, "BPM: - 135 + (beat map)"},
      {"DJ tempo", [](MenuRowValues& x) { x.djMode = true; }, 8, "BPM: DJ clock"},
      {"DJ waiting", [](MenuRowValues& x) { x.djMode = true; }, 9, "DJ mode: ON (waiting)"},
      {"DJ live", [](MenuRowValues& x) { x.djMode = x.djClockLive = true; }, 9, "DJ mode: ON (live)"},
      {"camera on, vehicles too",
       [](MenuRowValues& x) { x.freeCamera = {true, false, false, true, false}; }, 10, "Free camera, SA style: ON"},
      {"camera on foot only",
       [](MenuRowValues& x) { x.freeCamera = {true, false, false, false, false}; }, 10,
       "Free camera, SA (foot only): ON"},
      {"camera on, vehicle camera unavailable",
       [](MenuRowValues& x) { x.freeCamera = {true, false, false, true, true}; }, 10,
       "Free camera, SA (foot only): ON"},
      {"camera off", [](MenuRowValues& x) { x.freeCamera = {}; }, 10, "Free camera, SA style: OFF"},
      {"camera disengaged",
       [](MenuRowValues& x) { x.freeCamera = {true, false, true, false, false}; }, 10, "Free camera, SA style: N/A"},
      {"amplitude rounding", [](MenuRowValues& x) { x.amplitude = 0.7499; }, 7, "Amplitude: - 0.750 +"},
  };
  for (const Case& c : cases) {
    // Each case starts from a copy of the base values and changes one thing.
    ui::MenuRowValues x = v;
    c.change(x);
    EXPECT_EQ(Row(c.row, x), c.text) << c.name;
  }

  char line[ui::kMenuLineChars];
  // The selected line is prefixed with "- " and an unselected one with three spaces.
  ui::FormatMenuLine(12, true, v, line, sizeof(line));
  EXPECT_STREQ(line, "- Close");
  FormatMenuLine(12, false, v, line, sizeof(line));
  EXPECT_STREQ(line, "   Close");
}

// State 3 gets one colour; states 1, 2 and 7 share (255,223,110), the same colour the selected row
// is drawn in; states 0, 4 and 6 share a third. Alpha is 255 in each case.
TEST(MenuPanelRows, DjAudioColours) {
  struct Case {
    int32_t state;
    uint8_t r, g, b;
  };
  const Case cases[] = {{3, 140, 235, 150}, {1, 255, 223, 110}, {2, 255, 223, 110}, {7, 255, 223, 110},
                        {0, 255, 130, 120}, {4, 255, 130, 120}, {6, 255, 130, 120}};
  for (const Case& c : cases) {
    const CRGBA col = ui::DjAudioLineColour(c.state);
    EXPECT_EQ((std::array<int, 4>{col.r, col.g, col.b, col.a}), (std::array<int, 4>{c.r, c.g, c.b, 255})) << c.state;
  }
}

// Every font and rectangle call of one drawn panel, as text.
class MenuPanelDrawTest : public MenuTest {
 protected:
  // Replaces every font and rectangle function at the active binding's addresses with a recorder,
  // so one drawn frame becomes an ordered list of text lines with their arguments.
  void RecordDrawing() {
    const MenuBinding& b = *profiles::Verified().ActiveMenuBinding;
    auto rec = [this](std::string s) { calls_.push_back(std::move(s)); };
    auto colour = [](const CRGBA* c) {
      char buf[40];
      std::snprintf(buf, sizeof(buf), "(%d,%d,%d,%d)", c->r, c->g, c->b, c->a);
      return std::string(buf);
    };
    auto plain = [&](uint32_t at, const char* name) {
      game_->RegisterFunction<void()>(at, [rec, name]() { rec(name); });
    };
    plain(b.fontSetJustifyOff, "SetJustifyOff");
    plain(b.fontSetRightJustifyOff, "SetRightJustifyOff");
    plain(b.fontSetCentreOff, "SetCentreOff");
    plain(b.fontSetBackgroundOff, "SetBackgroundOff");
    plain(b.fontSetPropOn, "SetPropOn");
    plain(b.fontDrawFonts, "DrawFonts");
    game_->RegisterFunction<void(const CRect*, const CRGBA*)>(b.sprite2dDrawRect, [=](const CRect* r, const CRGBA* c) {
      char buf[96];
      std::snprintf(buf, sizeof(buf), "DrawRect %.1f %.1f %.1f %.1f ", r->left, r->top, r->right, r->bottom);
      rec(buf + colour(c));
    });
    game_->RegisterFunction<void(int16_t)>(b.fontSetFontStyle,
                                           [=](int16_t v) { rec("SetFontStyle " + std::to_string(v)); });
    game_->RegisterFunction<void(int16_t)>(b.fontSetDropShadowPosition,
                                           [=](int16_t v) { rec("SetDropShadowPosition " + std::to_string(v)); });
    game_->RegisterFunction<void(float)>(b.fontSetWrapx, [=](float x) {
      char buf[40];
      std::snprintf(buf, sizeof(buf), "SetWrapx %.1f", x);
      rec(buf);
    });
    game_->RegisterFunction<void(const CRGBA*)>(b.fontSetDropColor, [=](const CRGBA* c) { rec("SetDropColor " + colour(c)); });
    game_->RegisterFunction<void(const CRGBA*)>(b.fontSetColor, [=, this](const CRGBA* c) {
      // The game's own SetColor writes the font state; the panel must put it back.
      game_->At(game::RebaseGameAddress(profiles::Verified().ActiveMenuBinding->fontDetails))[0] = c->r;
      rec("SetColor " + colour(c));
    });
    game_->RegisterFunction<void(float, float)>(b.fontSetScale, [=](float x, float y) {
      char buf[48];
      std::snprintf(buf, sizeof(buf), "SetScale %.3f %.3f", x, y);
      rec(buf);
    });
    game_->RegisterFunction<void(float, float, const char16_t*)>(
        b.fontPrintString, [=](float x, float y, const char16_t* t) {
          char buf[48];
          std::snprintf(buf, sizeof(buf), "PrintString %.1f %.1f ", x, y);
          std::string s(buf);
          // Each UTF-16 unit is narrowed to a char, which keeps the expected strings comparable
          // because all the panel's texts here are plain ASCII.
          for (; *t; ++t) s += static_cast<char>(*t);
          rec(s);
        });
  }
  // Writes the screen size into the fields of the RsGlobal block that the panel geometry is
  // computed from.
  void SetScreen(int32_t w, int32_t h) {
    const uintptr_t rs = profiles::Verified().ActiveMenuBinding->rsGlobal;
    game_->Write(rs + offsetof(RsGlobalType, maximumWidth), &w, 4);
    game_->Write(rs + offsetof(RsGlobalType, maximumHeight), &h, 4);
  }
  // One entry per recorded call, in call order.
  std::vector<std::string> calls_;
};

TEST_F(MenuPanelDrawTest, OneDrawnFrameAt1920x1080) {
  // Street objects are not set here, so their row reads OFF, unlike the row test's base values.
  StartMenu("[Controls]\nLayout=classic\n[Quorlatine]\nEnabled=1\nOtherVehicles=0\nAllPeople=1\nAmplitude=0.2\n"
            "BPM=128\n");
  RecordDrawing();
  SetScreen(1920, 1080);
  uint8_t* details = game_->At(game::RebaseGameAddress(profiles::Verified().ActiveMenuBinding->fontDetails));
  // A marker byte in the font state, which the SetColor stub overwrites and the panel must
  // restore.
  details[0] = 0x5A;

  ui::DrawMenuPanel();
  // A closed menu makes no font or rectangle call at all.
  EXPECT_TRUE(calls_.empty());  // closed: nothing

  OpenMenu();
  // Row 3 is drawn with the "- " prefix and the highlight colour (255,223,110,255).
  ui::Ui().PluginMenuState.selectedRow = 3;
  ui::DrawMenuPanel();
  // Every scale below is a fixed factor times s and sy: the title's 0.675 1.326 is 0.3*2.25 and
  // 0.55*2.4107. The rectangle is the geometry box, text starts at x0 = 1398, and the wrap is the
  // box's right edge. Rows step by about 31.3, which is 13*sy.
  const std::vector<std::string> expected = {
      "DrawRect 1380.0 318.2 1888.5 901.6 (18,12,28,215)",
      "SetFontStyle 1",
      "SetJustifyOff",
      "SetRightJustifyOff",
      "SetCentreOff",
      "SetBackgroundOff",
      "SetPropOn",
      "SetWrapx 1888.5",
      "SetDropShadowPosition 1",
      "SetDropColor (0,0,0,220)",
      "SetScale 0.675 1.326",
      "SetColor (255,135,215,255)",
      "PrintString 1398.0 337.5 QUORLATINE  (F11)",
      "SetScale 0.495 1.013",
      "SetColor (200,200,210,230)",
      "PrintString 1398.0 373.5 DJ audio: off (DJ mode off)",
      "SetScale 0.608 1.205",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 419.0    Choose music file...",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 450.3    Bounce, cars + cutscenes [F6]: ON",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 481.7    Bikes, boats, aircraft: OFF",
      "SetColor (255,223,110,255)",
      "PrintString 1398.0 513.0 - All people: ON",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 544.3    Vegetation: OFF",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 575.7    Buildings: OFF",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 607.0    Street objects: OFF",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 638.4    Amplitude: - 0.200 +",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 669.7    BPM: - 128 +",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 701.0    DJ mode: OFF",
      "SetColor (230,230,235,240)",
      // No game frame has run: the free camera has not been tried yet and
      // shows its switch.
      "PrintString 1398.0 732.4    Free camera, SA style: ON",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 763.7    Reload Quorlatine.ini",
      "SetColor (230,230,235,240)",
      "PrintString 1398.0 795.1    Close",
      "SetScale 0.517 1.061",
      "SetColor (200,200,210,230)",
      "PrintString 1398.0 832.7 Up/Down: select   Left/Right: change",
      "PrintString 1398.0 860.9 F11: close   F9: beat mark   (walking paused)",
      "DrawFonts",
  };
  // The size is checked first so the loop below never reads past either list.
  ASSERT_EQ(calls_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(calls_[i], expected[i]) << "call " << i;
  EXPECT_EQ(details[0], 0x5A);  // the game's font state is back as it was

  // Paused or in the game's menu: nothing.
  calls_.clear();
  // Only the game's front-end flag is set here, with no frame in between, and the panel draws
  // nothing.
  SetGameMenuShown(true);
  ui::DrawMenuPanel();
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace menu_test
