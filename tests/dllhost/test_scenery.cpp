// The scenery bounce as the shipped DLL runs it: a street object drawn through
// its patched scenery slot is held still until the next game-process frame
// has traced its ground through the game's own function (called from the
// DLL's i386 code with the game's argument layout), then stands on that
// ground and stretches; a plant stretches about its lowest vertex; the next
// frame gives both matrices back bit for bit. At phase 0 with the built-in
// amplitude a street object 3.5 m tall stretches by 0.2 and a plant by
// 0.2 x 0.275.
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game_image.h"
#include "harness.h"
#include "loader.h"
#include "modules.h"
#include "rw_layout.h"

using namespace dllhost;

namespace {

// A box mesh from lo to hi: its eight corners.
std::vector<float> BoxMesh(float x0, float y0, float z0, float x1, float y1, float z1) {
  std::vector<float> out;
  for (float z : {z0, z1})
    for (float y : {y0, y1})
      for (float x : {x0, x1}) out.insert(out.end(), {x, y, z});
  return out;
}

bool Holds(uint32_t frame, const Matrix& m) {
  const Matrix now = Get<Matrix>(frame + 0x10);
  return std::memcmp(&now, &m, 64) == 0;
}

}  // namespace

DLLHOST_TEST(SceneryBounceTracesGroundOutsideRenderingAndRestoresExactly) {
  for (Build b : {Build::En10, Build::Steam}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      std::ofstream(HostFolder() + "/Quorlatine.ini", std::ios::binary)
          << "[Quorlatine]\r\nVegetation=1\r\nStreetObjects=1\r\n";
      std::string error;
      int result = 0;
      if (!LoadAndAttach(AsiPath(), {}, error, result)) FailNow(__FILE__, __LINE__, error);
      REQUIRE_STARTUP_LOG();

      game.Answer("RwFrameGetLTM", [](uint32_t, const uint32_t* args) {
        Matrix w = World(args[0]);
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(args[0] + 0x50)), &w, 64);
        return args[0] + 0x50;
      });
      game.Answer("RwFrameUpdateObjects", [](uint32_t, const uint32_t* args) { return args[0]; });

      // Model infos in the build's static table: name +0x04, type +0x19.
      const uint32_t table = b == Build::En10 ? 0x92D4C8 : 0x92C4D0;
      auto model = [&](uint32_t id, const char* name) {
        uint8_t* info = Take(0x60);
        std::memcpy(info + 0x04, name, std::strlen(name));
        info[0x19] = 1;
        game.WriteU32(table + 4 * id, Addr(info));
      };
      model(700, "TrafficLight01");
      model(701, "palm01");
      model(50, "beach_sand01");
      uint8_t* ground = Take(0x60);
      Put(ground, 0x5C, int16_t{50});

      // Scenery entities: vtable +0x00, RW atomic +0x4C on a frame with a box
      // mesh, entity type in the byte at +0x50, model +0x5C.
      auto entity = [&](const char* vtable, uint8_t type, int16_t id, const Matrix& at, const std::vector<float>& mesh) {
        uint8_t* e = Take(0x80);
        Put(e, 0x00, game.AddressOf(vtable));
        std::memcpy(e + 0x04, &at, 64);
        uint8_t* frame = NewFrame(at, nullptr);
        AddMesh(frame, mesh);
        uint8_t* atomic = Take(0x40);
        atomic[0] = 1;
        Put(atomic, 0x04, Addr(frame));
        Put(e, 0x4C, Addr(atomic));
        e[0x50] = type;
        Put(e, 0x5C, id);
        return e;
      };
      uint8_t* pole = entity("vtable.scenery6", 4, 700, Translation(3, 3, 1), BoxMesh(-0.2f, -0.2f, -1, 0.2f, 0.2f, 2));
      uint8_t* palm = entity("vtable.scenery2", 1, 701, Translation(10, 20, 5), BoxMesh(-1, -1, -2, 1, 1, 2));
      auto frameOf = [](uint8_t* e) { return Get<uint32_t>(Get<uint32_t>(Addr(e) + 0x4C) + 0x04); };
      const Matrix poleBefore = Get<Matrix>(frameOf(pole) + 0x10);
      const Matrix palmBefore = Get<Matrix>(frameOf(palm) + 0x10);

      std::vector<uint32_t> stock;
      Matrix poleAtStock{};
      game.Answer("CEntity::PreRender", [&](uint32_t object, const uint32_t*) {
        stock.push_back(object);
        if (object == Addr(pole)) poleAtStock = Get<Matrix>(frameOf(pole) + 0x10);
        return 0u;
      });
      // The game's ground trace: the ground 0.5 below the origin everywhere.
      int traces = 0;
      game.Answer("ground trace", [&](uint32_t, const uint32_t* a) {
        ++traces;
        float lowest;
        std::memcpy(&lowest, &a[1], 4);
        CHECK_EQ(lowest, -1000.0f);
        CHECK_EQ(a[4] & 0xFFu, 1u);  // buildings
        for (int i = 5; i <= 8; ++i) CHECK_EQ(a[i] & 0xFFu, 0u);
        CHECK_EQ(a[9] & 0xFFu, 1u);  // see-through
        CHECK_EQ(a[10], 0u);         // the last argument, a whole zero
        const float* p = reinterpret_cast<const float*>(static_cast<uintptr_t>(a[0]));
        const float hit[7] = {p[0], p[1], -0.5f, 0, 0, 0, 1};
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(a[2])), hit, sizeof(hit));
        Put(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(a[3])), 0, Addr(ground));
        return 1u;
      });

      // Rendering only queues the trace: the pole is held still.
      game.CallVirtual(Addr(pole), 12);
      CHECK_EQ(traces, 0);
      CHECK_EQ(stock.size(), size_t{1});
      CHECK(Holds(frameOf(pole), poleBefore));

      // The next game-process frame traces it: ground at the first sample
      // point ends the search after 13.
      game.RunFrame({});
      CHECK_EQ(traces, 13);

      game.CallVirtual(Addr(pole), 12);
      game.CallVirtual(Addr(palm), 12);
      CHECK_EQ(stock.size(), size_t{3});
      CHECK(std::memcmp(&poleAtStock, &poleBefore, 64) == 0);
      const Matrix p = Get<Matrix>(frameOf(pole) + 0x10);
      CHECK_EQ(p.m[10], 1.2f);
      CHECK(std::fabs(p.m[14] - (-0.5f + 1.5f * 1.2f)) < 1e-5f);
      CHECK_EQ(p.m[0], 1.0f);
      CHECK_EQ(p.m[12], 3.0f);
      const Matrix q = Get<Matrix>(frameOf(palm) + 0x10);
      CHECK(std::fabs(q.m[10] - 1.055f) < 1e-6f);
      CHECK(std::fabs(q.m[14] - (3 + 2 * 1.055f)) < 1e-5f);

      game.RunFrame({});
      CHECK(Holds(frameOf(pole), poleBefore));
      CHECK(Holds(frameOf(palm), palmBefore));
      CHECK_EQ(traces, 13);

      const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
      CHECK(LogHas(log, "vegetation model catalog ready: 1 models; F7 refreshes catalog"));
      CHECK(LogHas(log, "scenery held still: ground unavailable for trafficlight01 model=700"));
      CHECK(LogHas(log, "street objects use independent F3 grounded deformation"));
      CHECK(LogHas(log, "plant bounce applied: palm01 model=701 x=10.000000 y=20.000000 height=4.000000"));
      CHECK(LogHas(log, "vegetation uses world Z only, fixed XY, travel cap and parent-space correction"));
      CHECK(!LogHas(log, "ERROR: root matrix changed during restoration"));
    });
  }
}
