// The free camera's entries in the shipped DLL, called the way the game's
// code calls them: a caller with sentinel values in every register calls
// the entry that each rewritten site now reaches, with the game's own
// values where the game has them (ecx the ped or camera, ebx or ebp the ped,
// the pad on the stack for the run-around). Every register but eax comes
// back as it went in, the stack is where the stock callee leaves it, and al
// carries the answer; the game functions the entries call get their ecx and
// stack argument. The vehicle camera's entry is called the same way.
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

struct Site {
  uint32_t site;
  int kind;  // 0 run-around, 1 strafe test, 2 mouse camera (ped in ebx), 3 the same (ped in ebp)
};
const Site kSites[] = {{0x537D2C, 0}, {0x47CD73, 1}, {0x47EF9F, 1}, {0x533BD9, 1}, {0x50A8E3, 2}, {0x4F002A, 3}};

constexpr uint32_t kPlayersPed = 0x94AD28;   // CWorld::Players[0].m_pPed
constexpr uint32_t kCams0 = 0x7E4810;        // TheCamera.Cams[0]
constexpr uint32_t kOrientation = 0x7E47E8;  // TheCamera.Orientation

enum Reg { kEax, kEbx, kEcx, kEdx, kEsi, kEdi, kEbp, kEsp, kRegCount };
uint32_t g_in[kRegCount];
uint32_t g_out[kRegCount];
uint32_t g_hostEsp;

void Put32(std::vector<uint8_t>& code, uint32_t v) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
  code.insert(code.end(), b, b + 4);
}
void MovImm(std::vector<uint8_t>& code, uint8_t opcode, uint32_t v) {
  code.push_back(opcode);
  Put32(code, v);
}
void Store(std::vector<uint8_t>& code, uint8_t modrm, const uint32_t* at) {
  code.insert(code.end(), {0x89, modrm});
  Put32(code, Addr(at));
}

// A caller in the game's code area: keeps the host's registers, loads the
// sentinels, pushes the stack argument when there is one, calls the target,
// stores every register and esp, and returns to the host.
uint32_t NewCaller(GameImage& game, uint32_t target, const std::vector<uint32_t>& arguments) {
  std::vector<uint8_t> c = {0x55, 0x53, 0x56, 0x57};  // push ebp, ebx, esi, edi
  Store(c, 0x25, &g_hostEsp);                         // mov [g_hostEsp], esp
  MovImm(c, 0xBB, g_in[kEbx]);
  MovImm(c, 0xB9, g_in[kEcx]);
  MovImm(c, 0xBA, g_in[kEdx]);
  MovImm(c, 0xBE, g_in[kEsi]);
  MovImm(c, 0xBF, g_in[kEdi]);
  MovImm(c, 0xBD, g_in[kEbp]);
  MovImm(c, 0xB8, g_in[kEax]);
  for (size_t i = arguments.size(); i-- > 0;) MovImm(c, 0x68, arguments[i]);  // the last argument first
  Store(c, 0x25, &g_in[kEsp]);  // esp at the call, after the argument
  const uint32_t callAt = static_cast<uint32_t>(c.size());
  c.push_back(0xE8);
  Put32(c, 0);  // patched once the caller's address is known
  c.push_back(0xA3);
  Put32(c, Addr(&g_out[kEax]));
  Store(c, 0x1D, &g_out[kEbx]);
  Store(c, 0x0D, &g_out[kEcx]);
  Store(c, 0x15, &g_out[kEdx]);
  Store(c, 0x35, &g_out[kEsi]);
  Store(c, 0x3D, &g_out[kEdi]);
  Store(c, 0x2D, &g_out[kEbp]);
  Store(c, 0x25, &g_out[kEsp]);
  c.insert(c.end(), {0x8B, 0x25});  // mov esp, [g_hostEsp]
  Put32(c, Addr(&g_hostEsp));
  c.insert(c.end(), {0x5F, 0x5E, 0x5B, 0x5D, 0xC3});
  const uint32_t at = game.NewCode(c);
  const uint32_t displacement = target - (at + callAt + 5);
  game.Write(at + callAt + 1, &displacement, 4);
  return at;
}

void LoadPlugin() {
  std::string error;
  int result = 0;
  if (!LoadAndAttach(AsiPath(), {}, error, result)) FailNow(__FILE__, __LINE__, error);
  REQUIRE_STARTUP_LOG();
}

// The player in CWorld::Players[0], where the game's own operand points.
void SetPlayer(GameImage& game, const uint8_t* ped) {
  const uint32_t address = Addr(ped);
  game.Write(kPlayersPed, &address, 4);
}

struct Seen {
  uint32_t object = 0;
  uint32_t argument = 0;
  int calls = 0;
};

}  // namespace

DLLHOST_TEST(FreeCameraEntriesKeepTheGamesRegistersAndStack) {
  RunCase("1.0 EN", [] {
    GameImage game(Build::En10);
    LoadPlugin();
    uint8_t* player = Take(0x400);
    uint8_t* other = Take(0x400);
    uint8_t* pad = Take(0x200);
    static Seen zelda, runAround, setHeading;
    static uint32_t padAddress;
    padAddress = Addr(pad);
    game.Answer("CPad::GetPad", [](uint32_t, const uint32_t*) { return padAddress; });
    game.Answer("CPed::CanStrafeOrMouseControl", [](uint32_t, const uint32_t*) { return 0xFFFFFF01u; });
    game.Answer("CCam::Using3rdPersonMouseCam", [](uint32_t, const uint32_t*) { return 0xFFFFFF01u; });
    auto seen = [](Seen& s) {
      return [&s](uint32_t object, const uint32_t* args) {
        s.object = object;
        s.argument = args[0];
        ++s.calls;
        return 0u;
      };
    };
    game.Answer("PlayerControlZelda", seen(zelda), 4);
    game.Answer("PlayerControl1stPersonRunAround", seen(runAround), 4);
    game.Answer("CMatrix::SetRotateZOnly", seen(setHeading), 4);

    game.RunFrame();  // the gate installs
    const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
    REQUIRE(log.find("Free camera: installed on 1.0 EN, 6 call sites") != std::string::npos);
    SetPlayer(game, player);

    for (int who = 0; who < 2; ++who) {
      const bool isPlayer = who == 0;
      const uint32_t ped = isPlayer ? Addr(player) : Addr(other);
      for (const Site& s : kSites) {
        const uint32_t target = game.CallTarget(s.site);
        CHECK(target != 0);
        const uint32_t sentinels[kRegCount] = {0xA0A0A0A0, 0xB1B1B1B1, 0xC2C2C2C2, 0xD3D3D3D3,
                                               0xE4E4E4E4, 0xF5F5F5F5, 0x96969696, 0};
        std::memcpy(g_in, sentinels, sizeof(g_in));
        g_in[kEcx] = s.kind >= 2 ? kCams0 : ped;
        if (s.kind == 2) g_in[kEbx] = ped;
        if (s.kind == 3) g_in[kEbp] = ped;
        const int zeldaBefore = zelda.calls, runAroundBefore = runAround.calls;
        const uint32_t caller =
            NewCaller(game, target, s.kind == 0 ? std::vector<uint32_t>{Addr(pad)} : std::vector<uint32_t>{});
        reinterpret_cast<void (*)()>(caller)();
        for (int r = kEbx; r <= kEbp; ++r) CHECK_EQ(g_out[r], g_in[r]);
        // The callee removed the run-around's argument, as the stock one does.
        CHECK_EQ(g_out[kEsp], g_in[kEsp] + (s.kind == 0 ? 4u : 0u));
        if (s.kind == 0) {
          Seen& control = isPlayer ? zelda : runAround;
          CHECK_EQ(control.calls, (isPlayer ? zeldaBefore : runAroundBefore) + 1);
          CHECK_EQ(control.object, ped);
          CHECK_EQ(control.argument, Addr(pad));
        } else {
          // The free camera governs only the player: his stock true becomes false.
          CHECK_EQ(g_out[kEax] & 0xFF, isPlayer ? 0u : 1u);
        }
      }
    }

    // Aiming: the first run-around turns the player to the camera through
    // CPlaceable::SetHeading (this = the ped + 4, heading = -orientation).
    game.Answer("CPad::GetTarget", [](uint32_t, const uint32_t*) { return 1u; });
    const float orientation = 0.5f;
    game.Write(kOrientation, &orientation, 4);
    std::memcpy(g_in, g_out, sizeof(g_in));
    g_in[kEcx] = Addr(player);
    reinterpret_cast<void (*)()>(NewCaller(game, game.CallTarget(kSites[0].site), {Addr(pad)}))();
    CHECK_EQ(setHeading.calls, 1);
    CHECK_EQ(setHeading.object, Addr(player) + 4);
    float heading;
    std::memcpy(&heading, &setHeading.argument, 4);
    CHECK_EQ(heading, -0.5f);
    CHECK_EQ(runAround.object, Addr(player));
    CHECK_EQ(runAround.argument, Addr(pad));
    for (int r = kEbx; r <= kEbp; ++r) CHECK_EQ(g_out[r], g_in[r]);
    CHECK_EQ(g_out[kEsp], g_in[kEsp] + 4u);
  });
}

namespace {

uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

constexpr uint32_t kStringCameraSite = 0x483B79;
constexpr uint32_t kUseMouse3rdPerson = 0xA10B4C;
constexpr uint32_t kDisableMouseSteering = 0x69C610;
constexpr uint32_t kMouseX = 0x94D790;
constexpr uint32_t kMouseAccelHorizontal = 0x94DBD0;

}  // namespace

// The car camera's entry as CCam::Process calls it: the camera in ecx, the
// camera target's pointer and three floats on the stack, removed by the
// callee. The game's string camera gets the same four; the orbit's line of
// sight its twelve; the camera ends where the host's orbit test puts it.
DLLHOST_TEST(VehicleCameraEntryKeepsTheGamesRegistersAndPlacesTheCamera) {
  RunCase("1.0 EN", [] {
    GameImage game(Build::En10);
    LoadPlugin();
    uint8_t* player = Take(0x400);
    uint8_t* car = Take(0x400);
    uint8_t* cam = Take(0x200);
    uint8_t* pad = Take(0x200);
    uint8_t* target = Take(0x10);
    static uint32_t padAddress;
    padAddress = Addr(pad);
    static uint32_t stockObject, stockArgs[4], losArgs[12];
    static int stockCalls, losCalls;
    game.Answer("CPad::GetPad", [](uint32_t, const uint32_t*) { return padAddress; });
    game.Answer(
        "CCam::Process_Cam_On_A_String",
        [](uint32_t object, const uint32_t* args) {
          stockObject = object;
          std::memcpy(stockArgs, args, sizeof(stockArgs));
          ++stockCalls;
          // The game's string camera: 6 behind and 2 above the car at the origin.
          uint8_t* c = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(object));
          const float n = std::sqrt(40.0f);
          const float source[3] = {0, -6, 2}, front[3] = {0, 6 / n, -2 / n};
          std::memcpy(c + 0x174, source, 12);
          std::memcpy(c + 0x168, front, 12);
          Put(c, 0xB4, 80.0f);
          return 0u;
        },
        16);
    game.Answer("line-of-sight query", [](uint32_t, const uint32_t* args) {
      std::memcpy(losArgs, args, sizeof(losArgs));
      ++losCalls;
      return 0u;
    });

    game.RunFrame();  // both installs
    const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
    REQUIRE(log.find("Free camera (vehicles): installed, 1 call site and 17 byte signatures verified") !=
            std::string::npos);

    Put(cam, 0x1B0, Addr(car));
    Put(player, 0x3A8, Addr(car));
    player[0x3AC] = 1;
    SetPlayer(game, player);
    const uint8_t one = 1;
    game.Write(kUseMouse3rdPerson, &one, 1);
    game.Write(kDisableMouseSteering, &one, 1);
    const float mouse[2] = {-8, 0}, accel = 0.0025f;
    game.Write(kMouseX, mouse, 8);
    game.Write(kMouseAccelHorizontal, &accel, 4);

    const uint32_t sentinels[kRegCount] = {0xA0A0A0A0, 0xB1B1B1B1, 0,          0xD3D3D3D3,
                                           0xE4E4E4E4, 0xF5F5F5F5, 0x96969696, 0};
    std::memcpy(g_in, sentinels, sizeof(g_in));
    g_in[kEcx] = Addr(cam);
    const std::vector<uint32_t> arguments = {Addr(target), FloatBits(1.5f), FloatBits(-2.25f), FloatBits(70.0f)};
    reinterpret_cast<void (*)()>(NewCaller(game, game.CallTarget(kStringCameraSite), arguments))();

    for (int r = kEbx; r <= kEbp; ++r) CHECK_EQ(g_out[r], g_in[r]);
    CHECK_EQ(g_out[kEsp], g_in[kEsp] + 16u);
    CHECK_EQ(stockCalls, 1);
    CHECK_EQ(stockObject, Addr(cam));
    for (int i = 0; i < 4; ++i) CHECK_EQ(stockArgs[i], arguments[i]);
    REQUIRE_EQ(losCalls, 1);
    const uint32_t flags[8] = {1, 0, 0, 1, 0, 1, 1, 0};
    for (int i = 0; i < 8; ++i) CHECK_EQ(losArgs[4 + i] & 0xFF, flags[i]);
    float from[3], to[3];
    std::memcpy(from, reinterpret_cast<void*>(static_cast<uintptr_t>(losArgs[0])), 12);
    std::memcpy(to, reinterpret_cast<void*>(static_cast<uintptr_t>(losArgs[1])), 12);
    CHECK(std::fabs(from[0]) < 1e-5f && std::fabs(from[1]) < 1e-5f && std::fabs(from[2]) < 1e-5f);
    CHECK(std::fabs(to[0] - 0.2998750f) < 1e-5f && std::fabs(to[1] + 5.9925016f) < 1e-5f);
    CHECK(losArgs[2] != 0 && losArgs[3] != 0);

    // Source, Front and Up as the host's orbit test computes them.
    float got[9];
    std::memcpy(got, cam + 0x174, 12);
    std::memcpy(got + 3, cam + 0x168, 12);
    std::memcpy(got + 6, cam + 0x18C, 12);
    const float expected[9] = {0.2998750f,  -5.9925016f, 2.0f,       -0.0474144f, 0.9474977f,
                               -0.3162278f, -0.0158048f, 0.3158326f, 0.9486833f};
    for (int i = 0; i < 9; ++i)
      if (!(std::fabs(got[i] - expected[i]) < 1e-5f))
        NoteFailure(__FILE__, __LINE__, "component " + std::to_string(i) + ": " + std::to_string(got[i]));
  });
}
