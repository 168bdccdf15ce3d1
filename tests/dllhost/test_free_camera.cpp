// The free camera's entries in the shipped DLL, called the way the game's
// code calls them: a caller with sentinel values in every register calls
// the entry that each rewritten site now reaches, with the game's own
// values where the game has them (ecx the ped or camera, ebx or ebp the ped,
// the pad on the stack for the run-around). Every register but eax comes
// back as it went in, the stack is where the stock callee leaves it, and al
// carries the answer; the game functions the entries call get their ecx and
// stack argument.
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
uint32_t NewCaller(GameImage& game, uint32_t target, bool pushArgument, uint32_t argument) {
  std::vector<uint8_t> c = {0x55, 0x53, 0x56, 0x57};  // push ebp, ebx, esi, edi
  Store(c, 0x25, &g_hostEsp);                         // mov [g_hostEsp], esp
  MovImm(c, 0xBB, g_in[kEbx]);
  MovImm(c, 0xB9, g_in[kEcx]);
  MovImm(c, 0xBA, g_in[kEdx]);
  MovImm(c, 0xBE, g_in[kEsi]);
  MovImm(c, 0xBF, g_in[kEdi]);
  MovImm(c, 0xBD, g_in[kEbp]);
  MovImm(c, 0xB8, g_in[kEax]);
  if (pushArgument) MovImm(c, 0x68, argument);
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

struct Seen {
  uint32_t object = 0;
  uint32_t argument = 0;
  int calls = 0;
};

}  // namespace

DLLHOST_TEST(FreeCameraEntriesKeepTheGamesRegistersAndStack) {
  RunCase("1.0 EN", [] {
    GameImage game(Build::En10);
    std::string error;
    int result = 0;
    if (!LoadAndAttach(AsiPath(), {}, error, result)) FailNow(__FILE__, __LINE__, error);
    if (!std::ifstream(HostFolder() + "/Quorlatine.log")) SkipNow("this DLL has no start-up yet");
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
    game.Answer("CPlaceable::SetHeading", seen(setHeading), 4);

    game.RunFrame();  // the gate installs
    const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
    REQUIRE(log.find("Free camera: installed on 1.0 EN, 6 call sites") != std::string::npos);
    const uint32_t playerAddress = Addr(player);
    game.Write(kPlayersPed, &playerAddress, 4);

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
        const uint32_t caller = NewCaller(game, target, s.kind == 0, Addr(pad));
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
    reinterpret_cast<void (*)()>(NewCaller(game, game.CallTarget(kSites[0].site), true, Addr(pad)))();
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
