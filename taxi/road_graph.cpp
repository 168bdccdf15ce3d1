/*
 * Copies the game's path node, slot and link tables out of game memory, builds from them a
 * directed graph of road edges shifted sideways onto each way's lane, and writes it as text into
 * the plugin folder. ReadRoadTables fills a RoadTableCopy, BuildTaxiRoadGraph turns its view into
 * edges and counters, and FormatTaxiRoadGraph renders nodes and edges. UpdateTaxiRoadGraphExport
 * runs this chain on a retry timer until one write succeeds, then logs the counters.
 */
#include "taxi/road_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "city/road_graph.h"
#include "core/log.h"
#include "core/state.h"
#include "core/status_files.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/game_addr.h"
#include "platform/files.h"
#include "taxi/state.h"

namespace taxi {

namespace {

// Game coordinates are int16 counts of eighths of a metre, so 800 reads as 100 m.
constexpr float kEighthMetre = 0.125f;
constexpr float kLaneWidth = 5.0f;
constexpr float kDefaultLaneOffset = 2.5f;
constexpr float kMaxLaneOffset = 12.0f;
constexpr float kShortestEdge = 2.0f;
constexpr float kLongestEdge = 350.0f;
// Highest rise per metre of horizontal length: a 100 m edge may climb at most 22 m, so one
// climbing 25 m is dropped both ways.
constexpr float kSteepestClimb = 0.22f;
constexpr float kLiftAboveNode = 0.7f;
// The low 14 bits of a slot entry are the neighbour's node index.
constexpr uint16_t kNeighbourMask = 0x3FFF;

// The game's table layouts.
constexpr uint32_t kNodeEntrySize = 20;
constexpr uint32_t kLinkEntrySize = 12;
constexpr uint8_t kNodeDisabled = 0x20;
constexpr uint8_t kNodeOnWater = 0x01;

// The box round the docks, whose lanes the log reports apart.
bool InDocks(Vec3 p) { return p.x > -1000.0f && p.x < -550.0f && p.y > -1700.0f && p.y < -1100.0f; }

// A leading space, then %g with six significant digits, so 1234.5678 becomes " 1234.57".
void AppendNumber(std::string& out, float v) {
  char digits[32];
  std::snprintf(digits, sizeof(digits), " %g", static_cast<double>(v));
  out += digits;
}

void AppendInt(std::string& out, int64_t v) {
  char digits[24];
  std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(v));
  out += digits;
}

// The game's tables copied into records; empty when they cannot be read.
struct RoadTableCopy {
  std::vector<RoadNodeRecord> nodes;
  std::vector<uint16_t> slotNeighbours;
  std::vector<int16_t> slotLinks;
  std::vector<RoadLinkRecord> links;

  // The view's spans point into these vectors and must not outlive the copy.
  RoadTables View() const { return {nodes, slotNeighbours, slotLinks, links}; }
};

template <class T>
bool CopyTable(game::Sym table, size_t count, std::vector<T>& out) {
  const uintptr_t at = game::Resolve(table);
  // The whole range is tested before any element is read, so a failed table leaves out untouched.
  if (!at || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), count * sizeof(T))) return false;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) out[i] = game::ReadGame<T>(at + i * sizeof(T));
  return true;
}

bool ReadRoadTables(RoadTableCopy& copy) {
  const uintptr_t countAt = game::Resolve(game::Sym::PathNodeCount);
  if (!countAt || !game::IsReadableMemory(reinterpret_cast<const void*>(countAt), sizeof(int32_t))) return false;
  const int32_t count = game::ReadGame<int32_t>(countAt);
  if (count < kTaxiRoadMinNodes || count > kTaxiRoadMaxNodes) return false;
  const uintptr_t nodesAt = game::Resolve(game::Sym::PathNodes);
  if (!nodesAt ||
      !game::IsReadableMemory(reinterpret_cast<const void*>(nodesAt), static_cast<size_t>(count) * kNodeEntrySize))
    return false;
  // The slot and link tables lie at fixed places of the game's data; they
  // are still tested whole before the first read, so that a game whose
  // memory differs costs an export and not the game.
  const uintptr_t linksAt = game::Resolve(game::Sym::CarPathLinks);
  if (!linksAt || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(linksAt),
                                               static_cast<size_t>(city::kCarPathLinkCount) * kLinkEntrySize))
    return false;
  if (!CopyTable(game::Sym::NodeConnections, city::kNodeConnectionCount, copy.slotNeighbours) ||
      !CopyTable(game::Sym::ConnectionLinks, city::kNodeConnectionCount, copy.slotLinks))
    return false;

  copy.nodes.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uintptr_t at = nodesAt + static_cast<uintptr_t>(i) * kNodeEntrySize;
    RoadNodeRecord& node = copy.nodes[static_cast<size_t>(i)];
    // Node entry: position as three int16 at bytes 4, 6 and 8, first slot at 12, and link count in
    // the low four bits of byte 16. A node with bit 0x20 of byte 16 or bit 0x01 of byte 17 set is
    // marked unused.
    node.position = {static_cast<float>(game::ReadGame<int16_t>(at + 4)) * kEighthMetre,
                     static_cast<float>(game::ReadGame<int16_t>(at + 6)) * kEighthMetre,
                     static_cast<float>(game::ReadGame<int16_t>(at + 8)) * kEighthMetre};
    node.firstSlot = game::ReadGame<int16_t>(at + 12);
    const uint8_t links = game::ReadGame<uint8_t>(at + 16);
    node.linkCount = links & 0x0F;
    node.used = (links & kNodeDisabled) == 0 && (game::ReadGame<uint8_t>(at + 17) & kNodeOnWater) == 0;
  }
  copy.links.resize(static_cast<size_t>(city::kCarPathLinkCount));
  for (int32_t k = 0; k < city::kCarPathLinkCount; ++k) {
    const uintptr_t at = linksAt + static_cast<uintptr_t>(k) * kLinkEntrySize;
    RoadLinkRecord& link = copy.links[static_cast<size_t>(k)];
    // Link entry: x and y as int16 at bytes 0 and 2, and a direction as two int8 in hundredths at
    // bytes 6 and 7. The two ways' lane counts are 3-bit fields of byte 8.
    link.x = static_cast<float>(game::ReadGame<int16_t>(at + 0)) * kEighthMetre;
    link.y = static_cast<float>(game::ReadGame<int16_t>(at + 2)) * kEighthMetre;
    link.directionX = static_cast<float>(game::ReadGame<int8_t>(at + 6)) / 100.0f;
    link.directionY = static_cast<float>(game::ReadGame<int8_t>(at + 7)) / 100.0f;
    const uint8_t lanes = game::ReadGame<uint8_t>(at + 8);
    link.lanesA = LaneField(lanes & 7);
    link.lanesB = LaneField((lanes >> 3) & 7);
  }
  return true;
}

}  // namespace

int32_t LaneField(uint8_t bits) {
  // Sign-extends the 3-bit field: 0 to 3 stay, and 4 to 7 become -4 to -1, so 5 reads as -3.
  const int32_t v = bits & 7;
  return v > 3 ? v - 8 : v;
}

LaneOffset TaxiLaneOffset(Vec3 from, Vec3 to, bool fromBelowTo, const RoadLinkRecord& link) {
  const LaneOffset fallback;
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float u = std::sqrt(link.directionX * link.directionX + link.directionY * link.directionY);
  // Edges under 0.5 m, and link directions shorter than 0.5 after the /100 scaling, get the
  // fallback; the negated tests catch NaN too.
  if (!(d >= 0.5f) || !(u >= 0.5f)) return fallback;
  // The link's direction names one way along it; which one depends on the
  // order of the two nodes.
  const float sign = fromBelowTo ? -1.0f : 1.0f;
  const float ex = sign * link.directionX / u, ey = sign * link.directionY / u;
  if (!((ex * dx + ey * dy) / d >= 0.5f)) return fallback;
  // p is the lane's distance from the link point in lane widths, to the right of the oriented
  // direction. It is half a lane when both ways have lanes; when one way has none, it is 0.5 − 0.5
  // × the other's count, so 2 lanes give −0.5.
  float p = 0.5f;
  if (link.lanesA == 0)
    p = 0.5f - 0.5f * static_cast<float>(link.lanesB);
  else if (link.lanesB == 0)
    p = 0.5f - 0.5f * static_cast<float>(link.lanesA);
  const float laneX = link.x + kLaneWidth * p * ey;
  const float laneY = link.y - kLaneWidth * p * ex;
  // o is the lane point's signed distance from the line from→to, positive to its right. Example:
  // an edge along +x through the link point with p = 0.5 puts the lane point 2.5 m to the right,
  // giving o = 2.5.
  const float o = ((laneX - from.x) * dy - (laneY - from.y) * dx) / d;
  if (!std::isfinite(o) || std::fabs(o) > kMaxLaneOffset) return fallback;
  return {o, false};
}

void BuildTaxiRoadGraph(const RoadTables& tables, TaxiRoadGraph& out) {
  out.edges.clear();
  out.stats = {};
  TaxiRoadStats& stats = out.stats;
  const size_t nodeCount = tables.nodes.size();
  // Only slots present in both slot tables are used; a node whose slot range runs past them is
  // skipped whole.
  const size_t slotCount = std::min(tables.slotNeighbours.size(), tables.slotLinks.size());
  for (size_t i = 0; i < nodeCount; ++i) {
    const RoadNodeRecord& a = tables.nodes[i];
    if (!a.used || a.firstSlot < 0 || a.linkCount < 1) continue;
    const size_t first = static_cast<size_t>(a.firstSlot);
    const size_t end = first + static_cast<size_t>(a.linkCount);
    if (end > slotCount) continue;
    for (size_t s = first; s < end; ++s) {
      const size_t j = tables.slotNeighbours[s] & kNeighbourMask;
      if (j >= nodeCount || !tables.nodes[j].used) continue;
      const int32_t k = tables.slotLinks[s];
      if (k < 0 || static_cast<size_t>(k) >= tables.links.size()) continue;
      const RoadLinkRecord& link = tables.links[static_cast<size_t>(k)];
      const Vec3 pi = a.position, pj = tables.nodes[j].position;
      const float dx = pj.x - pi.x, dy = pj.y - pi.y, dz = pj.z - pi.z;
      const float d = std::sqrt(dx * dx + dy * dy);

      // On this reading, lanesB counts the lanes going from the lower-indexed node to the higher
      // one, and lanesA the other way.
      const bool lower = i < j;
      const int32_t thisWay = lower ? link.lanesB : link.lanesA;
      const int32_t otherWay = lower ? link.lanesA : link.lanesB;
      const bool drivable = d >= kShortestEdge && d <= kLongestEdge && std::fabs(dz) <= kSteepestClimb * d;
      const bool thisQualifies = drivable && thisWay >= 1;
      const bool otherQualifies = drivable && otherWay >= 1;
      // A link is counted at each node whose slots list it, so a one-way link listed at both ends
      // counts twice.
      if (thisQualifies != otherQualifies) ++stats.oneWayEdges;
      // The way back is node j's own slot.
      if (!thisQualifies) continue;

      const LaneOffset lane = TaxiLaneOffset(pi, pj, lower, link);
      if (lane.fallback) ++stats.linkFallbacks;
      const float o = lane.fallback ? kDefaultLaneOffset : lane.metres;
      const float shift = std::fabs(o - kDefaultLaneOffset);
      stats.maxShift = std::max(stats.maxShift, shift);
      if (shift > 1.0f) ++stats.movedEdges;
      if (InDocks(pi)) {
        ++stats.docksEdges;
        stats.docksMaxShift = std::max(stats.docksMaxShift, shift);
      }
      // The right normal of from→to, scaled by o. d is at least kShortestEdge here, since
      // thisQualifies needs drivable, so the division never meets zero.
      const float rightX = o * dy / d, rightY = -o * dx / d;
      TaxiRoadEdge& edge = out.edges.emplace_back();
      edge.from = static_cast<int32_t>(i);
      edge.to = static_cast<int32_t>(j);
      edge.start = {pi.x + rightX, pi.y + rightY, pi.z + kLiftAboveNode};
      edge.end = {pj.x + rightX, pj.y + rightY, pj.z + kLiftAboveNode};
      edge.length = d;
    }
  }
}

std::string FormatTaxiRoadGraph(std::span<const RoadNodeRecord> nodes, std::span<const TaxiRoadEdge> edges) {
  std::string text;
  text.reserve(64 + nodes.size() * 32 + edges.size() * 80);
  // The header gives the tag, then the node count of the whole table with unused nodes included,
  // then the edge count. Nodes keep their table indices, so the n lines can skip numbers.
  text += "QLTAXI1 ";
  AppendInt(text, static_cast<int64_t>(nodes.size()));
  text += ' ';
  AppendInt(text, static_cast<int64_t>(edges.size()));
  text += "\nm lanes link\n";
  for (size_t i = 0; i < nodes.size(); ++i) {
    const RoadNodeRecord& n = nodes[i];
    if (!n.used) continue;
    text += "n ";
    AppendInt(text, static_cast<int64_t>(i));
    AppendNumber(text, n.position.x);
    AppendNumber(text, n.position.y);
    AppendNumber(text, n.position.z + kLiftAboveNode);
    text += '\n';
  }
  for (const TaxiRoadEdge& e : edges) {
    text += "e ";
    AppendInt(text, e.from);
    text += ' ';
    AppendInt(text, e.to);
    AppendNumber(text, e.start.x);
    AppendNumber(text, e.start.y);
    AppendNumber(text, e.start.z);
    AppendNumber(text, e.end.x);
    AppendNumber(text, e.end.y);
    AppendNumber(text, e.end.z);
    AppendNumber(text, e.length);
    text += '\n';
  }
  return text;
}

std::string FormatTaxiRoadLanesLine(const TaxiRoadStats& s) {
  char line[320];
  std::snprintf(line, sizeof(line),
                "Taxi road lanes: %d one-way edges turned to their traffic direction, %d edges moved > 1 m off the "
                "old 2.5 m line (max %.2f m), %d link fallbacks; docks %d edges, max %.2f m",
                s.oneWayEdges, s.movedEdges, static_cast<double>(s.maxShift), s.linkFallbacks, s.docksEdges,
                static_cast<double>(s.docksMaxShift));
  return line;
}

void UpdateTaxiRoadGraphExport(uint64_t now) {
  TaxiRoadExportState& state = Taxi().roadExport;
  // Once a write succeeds the export never runs again. The next attempt is booked before anything
  // can fail, so every failed read, short graph, missing folder or failed write waits
  // kTaxiRoadGraphRetryMs.
  if (state.exported || now < state.nextAttemptTick) return;
  state.nextAttemptTick = now + kTaxiRoadGraphRetryMs;

  RoadTableCopy tables;
  if (!ReadRoadTables(tables)) return;
  TaxiRoadGraph graph;
  BuildTaxiRoadGraph(tables.View(), graph);
  if (graph.edges.size() <= kTaxiRoadMinEdges) return;

  const std::wstring& folder = core::Core().PluginFolder;
  if (folder.empty()) return;
  const std::wstring target = folder + kTaxiRoadGraphFileName;
  const std::string text = FormatTaxiRoadGraph(tables.nodes, graph.edges);
  // A graph not written whole never replaces the last good one; a reader
  // holding the file refuses it until a later attempt.
  state.exported = platform::TryReplaceWholeFile(target, target + core::kStatusFileTemporarySuffix, text.data(),
                                                 text.size())
                       .Ok();
  if (!state.exported) return;
  core::LogLine("Private taxi directed road graph exported: %u edges", static_cast<unsigned>(graph.edges.size()));
  core::WriteLogLine(FormatTaxiRoadLanesLine(graph.stats));
}

}  // namespace taxi
