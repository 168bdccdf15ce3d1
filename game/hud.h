#pragma once
// What the plug-in draws with on the game's HUD: the screen size of the
// RenderWare globals, the rectangle and colour records the game's 2D drawing
// functions take, and the known fields of the font state.
#include <cstddef>
#include <cstdint>

// RsGlobal: only the screen size and the platform pointer are read.
struct RsGlobalType {
  uint8_t unused00[0x0C];
  int32_t maximumWidth;
  int32_t maximumHeight;
  uint8_t unused14[0x08];
  uint32_t platformState;  // a pointer whose first 32-bit field is the game window's handle
};
static_assert(offsetof(RsGlobalType, maximumWidth) == 0x0C);
static_assert(offsetof(RsGlobalType, maximumHeight) == 0x10);
static_assert(offsetof(RsGlobalType, platformState) == 0x1C);

// The game's rectangle, in screen pixels: bottom is the larger y.
struct CRect {
  float left;
  float bottom;
  float right;
  float top;
};
static_assert(sizeof(CRect) == 16);

struct CRGBA {
  uint8_t r, g, b, a;
};
static_assert(sizeof(CRGBA) == 4);

// The font state fields the plug-in's drawing changes lie within these
// lengths from the start of CFont::Details (colour at +0x00 up to the drop
// colour at +0x42) and CFont::RenderState (the byte at +0x14 that PrintString
// writes); the records' full sizes are the game's own and not known here.
constexpr size_t kFontDetailsKnownBytes = 0x46;
constexpr size_t kFontRenderStateKnownBytes = 0x15;
