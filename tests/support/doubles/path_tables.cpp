/*
 * Turns positions, link slots and car-path links into the bytes of the game's path tables in the
 * synthetic game's memory, each table found from its 1.0 EN symbol. Nodes and links are addressed
 * as index times their fixed record size, so callers choose the indices. WritePathNodeLinks
 * returns the next free slot, which keeps the slots of successive nodes packed one after another.
 */
#include "tests/support/doubles/path_tables.h"

#include <cmath>

#include "game/addresses.h"

namespace sim {

namespace {

constexpr uintptr_t kNodeSize = 20;
constexpr uintptr_t kLinkSize = 12;

// A node's record starts at index times 20 bytes from the table's base; nothing checks that the
// index lies inside the table.
uintptr_t NodeAt(int32_t node) { return game::En10(game::Sym::PathNodes) + static_cast<uintptr_t>(node) * kNodeSize; }

}  // namespace

// Rounded to the nearest eighth, then stored as the signed word's bit pattern: 1.5 m gives 12, and
// -2.3 m gives -18 (0xFFEE).
uint16_t PathEighths(float metres) { return static_cast<uint16_t>(static_cast<int16_t>(std::lround(metres * 8.0f))); }

void WritePathNodePosition(SyntheticGame& game, int32_t node, game::RwV3d at) {
  const uintptr_t base = NodeAt(node);
  game.WriteU16(base + 4, PathEighths(at.x));
  game.WriteU16(base + 6, PathEighths(at.y));
  game.WriteU16(base + 8, PathEighths(at.z));
}

int32_t WritePathNodeLinks(SyntheticGame& game, int32_t node, int32_t firstSlot, const std::vector<int32_t>& neighbours,
                           const std::vector<int32_t>& links, uint8_t flagBits, uint8_t flags2) {
  const uintptr_t base = NodeAt(node);
  game.WriteU16(base + 12, static_cast<uint16_t>(firstSlot));
  // The count and flagBits share byte 16, so flagBits must stay clear of the bits the count uses.
  game.Write(base + 16, {static_cast<uint8_t>(neighbours.size() | flagBits), flags2});
  const uintptr_t neighbourTable = game::En10(game::Sym::NodeConnections);
  const uintptr_t linkOfTable = game::En10(game::Sym::ConnectionLinks);
  int32_t slot = firstSlot;
  for (size_t k = 0; k < neighbours.size(); ++k, ++slot) {
    game.WriteU16(neighbourTable + static_cast<uintptr_t>(slot) * 2, static_cast<uint16_t>(neighbours[k]));
    // links[k] pairs with neighbours[k], so links must be at least as long as neighbours; a link
    // of -1 is stored as 0xFFFF.
    game.WriteU16(linkOfTable + static_cast<uintptr_t>(slot) * 2, static_cast<uint16_t>(links[k]));
  }
  // With firstSlot 4 and three neighbours, this returns 7.
  return slot;
}

void WriteCarPathLink(SyntheticGame& game, int32_t link, float centreX, float centreY, int32_t node, int8_t directionX,
                      int8_t directionY, uint8_t lanes) {
  const uintptr_t base = game::En10(game::Sym::CarPathLinks) + static_cast<uintptr_t>(link) * kLinkSize;
  game.WriteU16(base + 0, PathEighths(centreX));
  game.WriteU16(base + 2, PathEighths(centreY));
  game.WriteU16(base + 4, static_cast<uint16_t>(node));
  // The directions go in bytes 6 and 7 and the lane byte in byte 8; RoadNet::SetLanes later
  // rewrites byte 8 on its own.
  game.Write(base + 6, {static_cast<uint8_t>(directionX), static_cast<uint8_t>(directionY), lanes});
}

}  // namespace sim
