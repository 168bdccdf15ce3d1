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

namespace {

struct Car {
  uint8_t* car;
  uint8_t* body;
};

// A car at (10, 20, 1): a body clump, four wheels 0.2 below it with a ring of
// radius 0.35 (the host fixture's wheel).
Car NewCar(GameImage& game) {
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
  return {car, body};
}

// The game's RenderWare: the LTM is the parent chain composed, kept in the
// frame at +0x50.
void AnswerLtm(GameImage& game) {
  game.Answer("RwFrameGetLTM", [](uint32_t, const uint32_t* args) {
    Matrix w = World(args[0]);
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(args[0] + 0x50)), &w, 64);
    return args[0] + 0x50;
  });
}

}  // namespace

DLLHOST_TEST(VehicleRenderScalesAndTheNextFrameRestoresExactly) {
  for (Build b : {Build::En10, Build::Steam}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      std::string error;
      int result = 0;
      if (!LoadAndAttach(AsiPath(), {}, error, result)) FailNow(__FILE__, __LINE__, error);
      REQUIRE_STARTUP_LOG();

      // Updating the objects changes nothing here.
      std::vector<uint32_t> updated;
      AnswerLtm(game);
      game.Answer("RwFrameUpdateObjects", [&](uint32_t, const uint32_t* args) {
        updated.push_back(args[0]);
        return args[0];
      });

      const auto [car, body] = NewCar(game);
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

// A module that replaces a slot after the start-up and chains to what it found
// (the DLL's hook) becomes the hook's saved entry once the next frame
// re-attaches the hook over it. Drawn through the slot, the newcomer runs
// once and the game's own function once: the re-entered hook goes straight to
// the game's entry instead of back to the newcomer.
DLLHOST_TEST(AChainingNewcomerRunsOnceAndTheGameOnce) {
  for (uint32_t slot : {12u, 13u}) {
    RunCase(slot == 12 ? "PreRender" : "Render", [&] {
      GameImage game(Build::Steam);
      std::string error;
      int result = 0;
      if (!LoadAndAttach(AsiPath(), {}, error, result)) FailNow(__FILE__, __LINE__, error);
      REQUIRE_STARTUP_LOG();
      AnswerLtm(game);
      game.Answer("RwFrameUpdateObjects", [](uint32_t, const uint32_t* args) { return args[0]; });
      const auto [car, body] = NewCar(game);
      const Matrix before = Get<Matrix>(Addr(body + 0x10));

      const uint32_t vtable = game.AddressOf("vtable.CAutomobile");
      const uint32_t hook = game.ReadU32(vtable + 4 * slot);
      int newcomerCalls = 0, gameCalls = 0;
      game.Answer(slot == 12 ? "CAutomobile::PreRender" : "CAutomobile::Render", [&](uint32_t, const uint32_t*) {
        ++gameCalls;
        return 0u;
      });
      using ThisCall = void(__attribute__((thiscall))*)(uint32_t);
      const uint32_t newcomer = game.NewFakeFunction("newcomer", [&](uint32_t object) {
        // Without the guard this recursed until the stack ran out; stop it
        // early so the check can say so.
        if (++newcomerCalls > 8) return;
        reinterpret_cast<ThisCall>(static_cast<uintptr_t>(hook))(object);
      });
      game.WriteU32(vtable + 4 * slot, newcomer);
      game.RunFrame({});
      CHECK_EQ(game.ReadU32(vtable + 4 * slot), hook);

      game.CallVirtual(Addr(car), slot);
      CHECK_EQ(newcomerCalls, 1);
      CHECK_EQ(gameCalls, 1);
      game.RunFrame({});
      const Matrix after = Get<Matrix>(Addr(body + 0x10));
      CHECK(std::memcmp(&after, &before, 64) == 0);
    });
  }
}
