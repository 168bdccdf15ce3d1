#pragma once
// The club's benchmarks' floor: the club running on the synthetic 1.0 EN
// game with the player on the dance floor and 60 guests, six rows of ten,
// every one of them created and dancing; on a plug-in object of its own, as
// each run starts the club afresh.
#include <cstdint>
#include <utility>
#include <vector>

#include "app/plugin.h"
#include "club/club_local_transform.h"
#include "club/local_crowd.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "platform/host/host_platform.h"
#include "tests/support/club_world.h"

namespace bench {

constexpr int kClubGuests = 60;
constexpr uint32_t kClubFrameMs = 16;
// The world's records (blends, orders) are dropped this often, outside the
// timing, so a long run keeps its memory flat.
constexpr int kClubFramesBetweenClears = 256;

inline club::Vec3 ClubLocal(float u, float v, float z) {
  const club::Vec2 w = club::ClubLocalToWorld(u, v);
  return {w.x, w.y, z};
}

struct ClubFloor {
  app::Plugin plugin;
  clubworld::ClubWorld world{kClubGuests + 8};
  uint64_t now = 500000;

  ClubFloor() {
    club::Club().LocalCrowd = 1;
    world.loadSteps = 0;
    world.LoadAnimBlock(sim::ClubGame::kStripBlock);
    world.LoadAnimBlock(sim::ClubGame::kRiotBlock);
    const club::Vec3 at = ClubLocal(13.5f, 0.0f, 9.94f);
    world.AddPlayer({at.x, at.y, at.z});
    std::vector<club::ActorRecord> cast(kClubGuests);
    for (int i = 0; i < kClubGuests; ++i) {
      club::ActorRecord& r = cast[static_cast<size_t>(i)];
      r.model = 20 + i % 40;
      r.danceAnim = 226 + i % 7;
      r.home = ClubLocal(1.0f + static_cast<float>(i % 10), -4.5f + 1.5f * static_cast<float>(i / 10), 9.94f);
      r.heading = 1.0f;
    }
    club::Club().ClubActors = std::move(cast);
    // Creation is spaced 150 ms apart: enough frames for all of them.
    for (int i = 0; i < 1000; ++i) Frame();
    world.ClearRecords();
  }

  // One frame of the crowd's driver.
  void Frame() {
    core::FrameContext frame;
    frame.tickMs = now;
    frame.windowInFront = true;
    club::UpdateLocalCrowd(frame);
    now += kClubFrameMs;
    platform::host::SetTickMs(now);
  }

  bool AllLive() const {
    for (const club::ActorRecord& r : club::Club().ClubActors)
      if (!r.ped || r.removed) return false;
    return true;
  }
};

}  // namespace bench
