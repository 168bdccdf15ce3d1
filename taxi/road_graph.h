#pragma once
// The export of the game's road graph for the outside controller: the car
// path nodes and their links, read once per run, become a directed graph
// whose edges lie on the lane the traffic uses, written as
// "QuorlatineTaxiRoads.txt" next to the plug-in.
//
// The graph, the lanes and the text are plain functions over the records
// below; UpdateTaxiRoadGraphExport reads the game's tables into them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "taxi/taxi_vec.h"

namespace taxi {

// Written first under its name with the status files' temporary suffix, then
// moved over it, so the controller never reads half a graph; in a folder
// that leaves no room for the temporary's name it is written in place.
inline constexpr wchar_t kTaxiRoadGraphFileName[] = L"QuorlatineTaxiRoads.txt";

// The export is tried this often until the file takes the graph.
inline constexpr uint64_t kTaxiRoadGraphRetryMs = 2000;
// Node counts the game's node table can hold.
inline constexpr int32_t kTaxiRoadMinNodes = 2;
inline constexpr int32_t kTaxiRoadMaxNodes = 9649;
// A graph of this many edges or fewer is not the city's road network yet.
inline constexpr size_t kTaxiRoadMinEdges = 100;

// One path node: position in metres, its link slots and whether a car may
// use it (neither switched off nor on water).
struct RoadNodeRecord {
  Vec3 position;
  int32_t firstSlot = -1;
  int32_t linkCount = 0;
  bool used = false;
};

// One car path link: its centre line point (metres), its direction (unit
// length when the game's hundredths are whole) and the lane counts of its
// two sides, negative when the game's 3-bit field says so.
struct RoadLinkRecord {
  float x = 0.0f, y = 0.0f;
  float directionX = 0.0f, directionY = 0.0f;
  int32_t lanesA = 0, lanesB = 0;
};

// The game's tables as the graph reads them: one record per node, the
// neighbour (low 14 bits) and car path link of every link slot, one record
// per car path link. The slot arrays are indexed by a node's link slots.
struct RoadTables {
  std::span<const RoadNodeRecord> nodes;
  std::span<const uint16_t> slotNeighbours;
  std::span<const int16_t> slotLinks;
  std::span<const RoadLinkRecord> links;
};

// One directed edge, in memory and in the file.
struct TaxiRoadEdge {
  int32_t from = 0, to = 0;
  Vec3 start, end;  // on the lane, 0.7 m above the nodes
  float length = 0.0f;  // horizontal node-to-node distance
};

// What the lanes did to the graph, for the log.
struct TaxiRoadStats {
  int32_t oneWayEdges = 0;    // slots whose link carries traffic only one way
  int32_t movedEdges = 0;     // edges more than 1 m off the 2.5 m line
  float maxShift = 0.0f;      // the largest distance from that line
  int32_t linkFallbacks = 0;  // edges put on the 2.5 m line for want of a usable link
  int32_t docksEdges = 0;
  float docksMaxShift = 0.0f;
};

struct TaxiRoadGraph {
  std::vector<TaxiRoadEdge> edges;
  TaxiRoadStats stats;
};

// A signed 3-bit lane field of a link's lane byte (values above 3 are
// negative).
int32_t LaneField(uint8_t bits);

// How far right of the node line from `from` to `to` (metres, horizontal)
// the traffic of that way runs on this link; nothing when the link cannot
// tell (the caller falls back to 2.5 m). `fromBelowTo` is from's index being
// lower than to's: the link's direction is signed by it.
struct LaneOffset {
  float metres = 2.5f;
  bool fallback = true;
};
LaneOffset TaxiLaneOffset(Vec3 from, Vec3 to, bool fromBelowTo, const RoadLinkRecord& link);

// The directed graph of the tables: edges in creation order, statistics.
// The tables are read only inside their spans.
void BuildTaxiRoadGraph(const RoadTables& tables, TaxiRoadGraph& out);

// The file's text: the header, the used nodes, the edges.
std::string FormatTaxiRoadGraph(std::span<const RoadNodeRecord> nodes, std::span<const TaxiRoadEdge> edges);
// The second log line after an export.
std::string FormatTaxiRoadLanesLine(const TaxiRoadStats& stats);

// Called every taxi frame; tries the export at most every 2000 ms until it
// has succeeded once.
void UpdateTaxiRoadGraphExport(uint64_t now);

}  // namespace taxi
