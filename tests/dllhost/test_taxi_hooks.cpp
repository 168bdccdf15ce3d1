// The taxi's four call-site hooks in the shipped DLL, reached the way the
// game's player code reaches them: the club's installer rewrites the calls
// once the crowd sees a player, then a caller with sentinel registers runs
// each rewritten call (ecx the pad or the ped, the objective and its target
// pushed for the objective calls). The game's own query or setter behind
// each hook gets its ecx and arguments, its answer comes back in eax, the
// callee-saved registers are kept and the stack is where the game's own
// callee leaves it: the objective hooks remove their two arguments.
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

constexpr uint32_t kExitPressSite = 0x4BD730;
constexpr uint32_t kExitStateSite = 0x4BD743;
constexpr uint32_t kLeaveCarSite = 0x4BD8A8;
constexpr uint32_t kEnterAsDriverSite = 0x4BDC14;
constexpr uint32_t kAnimBlockIndex = 0x4059E0;
constexpr uint32_t kPedPoolPointer = 0x97F2AC;
constexpr uint32_t kHealthOperand = 0x42B98C;
constexpr uint32_t kFireOperand = 0x5382C4;
constexpr uint32_t kFireOperand2 = 0x50DB89;

struct Seen {
  uint32_t object = 0;
  uint32_t arguments[2] = {};
  int calls = 0;
};
Seen g_press, g_state, g_objective;

// The club's crowd asks for its animation blocks every frame: none here.
int32_t FakeAnimBlockIndex(const char*) { return -1; }

void Put32(std::vector<uint8_t>& code, uint32_t v) {
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  code.insert(code.end(), b, b + 4);
}

// What a caller saw: esp before its pushes and after the call, and the
// registers after.
struct Record {
  uint32_t espBefore, espAfter, eax, ebx, esi, edi, ebp;
};
Record g_record;

// Keeps the host's registers, loads sentinels and ecx, pushes the
// arguments, runs the site's call (a ret follows it), stores what came back.
uint32_t NewCaller(GameImage& game, uint32_t site, uint32_t ecx, const std::vector<uint32_t>& arguments) {
  std::vector<uint8_t> c = {0x60};  // pushad
  auto store = [&](uint8_t modrm, const uint32_t* at) {
    c.insert(c.end(), {0x89, modrm});
    Put32(c, Addr(at));
  };
  store(0x25, &g_record.espBefore);
  c.push_back(0xBB);
  Put32(c, 0xB0B0B0B0);
  c.push_back(0xBE);
  Put32(c, 0x5E5E5E5E);
  c.push_back(0xBF);
  Put32(c, 0xD7D7D7D7);
  c.push_back(0xBD);
  Put32(c, 0xEBEBEBEB);
  c.push_back(0xB9);
  Put32(c, ecx);
  // As in the game's code, the arguments lie right below the return address
  // the site's call pushes: the caller pushes where the ret placed after
  // the site goes back to, then the arguments, and jumps to the site.
  const auto pushAt = static_cast<uint32_t>(c.size());
  c.push_back(0x68);
  Put32(c, 0);
  for (size_t i = arguments.size(); i-- > 0;) {
    c.push_back(0x68);
    Put32(c, arguments[i]);
  }
  const auto jumpAt = static_cast<uint32_t>(c.size());
  c.push_back(0xE9);
  Put32(c, 0);
  const auto continueAt = static_cast<uint32_t>(c.size());
  c.push_back(0xA3);
  Put32(c, Addr(&g_record.eax));
  store(0x25, &g_record.espAfter);
  store(0x1D, &g_record.ebx);
  store(0x35, &g_record.esi);
  store(0x3D, &g_record.edi);
  store(0x2D, &g_record.ebp);
  // Whatever the callee did to esp, the host's frame comes back whole.
  c.insert(c.end(), {0x8B, 0x25});
  Put32(c, Addr(&g_record.espBefore));
  c.insert(c.end(), {0x61, 0xC3});  // popad; ret
  const uint32_t at = game.NewCode(c);
  const uint32_t continuation = at + continueAt;
  game.Write(at + pushAt + 1, &continuation, 4);
  const uint32_t displacement = site - (at + jumpAt + 5);
  game.Write(at + jumpAt + 1, &displacement, 4);
  return at;
}

void Run(uint32_t code) { reinterpret_cast<void (*)()>(static_cast<uintptr_t>(code))(); }

void CheckKept() {
  CHECK_EQ(g_record.espAfter, g_record.espBefore);
  CHECK_EQ(g_record.ebx, 0xB0B0B0B0u);
  CHECK_EQ(g_record.esi, 0x5E5E5E5Eu);
  CHECK_EQ(g_record.edi, 0xD7D7D7D7u);
  CHECK_EQ(g_record.ebp, 0xEBEBEBEBu);
}

uint32_t CallTargetOf(uint32_t site) {
  uint32_t displacement;
  std::memcpy(&displacement, reinterpret_cast<const void*>(static_cast<uintptr_t>(site + 1)), 4);
  return site + 5 + displacement;
}

}  // namespace

DLLHOST_TEST(TaxiHooksKeepTheGamesStackAndRegisters) {
  GameImage game(Build::En10);
  std::ofstream(HostFolder() + "/Quorlatine.ini", std::ios::binary) << "[Club]\r\nLocalCrowd=1\r\n";
  // The ped layout the game's own code shows (the stock one), a ped pool of
  // one slot holding the player, with a clump.
  const uint32_t health = 0x354, fire = 0x524;
  game.Write(kHealthOperand, &health, 4);
  game.Write(kFireOperand, &fire, 4);
  game.Write(kFireOperand2, &fire, 4);
  uint8_t* player = Take(1752);
  uint8_t* clump = Take(0x40);
  clump[0] = 2;
  const uint32_t clumpAddress = Addr(clump);
  std::memcpy(player + 0x4C, &clumpAddress, 4);
  const float full = 100.0f;
  std::memcpy(player + health, &full, 4);
  const float far = 5000.0f;
  std::memcpy(player + 0x34, &far, 4);
  uint8_t* flags = Take(16);
  flags[0] = 1;
  uint8_t* pool = Take(16);
  const uint32_t entries = Addr(player), flagsAt = Addr(flags), one = 1;
  std::memcpy(pool, &entries, 4);
  std::memcpy(pool + 4, &flagsAt, 4);
  std::memcpy(pool + 8, &one, 4);
  const uint32_t poolAddress = Addr(pool);
  game.Write(kPedPoolPointer, &poolAddress, 4);
  static uint32_t playerAddress;
  playerAddress = Addr(player);
  game.Answer("FindPlayerPed", [](uint32_t, const uint32_t*) { return playerAddress; });

  game.Answer("pad exit-button press query", [](uint32_t pad, const uint32_t*) {
    g_press.object = pad;
    ++g_press.calls;
    return 0x11223301u;
  });
  game.Answer("pad exit-button state query", [](uint32_t pad, const uint32_t*) {
    g_state.object = pad;
    ++g_state.calls;
    return 0x11223300u;
  });
  game.Answer(
      "ped objective setter",
      [](uint32_t ped, const uint32_t* args) {
        g_objective.object = ped;
        g_objective.arguments[0] = args[0];
        g_objective.arguments[1] = args[1];
        ++g_objective.calls;
        return 0x5A5A5A5Au;
      },
      8);
  game.PlaceJump(kAnimBlockIndex, reinterpret_cast<const void*>(&FakeAnimBlockIndex));

  std::string error;
  int result = 0;
  LoadedImage* dll = LoadAndAttach(AsiPath(), {}, error, result);
  if (!dll) FailNow(__FILE__, __LINE__, error);
  for (int i = 0; i < 3; ++i) game.RunFrame();
  const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
  REQUIRE(log.find("Taxi exit gate: leave-car objective call 0x4BD8A8 hooked") != std::string::npos);
  REQUIRE(log.find("Taxi entry: enter-as-driver objective call 0x4BDC14 hooked") != std::string::npos);

  const uint8_t ret = 0xC3;
  for (uint32_t site : {kExitPressSite, kExitStateSite, kLeaveCarSite, kEnterAsDriverSite}) {
    const uint32_t hook = CallTargetOf(site);
    CHECK(hook >= dll->base && hook < dll->base + dll->size);
    game.Write(site + 5, &ret, 1);  // back to the caller after the call
  }
  uint8_t* pad = Take(0x200);
  uint8_t* target = Take(0x600);

  Run(NewCaller(game, kExitPressSite, Addr(pad), {}));
  CheckKept();
  CHECK_EQ(g_record.eax, 0x11223301u);
  CHECK_EQ(g_press.calls, 1);
  CHECK_EQ(g_press.object, Addr(pad));

  Run(NewCaller(game, kExitStateSite, Addr(pad), {}));
  CheckKept();
  CHECK_EQ(g_record.eax, 0x11223300u);
  CHECK_EQ(g_state.calls, 1);

  for (uint32_t site : {kLeaveCarSite, kEnterAsDriverSite}) {
    g_objective = Seen{};
    const uint32_t objective = site == kLeaveCarSite ? 16 : 18;
    Run(NewCaller(game, site, playerAddress, {objective, Addr(target)}));
    CheckKept();
    CHECK_EQ(g_record.eax, 0x5A5A5A5Au);
    CHECK_EQ(g_objective.calls, 1);
    CHECK_EQ(g_objective.object, playerAddress);
    CHECK_EQ(g_objective.arguments[0], objective);
    CHECK_EQ(g_objective.arguments[1], Addr(target));
  }
}
