#pragma once
// The club's video dances: for a club dancer whose record asks for it, the
// finished skeleton pose is mirrored left to right just before the ped is
// drawn, so that neighbouring dancers move as mirror images. The bones are
// saved in the render-restore lists first and written back after the frame.
#include <array>
#include <cstdint>

#include "game/entity.h"
#include "game/rw_types.h"

struct CPed;

namespace club {

// Ped-render event, "before" list, after OnPedRender: the club's video dances.
void VideoDanceRenderHook(CPed* ped);

// One bone of the mirror: the destination bone takes the source bone's
// matrix with new right, up and at axes (a, b, c) and a position offset (d),
// each as coefficients on the source's own axes, then reflected.
struct VideoMirrorRow {
  int32_t destination;
  int32_t source;
  float a[3], b[3], c[3], d[3];
};
constexpr size_t kVideoMirrorRows = 24;
extern const std::array<VideoMirrorRow, kVideoMirrorRows> VideoMirrorTable;

// Node indexes of each row's destination and source bone; -1 where the
// skeleton has no such bone.
struct MirrorIndexes {
  std::array<int32_t, kVideoMirrorRows> destination;
  std::array<int32_t, kVideoMirrorRows> source;
};

// Writes the mirror of pose (the bones as the game computed them) into
// bones, row by row, through the plane at `origin` with normal `normal`.
// Rows with an index outside 0..nodeCount-1 are skipped; bones no row names
// keep what they hold.
void MirrorPose(const game::RwMatrix* pose, game::RwMatrix* bones, int32_t nodeCount, const MirrorIndexes& indexes,
                const game::RwV3d& origin, const game::RwV3d& normal);

}  // namespace club
