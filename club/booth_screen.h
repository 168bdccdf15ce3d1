#pragma once
// The DJ booth's deck screen: every 66 ms while the player is in the club
// room, a scrolling waveform strip is painted straight into the pixels of the
// booth's "djbooth" texture, and "QuorlatineDeckScreens.json" reports the
// outcome (one "CDJ display: " line whenever it changes).
#include <cstdint>
#include <string>

#include "core/frame_context.h"
#include "game/rw_types.h"

namespace club {

void UpdateBoothScreen(const core::FrameContext& frame);

// The booth's texture among the atomic's materials, or null.
void* FindBoothTexture(game::RpAtomic* atomic);
// Handed to the game's walk over a clump's atomics: keeps the first booth
// texture in *data (a void* slot) and always goes on.
game::RpAtomic* BoothTextureAtomicCallback(game::RpAtomic* atomic, void* data);

// The raster fields the status file reports.
struct BoothRaster {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  uint8_t format = 0;
};

// The deck screens status as one JSON line, appended to `out`; the raster's fields only when
// one is known, a beat JSON cannot spell as null.
void FormatDeckScreens(const char* status, uint64_t updatedFrames, const char* source, const BoothRaster* raster,
                       double beat, std::string& out);
// Writes the file when the status changed (with one "CDJ display: " line) or
// once a second otherwise.
void WriteDeckScreens(const char* status, uint64_t updatedFrames, const char* source, const BoothRaster* raster);

// The strip the screen shows, painted into 32-bit pixels (rows of `stride`
// bytes, at least 1007 pixels wide and 504 rows high): columns 865..1006 of
// rows 479..503, scrolled 19 columns per beat, with the play line at columns
// 912 and 913.
constexpr int32_t kDeckFirstColumn = 865, kDeckLastColumn = 1006;
constexpr int32_t kDeckFirstRow = 479, kDeckLastRow = 503;
void PaintDeckStrip(uint8_t* pixels, uint32_t stride, double beatCount);

}  // namespace club
