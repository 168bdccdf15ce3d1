// The road graph export: the lanes one link gives its two ways, the edges and
// counters of a few nodes, and the whole export on the taxi street with roads
// written into the game's path tables: the file, its retries and its log; and
// the simulator's scenario street, whose grid it exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/doubles/taxi_roads.h"
#include "taxi/road_graph.h"
#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"
#include "tests/support/taxi_world.h"
#include "tests/taxi/taxi_scenario.h"

namespace {

using taxi::RoadLinkRecord;
using taxi::RoadNodeRecord;
using taxi::TaxiRoadEdge;
using taxi::Vec3;
using taxiworld::TaxiWorld;

constexpr char kRoadFile[] = "QuorlatineTaxiRoads.txt";
constexpr char kTempFile[] = "QuorlatineTaxiRoads.txt.tmp";

RoadLinkRecord TwoWayLink(float x, float y, float dirX, float dirY, int32_t a = 1, int32_t b = 1) {
  RoadLinkRecord l;
  l.x = x;
  l.y = y;
  l.directionX = dirX;
  l.directionY = dirY;
  l.lanesA = a;
  l.lanesB = b;
  return l;
}

TEST(TaxiRoadLanes, LaneFieldsAreSignedThreeBits) {
  const int32_t expected[8] = {0, 1, 2, 3, -4, -3, -2, -1};
  for (uint8_t v = 0; v < 8; ++v) EXPECT_EQ(taxi::LaneField(v), expected[v]) << int(v);
}

TEST(TaxiRoadLanes, OffsetOfOneWayOnItsLink) {
  // An edge 50 m north from the origin; the link's centre midway on the
  // node line unless a case moves it.
  const Vec3 from{0, 0, 0}, to{0, 50, 0};
  const float c61 = std::cos(61.0f * 3.14159265f / 180.0f), s61 = std::sin(61.0f * 3.14159265f / 180.0f);
  const float c59 = std::cos(59.0f * 3.14159265f / 180.0f), s59 = std::sin(59.0f * 3.14159265f / 180.0f);
  struct Case {
    const char* name;
    bool fromBelowTo;
    RoadLinkRecord link;
    float metres;
    bool fallback;
  } cases[] = {
      // The direction is signed by the node order: from below to, it is
      // turned round.
      {"two-way, lower node first", true, TwoWayLink(0, 25, 0, -1), 2.5f, false},
      {"two-way, higher node first", false, TwoWayLink(0, 25, 0, 1), 2.5f, false},
      {"two lanes each way still at 2.5 m", true, TwoWayLink(0, 25, 0, -1, 2, 2), 2.5f, false},
      {"one-way keeps left", true, TwoWayLink(0, 25, 0, -1, 0, 2), -2.5f, false},
      {"one-way the other way round", false, TwoWayLink(0, 25, 0, 1, 2, 0), -2.5f, false},
      {"one lane one-way on the line", true, TwoWayLink(0, 25, 0, -1, 0, 1), 0.0f, false},
      {"link line 3 m right", true, TwoWayLink(3, 25, 0, -1), 5.5f, false},
      {"hundredths not quite whole", true, TwoWayLink(0, 25, 0, -0.99f), 2.5f, false},
      {"59 degrees off", true, TwoWayLink(0, 25, -s59, -c59), 2.5f * c59 + 0.0f, false},
      {"61 degrees off: cosine below 0.5", true, TwoWayLink(0, 25, -s61, -c61), 2.5f, true},
      {"pointing away", true, TwoWayLink(0, 25, 0, 1), 2.5f, true},
      {"zero direction", true, TwoWayLink(0, 25, 0, 0), 2.5f, true},
      {"direction too short", true, TwoWayLink(0, 25, 0, -0.49f), 2.5f, true},
      {"11.5 m off", true, TwoWayLink(9, 25, 0, -1), 11.5f, false},
      {"12.5 m off", true, TwoWayLink(10, 25, 0, -1), 2.5f, true},
      {"12.5 m off to the left", true, TwoWayLink(-10, 25, 0, -1, 0, 2), 2.5f, true},
  };
  for (const Case& c : cases) {
    const taxi::LaneOffset o = taxi::TaxiLaneOffset(from, to, c.fromBelowTo, c.link);
    EXPECT_EQ(o.fallback, c.fallback) << c.name;
    EXPECT_NEAR(o.metres, c.metres, 1e-4f) << c.name;
  }
  // Two nodes closer than half a metre tell no direction.
  EXPECT_TRUE(taxi::TaxiLaneOffset({0, 0, 0}, {0, 0.4f, 0}, true, TwoWayLink(0, 0.2f, 0, -1)).fallback);
}

// Nodes, slots and links as the export reads them, written by hand: each
// node's slots in the order its links were added.
struct SmallRoads {
  std::vector<RoadNodeRecord> nodes;
  std::vector<uint16_t> neighbours;
  std::vector<int16_t> slotLinks;
  std::vector<RoadLinkRecord> links;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> slotsOf;

  int32_t Node(Vec3 at, bool used = true) {
    RoadNodeRecord n;
    n.position = at;
    n.used = used;
    nodes.push_back(n);
    slotsOf.emplace_back();
    return static_cast<int32_t>(nodes.size()) - 1;
  }
  // The link's direction from the higher node to the lower, centre midway.
  int32_t Link(int32_t a, int32_t b, int32_t lanesA = 1, int32_t lanesB = 1) {
    const int32_t low = std::min(a, b), high = std::max(a, b);
    const Vec3 l = nodes[size_t(low)].position, h = nodes[size_t(high)].position;
    const float dx = l.x - h.x, dy = l.y - h.y, d = std::sqrt(dx * dx + dy * dy);
    links.push_back(TwoWayLink((l.x + h.x) / 2, (l.y + h.y) / 2, d > 0 ? dx / d : 0, d > 0 ? dy / d : 0, lanesA,
                               lanesB));
    const int32_t k = static_cast<int32_t>(links.size()) - 1;
    slotsOf[size_t(a)].push_back({b, k});
    slotsOf[size_t(b)].push_back({a, k});
    return k;
  }
  taxi::TaxiRoadGraph Build() {
    neighbours.clear();
    slotLinks.clear();
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].firstSlot = static_cast<int32_t>(neighbours.size());
      nodes[i].linkCount = static_cast<int32_t>(slotsOf[i].size());
      for (auto [to, link] : slotsOf[i]) {
        neighbours.push_back(static_cast<uint16_t>(to));
        slotLinks.push_back(static_cast<int16_t>(link));
      }
    }
    taxi::TaxiRoadGraph graph;
    taxi::BuildTaxiRoadGraph({nodes, neighbours, slotLinks, links}, graph);
    return graph;
  }
};

std::vector<std::pair<int32_t, int32_t>> Ends(const taxi::TaxiRoadGraph& g) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const TaxiRoadEdge& e : g.edges) out.push_back({e.from, e.to});
  return out;
}

TEST(TaxiRoadGraph, TwoWayLinkGivesBothWaysOnTheirRight) {
  SmallRoads r;
  r.Node({0, 0, 10});
  r.Node({0, 50, 10});
  r.Link(0, 1);
  const taxi::TaxiRoadGraph g = r.Build();
  ASSERT_EQ(Ends(g), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}}));
  // North on the east side, south on the west side, 0.7 m up.
  EXPECT_FLOAT_EQ(g.edges[0].start.x, 2.5f);
  EXPECT_FLOAT_EQ(g.edges[0].start.y, 0.0f);
  EXPECT_FLOAT_EQ(g.edges[0].start.z, 10.7f);
  EXPECT_FLOAT_EQ(g.edges[0].end.x, 2.5f);
  EXPECT_FLOAT_EQ(g.edges[0].end.y, 50.0f);
  EXPECT_FLOAT_EQ(g.edges[0].length, 50.0f);
  EXPECT_FLOAT_EQ(g.edges[1].start.x, -2.5f);
  EXPECT_FLOAT_EQ(g.edges[1].start.y, 50.0f);
  EXPECT_EQ(g.stats.oneWayEdges, 0);
  EXPECT_EQ(g.stats.linkFallbacks, 0);
  EXPECT_EQ(g.stats.movedEdges, 0);
  EXPECT_FLOAT_EQ(g.stats.maxShift, 0.0f);
}

TEST(TaxiRoadGraph, OneWayLinkCountedAtBothEnds) {
  SmallRoads r;
  r.Node({0, 0, 0});
  r.Node({0, 50, 0});
  r.Node({50, 50, 0});
  r.Link(0, 1, 0, 2);  // north only, two lanes
  r.Link(2, 1, 2, 0);  // west only (from the higher node 2 to 1)
  const taxi::TaxiRoadGraph g = r.Build();
  ASSERT_EQ(Ends(g), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {2, 1}}));
  // Both on the left of their node line.
  EXPECT_FLOAT_EQ(g.edges[0].start.x, -2.5f);
  EXPECT_FLOAT_EQ(g.edges[1].start.y, 47.5f);
  EXPECT_EQ(g.stats.oneWayEdges, 4);
  EXPECT_EQ(g.stats.movedEdges, 2);
  EXPECT_FLOAT_EQ(g.stats.maxShift, 5.0f);
}

TEST(TaxiRoadGraph, EdgesThatNoCarDrives) {
  struct Case {
    const char* name;
    Vec3 to;
    size_t edges;
  } cases[] = {
      {"1.9 m", {0, 1.9f, 0}, 0},       {"2 m", {0, 2, 0}, 2},
      {"350 m", {0, 350, 0}, 2},        {"351 m", {0, 351, 0}, 0},
      {"climbing 20 %", {0, 100, 20}, 2}, {"climbing 23 %", {0, 100, 23}, 0},
      {"falling 23 %", {0, 100, -23}, 0},
  };
  for (const Case& c : cases) {
    SmallRoads r;
    r.Node({0, 0, 0});
    r.Node(c.to);
    r.Link(0, 1);
    const taxi::TaxiRoadGraph g = r.Build();
    EXPECT_EQ(g.edges.size(), c.edges) << c.name;
    // Neither way qualifies: not one-way either.
    EXPECT_EQ(g.stats.oneWayEdges, 0) << c.name;
  }
}

TEST(TaxiRoadGraph, NodesSlotsAndLinksOutOfReach) {
  SmallRoads r;
  r.Node({0, 0, 0});
  r.Node({0, 50, 0});
  r.Node({50, 0, 0}, false);  // switched off or on water
  r.Node({-50, 0, 0});
  r.Link(0, 1);
  r.Link(0, 2);
  r.Link(0, 3, 0, 0);  // no lanes either way
  r.Build();
  // Node 0's slots: a neighbour past the table, a link index of -1 and one
  // past the link table.
  r.neighbours.push_back(1);
  r.slotLinks.push_back(-1);
  r.neighbours.push_back(1);
  r.slotLinks.push_back(static_cast<int16_t>(r.links.size()));
  r.neighbours.push_back(0xC000);  // the high bits are not the neighbour's: node 0
  r.slotLinks.push_back(0);
  r.neighbours.push_back(9);
  r.slotLinks.push_back(0);
  r.nodes[1].firstSlot = static_cast<int32_t>(r.neighbours.size()) - 4;
  r.nodes[1].linkCount = 4;
  // Node 3's slots run past the table.
  r.nodes[3].firstSlot = static_cast<int32_t>(r.neighbours.size()) - 1;
  r.nodes[3].linkCount = 2;
  taxi::TaxiRoadGraph g;
  taxi::BuildTaxiRoadGraph({r.nodes, r.neighbours, r.slotLinks, r.links}, g);
  // Node 0 reaches neither the node off the road nor the one without
  // lanes; node 3's slots are not read.
  EXPECT_EQ(Ends(g), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}}));
}

TEST(TaxiRoadGraph, DocksAndMovedStatistics) {
  SmallRoads r;
  r.Node({-700, -1300, 0});  // in the docks box
  r.Node({-700, -1250, 0});
  r.Node({-500, -1300, 0});  // outside it
  r.Link(0, 1, 0, 1);        // one lane north, on the node line: 2.5 m moved
  r.Link(0, 2);
  const taxi::TaxiRoadGraph g = r.Build();
  EXPECT_EQ(g.edges.size(), 3u);
  EXPECT_EQ(g.stats.docksEdges, 2);  // 0 -> 1 and 0 -> 2 start in the docks
  EXPECT_FLOAT_EQ(g.stats.docksMaxShift, 2.5f);
  EXPECT_EQ(g.stats.movedEdges, 1);
  EXPECT_EQ(taxi::FormatTaxiRoadLanesLine(g.stats),
            "Taxi road lanes: 2 one-way edges turned to their traffic direction, 1 edges moved > 1 m off the old "
            "2.5 m line (max 2.50 m), 0 link fallbacks; docks 2 edges, max 2.50 m");
}

TEST(TaxiRoadGraph, FileText) {
  std::vector<RoadNodeRecord> nodes(3);
  nodes[0].position = {1.125f, -2.5f, 10};
  nodes[0].used = true;
  nodes[2].position = {1234567, 0.1f, -0.7f};
  nodes[2].used = true;
  TaxiRoadEdge e;
  e.from = 0;
  e.to = 2;
  e.start = {3.625f, -2.5f, 10.7f};
  e.end = {1e-5f, 100, 0};
  e.length = 123.456789f;
  EXPECT_EQ(taxi::FormatTaxiRoadGraph(nodes, {&e, 1}),
            "QLTAXI1 3 1\n"
            "m lanes link\n"
            "n 0 1.125 -2.5 10.7\n"
            "n 2 1.23457e+06 0.1 0\n"
            "e 0 2 3.625 -2.5 10.7 1e-05 100 0 123.457\n");
}

// ---- the export on the taxi street

std::string Read(const TaxiWorld& w, const char* name) { return testing_support::ReadText(w.folder() + name); }
bool Exists(const TaxiWorld& w, const char* name) {
  return platform::FileExists(platform::WideFromUtf8(w.folder() + name));
}

// A 6 x 6 grid 50 m apart reaching into the docks, climbing gently east,
// with a one-way street, a link line set off the middle, a link without a
// direction and a node on water: 115 edges.
void BuildGoldenGrid(sim::TaxiRoads& roads) {
  std::vector<int32_t> ids;
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t column = 0; column < 6; ++column)
      ids.push_back(roads.AddNode({-700.0f + 50.0f * column, -1300.0f + 50.0f * row, 5.0f + 0.375f * column},
                                  false, row == 5 && column == 5));
  std::vector<int32_t> links;
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t column = 0; column < 6; ++column) {
      const int32_t at = ids[size_t(row * 6 + column)];
      if (column + 1 < 6) links.push_back(roads.Link(at, ids[size_t(row * 6 + column + 1)]));
      if (row + 1 < 6)
        links.push_back(
            column == 3 && row == 2 ? roads.Link(at, ids[size_t((row + 1) * 6 + column)], 0, 2)  // north only
                                    : roads.Link(at, ids[size_t((row + 1) * 6 + column)]));
    }
  roads.ShiftLink(links[0], 1.5f);
  roads.SetLinkDirection(links[5], 0, 0);
  roads.Write();
}

TEST(TaxiRoadExport, GridAgainstItsGoldenFile) {
  TaxiWorld world;
  sim::TaxiRoads roads(world.game());
  BuildGoldenGrid(roads);
  world.Frame();
  const std::string golden = testing_support::ReadText(QL_SOURCE_DIR "/tests/taxi/road_graph_grid.golden.txt");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(Read(world, kRoadFile), golden);
  EXPECT_FALSE(Exists(world, kTempFile));
  EXPECT_EQ(world.Log(),
            (std::vector<std::string>{
                "Private taxi directed road graph exported: 115 edges",
                "Taxi road lanes: 2 one-way edges turned to their traffic direction, 3 edges moved > 1 m off the old "
                "2.5 m line (max 5.00 m), 2 link fallbacks; docks 41 edges, max 1.50 m"}));

  // Once per run: the file is not written again.
  std::remove((world.folder() + kRoadFile).c_str());
  for (int i = 0; i < 5; ++i) world.Frame(2000);
  EXPECT_FALSE(Exists(world, kRoadFile));
  EXPECT_EQ(world.Log().size(), 2u);
}

TEST(TaxiRoadExport, HundredEdgesWriteNothing) {
  TaxiWorld world;
  sim::TaxiRoads roads(world.game());
  // 6 x 5 junctions: 49 links, 98 edges; one more two-way link makes 100.
  const std::vector<int32_t> ids = roads.AddGrid(6, 5, {0, 0, 0}, 50.0f);
  roads.Link(ids[0], roads.AddNode({-50, 0, 0}));
  roads.Write();
  world.Frame();
  EXPECT_FALSE(Exists(world, kRoadFile));
  EXPECT_FALSE(Exists(world, kTempFile));
  EXPECT_TRUE(world.Log().empty());

  // A one-way street more: 101 edges, written at the next attempt.
  roads.Link(ids[5], roads.AddNode({300, 0, 0}), 0, 1);
  roads.Write();
  world.Frame(1960);
  world.Frame();
  EXPECT_FALSE(Exists(world, kRoadFile));
  world.Frame();
  EXPECT_TRUE(Exists(world, kRoadFile));
  EXPECT_EQ(world.LogLines("Private taxi"), (std::vector<std::string>{"Private taxi directed road graph exported: 101 edges"}));
}

TEST(TaxiRoadExport, NodeCountOutOfRangeWritesNothing) {
  for (int32_t count : {0, 1, 9650, -1}) {
    TaxiWorld world;
    sim::TaxiRoads roads(world.game());
    roads.AddGrid(6, 6, {0, 0, 0}, 50.0f);
    roads.Write();
    roads.WriteNodeCount(count);
    world.Frame(2000);
    EXPECT_FALSE(Exists(world, kRoadFile)) << count;
    EXPECT_TRUE(world.Log().empty()) << count;
    // Retried: the count the tables hold is exported.
    roads.WriteNodeCount(roads.NodeCount());
    world.Frame();
    EXPECT_NE(Read(world, kRoadFile).find("QLTAXI1 36 120\n"), std::string::npos) << count;
  }
}

TEST(TaxiRoadExport, TheLargestNodeCountIsRead) {
  // The nodes past the grid are zero: used, but without links.
  TaxiWorld world;
  sim::TaxiRoads roads(world.game());
  roads.AddGrid(6, 6, {0, 0, 0}, 50.0f);
  roads.Write();
  roads.WriteNodeCount(9649);
  world.Frame();
  const std::string text = Read(world, kRoadFile);
  EXPECT_EQ(text.rfind("QLTAXI1 9649 120\n", 0), 0u);
  EXPECT_NE(text.find("\nn 9648 0 0 0.7\n"), std::string::npos);
}

TEST(TaxiRoadExport, UnreadableNodesWriteNothing) {
  TaxiWorld world;
  sim::TaxiRoads roads(world.game());
  roads.AddGrid(6, 6, {0, 0, 0}, 50.0f);
  roads.Write();
  // The node table's last page goes missing: 36 nodes are within reach,
  // the count claims the whole table.
  roads.WriteNodeCount(9649);
  world.game().Uncommit(0x9E5000, 0x1000);
  world.Frame(2000);
  EXPECT_FALSE(Exists(world, kRoadFile));
  EXPECT_FALSE(Exists(world, kTempFile));
  roads.WriteNodeCount(36);
  world.Frame();
  EXPECT_TRUE(Exists(world, kRoadFile));
}

TEST(TaxiRoadExport, AFileHeldOpenIsReplacedAtALaterAttempt) {
  TaxiWorld world;
  sim::TaxiRoads roads(world.game());
  roads.AddGrid(6, 6, {0, 0, 0}, 50.0f);
  roads.Write();
  const std::string target = world.folder() + kRoadFile;
  const std::string old = "an older graph\n";
  platform::WriteWholeFile(target, old.data(), old.size());
  {
    // The controller holds the file open as Windows holds it: it cannot be
    // replaced meanwhile.
    platform::KeptFile held;
    ASSERT_TRUE(held.Create(platform::WideFromUtf8(world.folder() + "QuorlatineTaxiRoads.txt")));
    held.Append(old.data(), old.size());
    world.Frame();
    EXPECT_FALSE(Exists(world, kTempFile));
    EXPECT_EQ(Read(world, kRoadFile), old);
    EXPECT_TRUE(world.Log().empty());
    // Not before 2000 ms.
    world.Frame(1960);
    world.Frame();
    EXPECT_FALSE(Exists(world, kTempFile));
  }
  world.Frame();
  EXPECT_FALSE(Exists(world, kTempFile));
  EXPECT_EQ(Read(world, kRoadFile).rfind("QLTAXI1 36 120\n", 0), 0u);
  EXPECT_EQ(world.LogLines("Private taxi"), (std::vector<std::string>{"Private taxi directed road graph exported: 120 edges"}));
}

TEST(TaxiRoadExport, TempFileThatCannotBeWrittenIsNotMoved) {
  TaxiWorld world;
  sim::TaxiRoads roads(world.game());
  roads.AddGrid(6, 6, {0, 0, 0}, 50.0f);
  roads.Write();
  const std::string old = "an older graph\n";
  platform::WriteWholeFile(world.folder() + kRoadFile, old.data(), old.size());
  // A folder in the way of the temporary file.
  ASSERT_EQ(std::system(("mkdir " + world.folder() + kTempFile).c_str()), 0);
  world.Frame(2000);
  EXPECT_EQ(Read(world, kRoadFile), old);
  EXPECT_TRUE(world.Log().empty());
  ASSERT_EQ(std::system(("rmdir " + world.folder() + kTempFile).c_str()), 0);
  world.Frame();
  EXPECT_EQ(Read(world, kRoadFile).rfind("QLTAXI1 36 120\n", 0), 0u);
}

// A plug-in folder that leaves room for the graph's name but not for its
// temporary's (233 to 236 characters): the graph goes into the file in place
// at the first attempt. Past the limit for the file's own name nothing can be
// written, and nothing is said, as for any write the file does not take.
TEST(TaxiRoadExport, AFolderTooLongForTheTemporaryGetsTheGraphInPlace) {
  const size_t name = std::char_traits<char>::length(kRoadFile);
  for (const testing_support::PathLimitCase& c : testing_support::kPathLimitCases) {
    SCOPED_TRACE(c.pathLength);
    TaxiWorld world;
    sim::TaxiRoads roads(world.game());
    roads.AddGrid(6, 6, {0, 0, 0}, 50.0f);
    roads.Write();
    const std::string deep = testing_support::NestedFolderOfLength(world.folder(), c.pathLength - name);
    ASSERT_EQ(deep.size() + name, c.pathLength);
    core::Core().PluginFolder = platform::WideFromUtf8(deep);
    world.Frame();
    EXPECT_EQ(testing_support::ReadText(deep + kRoadFile).rfind("QLTAXI1 36 120\n", 0) == 0, c.written);
    EXPECT_FALSE(std::filesystem::exists(deep + kTempFile));
    EXPECT_EQ(world.LogLines("Private taxi"),
              c.written ? std::vector<std::string>{"Private taxi directed road graph exported: 120 edges"}
                        : std::vector<std::string>{});
  }
}

}  // namespace

namespace {

// The taxi street of the simulator's scenarios lies on a grid of streets
// 100 m apart: the file a player's controller would read is there after the
// first frames.
TEST(TaxiRoadSim, TheStreetGridIsExported) {
  const std::string folder = testing_support::FreshFolder();
  const std::string scenario = taxitest::WriteTaxiScenario(folder, 3, 30, "[Club]\nLocalCrowd=1\n", "taxi\n");
  const testing_support::SimulatorRun run = testing_support::RunSimulator(folder, "--scenario " + scenario);
  ASSERT_TRUE(run.ok) << run.errors;
  const std::string text = testing_support::ReadText(folder + kRoadFile);
  EXPECT_EQ(text.rfind("QLTAXI1 64 224\nm lanes link\nn 0 -300 -300 0.7\n", 0), 0u);
  // The street the cab stands on, eastward on its right (south) side.
  EXPECT_NE(text.find("\ne 26 27 -100 -2.5 0.7 0 -2.5 0.7 100\n"), std::string::npos);
  const std::vector<std::string>& log = run.log;
  EXPECT_NE(std::find(log.begin(), log.end(), "Private taxi directed road graph exported: 224 edges"), log.end());
}

}  // namespace
