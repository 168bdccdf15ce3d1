// The game window's calls as the window-mode guard makes them: styles,
// rectangles, the frame a style draws, the monitor, the placement.
#include <cstdint>

#include "platform/window.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/world.h"

namespace {

using namespace platform;

constexpr uint32_t kPopup = 0x80000000;
constexpr uint32_t kOverlapped = 0x00CF0000;  // caption, system menu, sizing frame, minimise and maximise boxes
constexpr uint32_t kBordered = 0x00CA0000;    // caption, system menu, minimise box

// A window for the case, or a skip where the system makes none.
class TestWindow {
 public:
  TestWindow(uint32_t style, int32_t x, int32_t y, int32_t w, int32_t h)
      : handle_(conformance::MakeTestWindow(style, x, y, w, h)) {}
  ~TestWindow() {
    if (handle_) conformance::DestroyTestWindow(handle_);
  }
  uintptr_t handle() const { return handle_; }

 private:
  uintptr_t handle_;
};

#define MAKE_WINDOW(name, ...)                                                               \
  TestWindow name(__VA_ARGS__);                                                              \
  if (!name.handle()) {                                                                      \
    if (conformance::UnderWine()) GTEST_SKIP() << "Wine limitation: no display, no windows"; \
    FAIL() << "no window";                                                                   \
  }

TEST(WindowConformance, AHandleIsAWindowUntilDestroyed) {
  EXPECT_FALSE(IsWindowHandle(0));
  uintptr_t gone = 0;
  {
    MAKE_WINDOW(w, kPopup, 10, 20, 300, 200);
    EXPECT_TRUE(IsWindowHandle(w.handle()));
    EXPECT_FALSE(IsWindowMinimized(w.handle()));
    gone = w.handle();
  }
  EXPECT_FALSE(IsWindowHandle(gone));
  uint32_t style = 0, ex = 0;
  EXPECT_FALSE(ReadWindowStyles(gone, style, ex));
  WindowRect r;
  EXPECT_FALSE(ReadWindowRect(gone, r));
  EXPECT_FALSE(ReadClientRect(gone, r));
}

TEST(WindowConformance, APopUpHasNoFrame) {
  MAKE_WINDOW(w, kPopup, 10, 20, 300, 200);
  uint32_t style = 0, ex = 0;
  ASSERT_TRUE(ReadWindowStyles(w.handle(), style, ex));
  EXPECT_EQ(style & kPopup, kPopup);
  EXPECT_EQ(style & kStyleCaption, 0u);
  EXPECT_EQ(ex & kExStyleTopmost, 0u);
  WindowRect window, client;
  ASSERT_TRUE(ReadWindowRect(w.handle(), window));
  ASSERT_TRUE(ReadClientRect(w.handle(), client));
  EXPECT_EQ(window, (WindowRect{10, 20, 310, 220}));
  EXPECT_EQ(client, (WindowRect{0, 0, 300, 200}));
  WindowRect outer{0, 0, 300, 200};
  ASSERT_TRUE(AdjustWindowRectFor(outer, kPopup, 0));
  EXPECT_EQ(outer, (WindowRect{0, 0, 300, 200}));
}

// The frame the system draws for a captioned style is what the adjustment
// computes: the window rectangle less the client rectangle.
TEST(WindowConformance, ACaptionedFrameMatchesTheAdjustment) {
  MAKE_WINDOW(w, kPopup, 0, 0, 640, 480);
  ASSERT_TRUE(WriteWindowStyle(w.handle(), kBordered));
  uint32_t style = 0, ex = 0;
  ASSERT_TRUE(ReadWindowStyles(w.handle(), style, ex));
  EXPECT_EQ(style & (kPopup | kBordered), kBordered);
  // Smaller than any monitor: the system clamps a larger window to the screen.
  WindowRect outer{0, 0, 400, 300};
  ASSERT_TRUE(AdjustWindowRectFor(outer, kBordered, 0));
  EXPECT_LT(outer.left, 0);
  EXPECT_LT(outer.top, outer.left);  // the caption is above
  EXPECT_GT(outer.Width(), 400);
  EXPECT_GT(outer.Height(), 300);
  // Placed at the outer size, the client area is the one asked for.
  ASSERT_TRUE(PlaceWindowNotTopmost(w.handle(), 100, 50, outer.Width(), outer.Height(),
                                    kPlaceNoActivate | kPlaceFrameChanged | kPlaceNoZOrder));
  WindowRect window, client;
  ASSERT_TRUE(ReadWindowRect(w.handle(), window));
  ASSERT_TRUE(ReadClientRect(w.handle(), client));
  EXPECT_EQ(window, (WindowRect{100, 50, 100 + outer.Width(), 50 + outer.Height()}));
  EXPECT_EQ(client, (WindowRect{0, 0, 400, 300}));
  // A frame with a sizing border is no smaller.
  WindowRect sizing{0, 0, 400, 300};
  ASSERT_TRUE(AdjustWindowRectFor(sizing, kOverlapped, 0));
  EXPECT_GE(sizing.Width(), outer.Width());
}

TEST(WindowConformance, TheNearestMonitorHoldsItsWorkArea) {
  MAKE_WINDOW(w, kPopup, 10, 20, 300, 200);
  WindowRect monitor, work;
  ASSERT_TRUE(ReadNearestMonitor(w.handle(), monitor, work));
  EXPECT_GT(monitor.Width(), 0);
  EXPECT_GT(monitor.Height(), 0);
  EXPECT_GE(work.left, monitor.left);
  EXPECT_GE(work.top, monitor.top);
  EXPECT_LE(work.right, monitor.right);
  EXPECT_LE(work.bottom, monitor.bottom);
}

}  // namespace
