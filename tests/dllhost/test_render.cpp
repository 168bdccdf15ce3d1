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

using namespace dllhost;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool LogHas(const std::string& log, const std::string& text) { return log.find(" " + text + "\r\n") != std::string::npos; }

// The game's layouts, written out here by their offsets so that the DLL's
// own structures are checked against them.
struct Matrix {
  float m[16];  // right, flags, up, pad, at, pad, pos, pad
};
Matrix Translation(float x, float y, float z) {
  Matrix r{};
  r.m[0] = 1;
  r.m[5] = 1;
  r.m[10] = 1;
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}
Matrix Compose(const Matrix& p, const Matrix& l) {
  Matrix w = l;
  for (int row : {0, 4, 8, 12}) {
    for (int k = 0; k < 3; ++k)
      w.m[row + k] = p.m[0 + k] * l.m[row] + p.m[4 + k] * l.m[row + 1] + p.m[8 + k] * l.m[row + 2] + (row == 12 ? p.m[12 + k] : 0);
  }
  return w;
}

uint8_t g_memory[0x10000] __attribute__((aligned(16)));
uint32_t g_next = 0;
uint8_t* Take(uint32_t bytes) {
  uint8_t* p = g_memory + g_next;
  g_next += (bytes + 15) & ~15u;
  if (g_next > sizeof(g_memory)) FailNow(__FILE__, __LINE__, "test memory exhausted");
  return p;
}
uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
template <class T>
void Put(uint8_t* base, uint32_t offset, T v) {
  std::memcpy(base + offset, &v, sizeof v);
}
template <class T>
T Get(uint32_t address) {
  T v;
  std::memcpy(&v, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof v);
  return v;
}

// An RwFrame: parent +0x04, modelling matrix +0x10, object list head +0x90,
// first child +0x98, next sibling +0x9C.
uint8_t* NewFrame(const Matrix& modelling, uint8_t* parent) {
  uint8_t* f = Take(0xA0);
  std::memcpy(f + 0x10, &modelling, 64);
  Put(f, 0x90, Addr(f + 0x90));
  Put(f, 0x94, Addr(f + 0x90));
  if (parent) {
    Put(f, 0x04, Addr(parent));
    uint32_t child = Get<uint32_t>(Addr(parent + 0x98));
    if (!child) {
      Put(parent, 0x98, Addr(f));
    } else {
      while (Get<uint32_t>(child + 0x9C)) child = Get<uint32_t>(child + 0x9C);
      Put(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(child)), 0x9C, Addr(f));
    }
  }
  return f;
}

// A rendered atomic in the frame's list (type 1, flags 0x04, link +0x08,
// geometry +0x18) with a geometry (vertex count +0x14, morph targets +0x18 and
// +0x5C; the first target's vertices at +0x14).
void AddMesh(uint8_t* frame, const std::vector<float>& xyz) {
  uint8_t* atomic = Take(0x20);
  atomic[0] = 1;
  atomic[2] = 0x04;
  Put(atomic, 0x04, Addr(frame));
  Put(atomic, 0x08, Addr(frame + 0x90));  // next: the head (one object)
  Put(atomic, 0x0C, Addr(frame + 0x90));
  Put(frame, 0x90, Addr(atomic + 0x08));
  Put(frame, 0x94, Addr(atomic + 0x08));
  uint8_t* geometry = Take(0x60);
  uint8_t* target = Take(0x20);
  uint8_t* vertices = Take(static_cast<uint32_t>(xyz.size() * 4));
  std::memcpy(vertices, xyz.data(), xyz.size() * 4);
  Put(target, 0x14, Addr(vertices));
  Put(geometry, 0x14, static_cast<int32_t>(xyz.size() / 3));
  Put(geometry, 0x18, int32_t{1});
  Put(geometry, 0x5C, Addr(target));
  Put(atomic, 0x18, Addr(geometry));
}

Matrix World(uint32_t frame) {
  Matrix m = Get<Matrix>(frame + 0x10);
  for (uint32_t p = Get<uint32_t>(frame + 0x04); p; p = Get<uint32_t>(p + 0x04)) m = Compose(Get<Matrix>(p + 0x10), m);
  return m;
}

}  // namespace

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
