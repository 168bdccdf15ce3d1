/*
 * Maps the club's dance ids 226..232 to display names and prints a dance's label over a living ped
 * by projecting a point above it to the screen. DanceDisplayName picks a video-dance name only
 * while the [Club] VideoDance setting is on, then falls back to the strip name table, then to
 * "Idle"; DrawDanceLabel uses it when it is given no label.
 */
#include "club/dance_names.h"

#include <cmath>

#include "club/ped_memory.h"
#include "club/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/hud.h"
#include "game/stage_functions.h"

namespace club {

namespace {

constexpr float kLabelHeight = 1.15f;
constexpr float kNearestDepth = 1.0f;
constexpr float kFarthestDepth = 32.0f;
constexpr float kTopBandUnits = 45.0f;

// Indexed by dance - 226, so the seven entries cover ids 226..232 exactly; 229, for example, reads
// index 3.
const char16_t* const kStripNames[] = {u"strip A [226]", u"strip B [227]", u"strip C [228]", u"strip D [229]",
                                       u"strip E [230]", u"strip F [231]", u"strip G [232]"};

}  // namespace

bool IsVideoDance(int32_t dance) { return dance == 227 || dance == 228 || dance == 229 || dance == 231; }

const char16_t* DanceDisplayName(int32_t dance) {
  if (Club().VideoDance) {
    switch (dance) {
      case 227: return u"Berliner Long [227]";
      case 228: return u"Zandoval Groove [228]";
      case 229: return u"Zandoval Long [229]";
      case 231: return u"Berliner Steps [231]";
      default: break;
    }
  }
  if (dance >= 226 && dance <= 232) return kStripNames[dance - 226];
  return u"Idle";
}

void DrawDanceLabel(CPed* ped, int32_t dance, const char16_t* label, float verticalUnit) {
  if (!ped || dance == 0) return;
  // Written as !(health > 0) so that a NaN health also skips the label.
  if (!(*GetPedHealthPtr(ped) > 0.0f) || ped->pedState == kPedStateDie || ped->pedState == kPedStateDead) return;
  const game::RwV3d& p = ped->entity.placement.pos;
  game::RwV3d screen{};
  float scaleX = 0.0f, scaleY = 0.0f;
  if (!game::WorldToScreen({p.x, p.y, p.z + kLabelHeight}, &screen, &scaleX, &scaleY, true)) return;
  // screen.z is the depth from the projection; keeping it strictly between 1 and 32 drops labels
  // behind the camera, too close or too far.
  if (!(screen.z > kNearestDepth && screen.z < kFarthestDepth)) return;
  const uintptr_t rs = game::Resolve(game::Sym::RsGlobal);
  if (!rs || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(rs), sizeof(RsGlobalType))) return;
  const auto width = static_cast<float>(game::ReadGame<int32_t>(rs + offsetof(RsGlobalType, maximumWidth)));
  const auto height = static_cast<float>(game::ReadGame<int32_t>(rs + offsetof(RsGlobalType, maximumHeight)));
  // The top bound scales with verticalUnit: on an 896-pixel-high screen a unit is 2, so labels
  // higher than y = 90 are dropped.
  if (!(screen.x > 0.0f && screen.x < width && screen.y > kTopBandUnits * verticalUnit && screen.y < height)) return;
  game::font::PrintString(screen.x, screen.y, label ? label : DanceDisplayName(dance));
}

}  // namespace club
