// The render-time bounce as the shipped DLL runs it: a car drawn through its
// patched Render slot is scaled while the game's Render runs, with its tyres
// kept on the ground through the DLL's own wheel-mesh walk (the game's
// RwFrameGetLTM answered by the host), and the next frame gives back its
// matrix bit for bit. The numbers are those of the host's start-up render
// test: phase 0 with the built-in amplitude scales 0.8 across and 1.2 up, and
// a tyre 0.55 below the body lifts it by 0.11.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_image.h"
#include "harness.h"
#include "loader.h"
#include "modules.h"
#include "rw_layout.h"

using namespace dllhost;

DLLHOST_TEST(VehicleRenderScalesAndTheNextFrameRestoresExactly) {
  for (Build b : {Build::En10, Build::Steam}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      std::string error;
      int result = 0;
      if (!LoadAndAttach(AsiPath(), {}, error, result)) FailNow(__FILE__, __LINE__, error);
      if (!std::ifstream(HostFolder() + "/Quorlatine.log")) SkipNow("this DLL has no start-up yet");

      // The game's RenderWare: the LTM is the parent chain composed, kept in
      // the frame at +0x50; updating the objects changes nothing here.
      std::vector<uint32_t> updated;
      game.Answer("RwFrameGetLTM", [](uint32_t, const uint32_t* args) {
        Matrix w = World(args[0]);
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(args[0] + 0x50)), &w, 64);
        return args[0] + 0x50;
      });
      game.Answer("RwFrameUpdateObjects", [&](uint32_t, const uint32_t* args) {
        updated.push_back(args[0]);
        return args[0];
      });

      // A car at (10, 20, 1): a body clump, four wheels 0.2 below it with a
      // ring of radius 0.35 (the host fixture's wheel).
      uint8_t* car = Take(0x400);
      Put(car, 0x00, game.AddressOf("vtable.CAutomobile"));
      const Matrix placement = Translation(10, 20, 1);
      std::memcpy(car + 0x04, &placement, 64);
      uint8_t* body = NewFrame(placement, nullptr);
      uint8_t* clump = Take(0x40);
      clump[0] = 2;
      Put(clump, 0x04, Addr(body));
      Put(car, 0x4C, Addr(clump));
      Put(car, 0x5C, int16_t{0});
      Put(car, 0x29C, int32_t{0});
      for (int i = 1; i <= 4; ++i) {
        uint8_t* wheel = NewFrame(Translation(0, float(i) - 2.5f, -0.2f), body);
        std::vector<float> ring;
        for (int k = 0; k < 8; ++k) {
          const float a = static_cast<float>(k) * 0.7853982f;
          ring.insert(ring.end(), {0.0f, 0.35f * std::sin(a), 0.35f * std::cos(a)});
        }
        AddMesh(wheel, ring);
        Put(car, 0x394 + 4 * i, Addr(wheel));
      }
      const Matrix before = Get<Matrix>(Addr(body + 0x10));

      Matrix atPreRender{}, atRender{};
      game.Answer("CAutomobile::PreRender", [&](uint32_t object, const uint32_t*) {
        CHECK_EQ(object, Addr(car));
        atPreRender = Get<Matrix>(Addr(body + 0x10));
        return 0u;
      });
      game.Answer("CAutomobile::Render", [&](uint32_t object, const uint32_t*) {
        CHECK_EQ(object, Addr(car));
        atRender = Get<Matrix>(Addr(body + 0x10));
        return 0u;
      });
      game.CallVirtual(Addr(car), 12);
      game.CallVirtual(Addr(car), 13);

      CHECK(std::memcmp(&atPreRender, &before, 64) == 0);
      const float lift = (1 - 1.2f) * -0.55f;
      CHECK_EQ(atRender.m[0], 0.8f);
      CHECK_EQ(atRender.m[5], 0.8f);
      CHECK_EQ(atRender.m[10], 1.2f);
      CHECK(std::fabs(atRender.m[14] - (1 + lift)) < 1e-5f);
      CHECK_EQ(atRender.m[12], 10.0f);
      CHECK_EQ(atRender.m[13], 20.0f);
      CHECK(std::find(updated.begin(), updated.end(), Addr(body)) != updated.end());

      game.RunFrame({});
      const Matrix after = Get<Matrix>(Addr(body + 0x10));
      CHECK(std::memcmp(&after, &before, 64) == 0);

      const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
      CHECK(LogHas(log, "wheel mesh ground anchor active; tyre lower extent preserved"));
      CHECK(LogHas(log, "first automobile rendered; full model and deferred atomics scaled"));
      CHECK(LogHas(log, "transport kind 0 model 0 rendered with bounce"));
      CHECK(!LogHas(log, "ERROR: root matrix changed during restoration"));
    });
  }
}
