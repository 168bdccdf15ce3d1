// The display features as the shipped DLL runs them on i386: the widescreen
// entries reached from the game's own call instructions, the bordered
// window's wraps from the moment the DLL is loaded, the settings-save entry
// with every register and the stack kept, and the device Reset wrapped and
// reached through the game's own Reset call.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_image.h"
#include "harness.h"
#include "host_clock.h"
#include "loader.h"
#include "modules.h"
#include "user32_window.h"
#include "win32.h"

using namespace dllhost;

namespace {

constexpr uint32_t kRsGlobal = 0x9B48D8;
constexpr uint32_t kFov = 0x696658;
constexpr uint32_t kCalculateAspectRatio = 0x54A270;
constexpr uint32_t kSetFov = 0x54A2E0;
constexpr uint32_t kAspectSite = 0x4A5C63;
constexpr uint32_t kFovOperand = 0x46C3F2;
constexpr uint32_t kHudOperand = 0x556770;
constexpr uint32_t kSetSubSystem = 0x642B10;
constexpr uint32_t kSaveSettings = 0x490230;
constexpr uint32_t kMenuMode = 0x86968C;
constexpr uint32_t kSavedMode = 0x869690;
constexpr uint32_t kMenu = 0x869630;
constexpr uint32_t kDevicePointer = 0x7897A8;
constexpr uint32_t kResetCall = 0x65D860;
constexpr uint32_t kPresent = 0xA0FD04;
// Game data the tests lay out beside the game's own.
constexpr uint32_t kScratch = 0x9C0000;  // a record the caller stubs write
constexpr uint32_t kPlatformRecord = 0x9C0100;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
bool LogHas(const std::string& log, const std::string& text) {
  return log.find(" " + text + "\r\n") != std::string::npos;
}
std::string Log() { return ReadText(HostFolder() + "/Quorlatine.log"); }

float F32(uint32_t a) {
  float v;
  std::memcpy(&v, reinterpret_cast<const void*>(a), 4);
  return v;
}
uint32_t U32(uint32_t a) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(a), 4);
  return v;
}
uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// x86 code written into the game's fake code area.
class Code {
 public:
  Code& Bytes(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  Code& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // The caller's sentinels: eax, ecx, edx, ebx, esi, edi, ebp.
  Code& Sentinels(uint32_t ecx) {
    Bytes({0xB8}).U32(0xA5A5A5A5);
    Bytes({0xB9}).U32(ecx);
    Bytes({0xBA}).U32(0xD1D1D1D1);
    Bytes({0xBB}).U32(0xB0B0B0B0);
    Bytes({0xBE}).U32(0x5E5E5E5E);
    Bytes({0xBF}).U32(0xD7D7D7D7);
    return Bytes({0xBD}).U32(0xEBEBEBEB);
  }
  Code& StoreEsp(uint32_t at) { return Bytes({0x89, 0x25}).U32(at); }
  Code& Call(GameImage& game, uint32_t target) {
    const uint32_t here = next_ + static_cast<uint32_t>(bytes_.size());
    return Bytes({0xE8}).U32(target - here - 5);
  }
  // Stores eax, ecx, edx, ebx, esi, edi, ebp, esp from `at` on.
  Code& StoreRegisters(uint32_t at) {
    const uint8_t modrm[8] = {0x05, 0x0D, 0x15, 0x1D, 0x35, 0x3D, 0x2D, 0x25};
    for (uint32_t i = 0; i < 8; ++i) Bytes({0x89, modrm[i]}).U32(at + 4 * i);
    return *this;
  }
  // fnstsw ax; mov [at], ax
  Code& StoreFpuStatus(uint32_t at) { return Bytes({0xDF, 0xE0, 0x66, 0xA3}).U32(at); }
  uint32_t Place(GameImage& game) {
    const uint32_t at = game.NewCode(bytes_);
    if (at != next_) FailNow(__FILE__, __LINE__, "code placed elsewhere than planned");
    return at;
  }
  explicit Code(GameImage& game) : next_(game.NewCode({0xCC})) {
    // NewCode hands out 16-byte steps: the stub goes right behind the probe.
    next_ += 16;
  }

 private:
  uint32_t next_;
  std::vector<uint8_t> bytes_;
};

struct Registers {
  uint32_t eax, ecx, edx, ebx, esi, edi, ebp, esp;
};
Registers RegistersAt(uint32_t at) {
  Registers r;
  std::memcpy(&r, reinterpret_cast<const void*>(at), sizeof(r));
  return r;
}

void RunStub(uint32_t stub) { reinterpret_cast<void (*)()>(static_cast<uintptr_t>(stub))(); }

LoadedImage* Load() {
  std::string error;
  int result = 0;
  LoadedImage* dll = LoadAndAttach(AsiPath(), {}, error, result);
  if (!dll) FailNow(__FILE__, __LINE__, error);
  return dll;
}

bool InsideDll(const LoadedImage* dll, uint32_t address) {
  return address >= dll->base && address < dll->base + dll->size;
}

uint32_t JumpTarget(uint32_t at) { return *reinterpret_cast<const uint8_t*>(at) == 0xE9 ? at + 5 + U32(at + 1) : 0; }

void SetScreen(GameImage& game, int32_t w, int32_t h) {
  game.Write(kRsGlobal + 0x0C, &w, 4);
  game.Write(kRsGlobal + 0x10, &h, 4);
}

// ---- widescreen ----

// The stock CalculateAspectRatio: a game function whose checked first bytes
// put it behind a trap page; it answers 4:3 on ST0, as the game's does.
void PlaceStockAspect(GameImage& game) {
  FakeForm form;
  form.floatResult = true;
  game.Answer("CDraw::CalculateAspectRatio", [](uint32_t, const uint32_t*) { return Bits(4.0f / 3.0f); }, form);
}

// A caller with sentinel registers runs the game's call at the aspect site;
// the record gets esp before, the value on ST0, the registers after and the
// FPU status words before and after.
uint32_t AspectCaller(GameImage& game, uint32_t record) {
  const uint8_t ret = 0xC3;
  game.Write(kAspectSite + 5, &ret, 1);  // back to the stub after the game's call
  Code c(game);
  c.Bytes({0x60}).StoreFpuStatus(record + 44).StoreEsp(record).Sentinels(0xC3C3C3C3);
  c.Call(game, kAspectSite).Bytes({0xD9, 0x1D}).U32(record + 4);  // fstp dword [record+4]
  c.StoreRegisters(record + 8).StoreFpuStatus(record + 40).Bytes({0x61, 0xC3});
  return c.Place(game);
}

// A caller of SetFOV(fov) as the game calls it: push, call, remove.
uint32_t SetFovCaller(GameImage& game, uint32_t record, float fov) {
  Code c(game);
  c.Bytes({0x60}).StoreFpuStatus(record + 44).StoreEsp(record).Sentinels(0xC3C3C3C3);
  c.Bytes({0x68}).U32(Bits(fov)).Call(game, kSetFov).Bytes({0x83, 0xC4, 0x04});
  c.StoreRegisters(record + 8).StoreFpuStatus(record + 40).Bytes({0x61, 0xC3});
  return c.Place(game);
}

void CheckKept(const Registers& r, uint32_t espBefore, bool all) {
  CHECK_EQ(r.eax, 0xA5A5A5A5u);
  CHECK_EQ(r.ecx, 0xC3C3C3C3u);
  CHECK_EQ(r.edx, 0xD1D1D1D1u);
  CHECK_EQ(r.ebx, 0xB0B0B0B0u);
  CHECK_EQ(r.esi, 0x5E5E5E5Eu);
  CHECK_EQ(r.edi, 0xD7D7D7D7u);
  CHECK_EQ(r.ebp, 0xEBEBEBEBu);
  CHECK_EQ(r.esp, espBefore);
}

}  // namespace

DLLHOST_TEST(WidescreenEntriesKeepTheGamesContract) {
  GameImage game(Build::En10);
  PlaceStockAspect(game);
  SetScreen(game, 1920, 1080);
  float fov = 70.0f;
  game.Write(kFov, &fov, 4);
  LoadedImage* dll = Load();
  REQUIRE_STARTUP_LOG();
  game.RunFrame({});
  REQUIRE(LogHas(Log(),
                 "Widescreen: installed on 1.0 EN, all sites verified; patched: 127 HUD/radar 1/640 operands, "
                 "6 FOV operands (view window + frustum), 5 CalculateAspectRatio calls and CDraw::SetFOV; "
                 "vcmp-game.dll not loaded"));
  CHECK(InsideDll(dll, JumpTarget(kSetFov)));
  CHECK(InsideDll(dll, game.CallTarget(kAspectSite)));

  const uint32_t fovRecord = kScratch + 0x100, aspectRecord = kScratch;
  const uint32_t setFov = SetFovCaller(game, fovRecord, 70.0f);
  const uint32_t aspect = AspectCaller(game, aspectRecord);
  RunStub(setFov);
  CheckKept(RegistersAt(fovRecord + 8), U32(fovRecord), true);
  CHECK_EQ(U32(fovRecord + 40) & 0x3800u, U32(fovRecord + 44) & 0x3800u);  // x87 stack as it was
  RunStub(aspect);
  CheckKept(RegistersAt(aspectRecord + 8), U32(aspectRecord), true);
  CHECK_EQ(U32(aspectRecord + 40) & 0x3800u, U32(aspectRecord + 44) & 0x3800u);
  CHECK_EQ(F32(aspectRecord + 4), 1920.0f / 1080.0f);
  CHECK_EQ(F32(kFov), 70.0f);
  const float corrected = F32(U32(kFovOperand));
  CHECK(corrected > 86.06f && corrected < 86.08f);
  CHECK_EQ(F32(U32(kHudOperand)), 0.75f / 640.0f);

  // Another module rewrites a HUD operand: disengaged at the next 120th
  // frame, and from then on the stock function answers.
  const uint32_t other = 0x00697A70;
  game.Write(kHudOperand, &other, 4);
  for (int i = 0; i < 120; ++i) game.RunFrame({});
  CHECK(LogHas(Log(),
               "Widescreen: disengaged (stock 4:3 scaling and FOV from now on): HUD site 0x556770 was "
               "rewritten after install (holds 0x697A70)"));
  RunStub(aspect);
  CheckKept(RegistersAt(aspectRecord + 8), U32(aspectRecord), true);
  CHECK_EQ(F32(aspectRecord + 4), 4.0f / 3.0f);
  CHECK_EQ(U32(aspectRecord + 40) & 0x3800u, U32(aspectRecord + 44) & 0x3800u);
  RunStub(setFov);
  CHECK_EQ(F32(U32(kFovOperand)), 70.0f);
}

// ---- the bordered window ----

namespace {

struct Request {
  uint32_t device;
  int32_t request;
  uint32_t a, b;
  int32_t index;
};
std::vector<Request> g_requests;
struct Mode {
  int32_t width, height, depth, flags;
};
const Mode kModes[] = {{640, 480, 32, 0}, {1280, 720, 32, 1}, {1600, 900, 32, 1}, {1920, 1080, 32, 1}};
uint32_t g_list[4] = {1, 1, 1, 1};

uint32_t CDECL_ABI DeviceRequest(uint32_t device, int32_t request, uint32_t a, uint32_t b, int32_t index) {
  g_requests.push_back({device, request, a, b, index});
  return 0x55;
}
int32_t CDECL_ABI ModeCount() { return 4; }
uint32_t CDECL_ABI ModeInfo(void* record, int32_t index) {
  if (index < 0 || index >= 4) return 0;
  std::memcpy(record, &kModes[index], sizeof(Mode));
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
}
uint32_t CDECL_ABI ModeList() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_list)); }

// SaveSettings' callee: notes ebx, ecx and the mode the settings file gets.
extern "C" uint32_t dllhost_callee_ebx, dllhost_callee_ecx, dllhost_callee_mode, dllhost_callee_calls;
uint32_t dllhost_callee_ebx = 0, dllhost_callee_ecx = 0, dllhost_callee_mode = 0, dllhost_callee_calls = 0;
extern "C" void dllhost_save_callee();
asm(".text\n"
    ".globl dllhost_save_callee\n"
    "dllhost_save_callee:\n"
    "  movl %ebx, dllhost_callee_ebx\n"
    "  movl %ecx, dllhost_callee_ecx\n"
    "  movl 0x869690, %eax\n"
    "  movl %eax, dllhost_callee_mode\n"
    "  incl dllhost_callee_calls\n"
    "  ret\n");

void WriteWndmode(const char* border) {
  std::ofstream(HostFolder() + "/wndmode.ini", std::ios::binary)
      << "[WINDOWMODE]\r\nUseWindowMode=1\r\nBorder=" << border << "\r\n";
}

void PlaceEngine(GameImage& game) {
  game.PlaceJump(0x642940, reinterpret_cast<const void*>(&DeviceRequest));
  game.PlaceJump(0x642B40, reinterpret_cast<const void*>(&ModeCount));
  game.PlaceJump(0x642B70, reinterpret_cast<const void*>(&ModeInfo));
  game.PlaceJump(0x601880, reinterpret_cast<const void*>(&ModeList));
  game.PlaceJump(0x48E020, reinterpret_cast<const void*>(&dllhost_save_callee));
  // The rest of SaveSettings behind its first 9 bytes: pop ebp, pop ebx, ret.
  const uint8_t tail[3] = {0x5D, 0x5B, 0xC3};
  game.Write(kSaveSettings + 9, tail, 3);
  game.WriteU32(0x7870C0, 0x00ABC000);
  game.WriteU32(kMenuMode, 3);
  game.WriteU32(kSavedMode, 3);
}

// RwEngineSetSubSystem(index) called by game code; eax lands in the record.
uint32_t SetSubSystemCaller(GameImage& game, uint32_t record, int32_t index) {
  Code c(game);
  c.Bytes({0x60}).StoreEsp(record).Bytes({0x6A, static_cast<uint8_t>(index)}).Call(game, kSetSubSystem);
  c.Bytes({0x83, 0xC4, 0x04}).StoreRegisters(record + 8).Bytes({0x61, 0xC3});
  return c.Place(game);
}

}  // namespace

DLLHOST_TEST(BorderedWindowWrapsAtLoad) {
  for (Build b : {Build::En10, Build::En11}) {
    RunCase(BuildName(b), [&] {
      GameImage game(b);
      WriteWndmode("1");
      std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(kSetSubSystem),
                                  reinterpret_cast<const uint8_t*>(kSetSubSystem) + 29);
      const uint32_t saveBefore = U32(kSaveSettings);
      LoadedImage* dll = Load();
      if (b == Build::En11) {
        CHECK(std::memcmp(before.data(), reinterpret_cast<const void*>(kSetSubSystem), 29) == 0);
        CHECK_EQ(U32(kSaveSettings), saveBefore);
        return;
      }
      CHECK(InsideDll(dll, JumpTarget(kSetSubSystem)));
      CHECK(InsideDll(dll, JumpTarget(kSaveSettings)));
    });
  }
}

DLLHOST_TEST(BorderedWindowDeviceRequestAndSave) {
  GameImage game(Build::En10);
  WriteWndmode("1");
  PlaceEngine(game);
  Load();
  const uint32_t record = kScratch;
  RunStub(SetSubSystemCaller(game, record, 5));
  REQUIRE_EQ(g_requests.size(), size_t{1});
  CHECK_EQ(g_requests[0].device, 0x00ABC010u);
  CHECK_EQ(g_requests[0].request, 0x10);
  CHECK_EQ(g_requests[0].a, 0u);
  CHECK_EQ(g_requests[0].b, 0u);
  CHECK_EQ(g_requests[0].index, 5);
  CHECK_EQ(RegistersAt(record + 8).eax, 1u);
  CHECK_EQ(RegistersAt(record + 8).esp, U32(record));
  CHECK_EQ(U32(kSavedMode), 2u);  // 1600x900 for this run

  // The game saves its settings on the menu object: the callee sees the
  // menu in ebx and the user's mode; every register and the stack come back.
  game.WriteU32(kMenuMode, 2);
  const uint32_t saveRecord = kScratch + 0x80;
  Code c(game);
  c.Bytes({0x60}).StoreEsp(saveRecord).Sentinels(kMenu).Call(game, kSaveSettings);
  c.StoreRegisters(saveRecord + 8).Bytes({0x61, 0xC3});
  RunStub(c.Place(game));
  CHECK_EQ(dllhost_callee_calls, 1u);
  CHECK_EQ(dllhost_callee_ebx, kMenu);
  CHECK_EQ(dllhost_callee_ecx, kMenu);
  CHECK_EQ(dllhost_callee_mode, 3u);
  CHECK_EQ(U32(kMenuMode), 3u);
  const Registers r = RegistersAt(saveRecord + 8);
  CHECK_EQ(r.ebx, 0xB0B0B0B0u);
  CHECK_EQ(r.esi, 0x5E5E5E5Eu);
  CHECK_EQ(r.edi, 0xD7D7D7D7u);
  CHECK_EQ(r.ebp, 0xEBEBEBEBu);
  CHECK_EQ(r.esp, U32(saveRecord));
}

// ---- the window-mode guard ----

namespace {

struct ResetCall {
  uint32_t device;
  uint8_t parameters[52];
};
std::vector<ResetCall> g_resets;
uint32_t g_displayModeCalls = 0;

int32_t WINAPI FakeReset(void* device, void* parameters) {
  ResetCall c{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device)), {}};
  if (parameters) std::memcpy(c.parameters, parameters, 52);
  g_resets.push_back(c);
  return 0x0ACE;
}
int32_t WINAPI FakeGetDisplayMode(void*, uint32_t* mode) {
  ++g_displayModeCalls;
  mode[0] = 1920;
  mode[1] = 1080;
  mode[2] = 60;
  mode[3] = 22;
  return 0;
}
int32_t WINAPI FakeMethod(void*) { return 0; }

uint32_t g_vtable[16];
uint32_t g_device[4];

}  // namespace

DLLHOST_TEST(WindowModeGuardKeepsTheWindowAndResetsWindowed) {
  GameImage game(Build::En10);
  WriteWndmode("1");
  PlaceEngine(game);
  // The game window: a full-screen pop-up; RsGlobal's platform record names it.
  FakeWindow& w = MakeWindow(0x00012340);
  w.style = 0x90000000;
  w.rect = {0, 0, 1920, 1080};
  game.WriteU32(kPlatformRecord, 0x00012340);
  game.WriteU32(kRsGlobal + 0x1C, kPlatformRecord);
  for (uint32_t& slot : g_vtable) slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FakeMethod));
  g_vtable[8] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FakeGetDisplayMode));
  g_vtable[14] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FakeReset));
  g_device[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_vtable));

  Load();
  REQUIRE_STARTUP_LOG();
  RunStub(SetSubSystemCaller(game, kScratch, 0));
  REQUIRE_EQ(U32(kSavedMode), 2u);
  SetScreen(game, 1600, 900);  // the game opened the chosen mode
  game.RunFrame({});
  game.RunFrame({});
  game.WriteU32(kDevicePointer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_device)));
  game.RunFrame({});
  const std::string log = Log();
  CHECK(LogHas(log,
               "Window mode guard: video mode 3 (1920x1080x32) replaced by 2 (1600x900x32) for this session only, "
               "RsGlobal 1600x900; gta_vc.set keeps mode 3 (menu prefs restored 0)"));
  CHECK(LogHas(log,
               "Window mode guard: bordered window #1 style 0x90000000 -> 0x10CA0000, window 157,55 1606x929, "
               "client 1600x900 (wanted 1600x900)"));
  CHECK(log.find("Window mode guard: on - device ") != std::string::npos);
  CHECK(g_vtable[14] != static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FakeReset)));
  CHECK_EQ(w.style, 0x10CA0000u);
  CHECK_EQ(w.rect.left, 157);
  CHECK_EQ(w.rect.top, 55);
  CHECK_EQ(w.rect.right, 1763);
  CHECK_EQ(w.rect.bottom, 984);

  // The game's own Reset call with full-screen parameters.
  uint32_t present[13] = {1600, 900, 23, 1, 0, 1, 0x00012340, 0, 1, 80, 0, 60, 1};
  game.Write(kPresent, present, sizeof(present));
  const uint8_t ret = 0xC3;
  game.Write(kResetCall + 16, &ret, 1);
  Code c(game);
  c.Bytes({0x60}).StoreEsp(kScratch + 0x40).Call(game, kResetCall).StoreRegisters(kScratch + 0x48).Bytes({0x61, 0xC3});
  RunStub(c.Place(game));
  REQUIRE_EQ(g_resets.size(), size_t{1});
  CHECK_EQ(g_resets[0].device, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_device)));
  uint32_t passed[13];
  std::memcpy(passed, g_resets[0].parameters, sizeof(passed));
  CHECK_EQ(passed[0], 1600u);
  CHECK_EQ(passed[1], 900u);
  CHECK_EQ(passed[2], 22u);
  CHECK_EQ(passed[7], 1u);
  CHECK_EQ(passed[11], 0u);
  CHECK_EQ(passed[12], 0u);
  CHECK_EQ(g_displayModeCalls, 1u);
  CHECK(std::memcmp(reinterpret_cast<const void*>(kPresent), present, sizeof(present)) == 0);
  const Registers r = RegistersAt(kScratch + 0x48);
  CHECK_EQ(r.esp, U32(kScratch + 0x40));
  CHECK_EQ(r.eax, 0x0ACEu);
  CHECK(LogHas(Log(),
               "Window mode guard: device Reset #1 passed on as windowed 1600x900 format=22 (WndMode "
               "re-subclass skipped) -> 0x00000ACE"));
}
