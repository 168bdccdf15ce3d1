/*
 * Copies the free camera's and the widescreen correction's tables into plain lists: call sites
 * with their stock targets, and operands with their stock values.
 */
#include "sim/patched_sites.h"

#include "camera/free_camera_tables.h"
#include "display/widescreen_sites.h"
#include "game/addresses.h"

namespace sim {

std::vector<TakenOverCall> FreeCameraTakenOverCalls() {
  std::vector<TakenOverCall> out;
  for (const camera::FreeCameraHookSite& h : camera::kFreeCameraHookSites) out.push_back({h.site, h.stockCallee});
  // The vehicle camera's call is appended after the hook sites, so it comes last.
  out.push_back({camera::kStringCameraCallSite, camera::kStringCameraStock});
  return out;
}

std::vector<TakenOverCall> WidescreenTakenOverCalls() {
  std::vector<TakenOverCall> out;
  for (uint32_t site : display::BuiltInWidescreenTables().aspectCalls)
    out.push_back({site, game::En10(game::Sym::DrawCalculateAspectRatio)});
  return out;
}

std::vector<WatchedOperand> FreeCameraOperands() {
  std::vector<WatchedOperand> out;
  for (const camera::FreeCameraOperand& o : camera::kFreeCameraOperands) out.push_back({o.address, o.stockValue});
  return out;
}

}  // namespace sim
