#include "sim/scenario/display_world.h"

#include <cstdio>
#include <cstring>

#include "sim/scenario/memory.h"

namespace scenario {
namespace {

// Where RsGlobal keeps the screen size and the platform record.
constexpr uint32_t kRsWidth = 0x0C, kRsHeight = 0x10, kRsPlatform = 0x1C;
// The game's calls of CDraw::CalculateAspectRatio in its view code.
constexpr uint32_t kAspectSites[5] = {0x4A5C63, 0x4A5E95, 0x4A5F95, 0x4A6098, 0x4A72C8};
// One operand of the view window's FOV and one of the HUD's 1/640: what the
// game's arithmetic reads there is what it draws with.
constexpr uint32_t kFovOperand = 0x46C3F2, kHudOperand = 0x556770;
// The operand of CalculateAspectRatio's compare of TheCamera.m_WideScreenOn.
constexpr uint32_t kLetterboxOperand = 0x54A285;
// The device's vtable: GetDisplayMode and Reset among 15 methods.
constexpr uint32_t kDeviceSlots = 15, kGetDisplayModeSlot = 8, kResetSlot = 14;
constexpr uint32_t kDeviceAt = 0xB7E000, kMethodsAt = 0xBFFF00;
constexpr uint32_t kGameWindow = 0x000A0B0C;
constexpr uint32_t kWindowPopupVisible = 0x90000000, kWindowSizingFrame = 0x00040000, kWindowTopmost = 0x8;
constexpr uint64_t kDeviceFrame = 3, kResetFrame = 20, kSaveFrame = 30, kRestyleFrame = 40;
constexpr uint64_t kCutsceneStart = 60, kCutsceneEnd = 90;
constexpr float kGameFov = 70.0f;


std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Where a jump (E9) written over an entry leads; 0 while the entry is not one.
uint32_t JumpAt(uint32_t entry) {
  return Get<uint8_t>(entry) == 0xE9 ? entry + 5 + Get<uint32_t>(entry + 1) : 0;
}

}  // namespace

const FakeSpec& DisplayPiece::AspectCall() {
  static const FakeSpec f{"the game's aspect call", false, "", 'f'};
  return f;
}
const FakeSpec& DisplayPiece::SetFovCall() {
  static const FakeSpec f{"the game's SetFOV call", false, "f", 'v'};
  return f;
}
const FakeSpec& DisplayPiece::SetSubSystemCall() {
  static const FakeSpec f{"the game's RwEngineSetSubSystem call", false, "i"};
  return f;
}
const FakeSpec& DisplayPiece::DeviceRequestCall() {
  static const FakeSpec f{"the game's device request call", false, "oiooi"};
  return f;
}
const FakeSpec& DisplayPiece::SaveSettingsCall() {
  static const FakeSpec f{"the game's settings save call", true, "", 'v'};
  return f;
}
const FakeSpec& DisplayPiece::ResetCall() {
  static const FakeSpec f{"the game's device Reset call", false, "oo", 'w', true};
  return f;
}

namespace {

// The game's data and code the piece lays out, reads or runs, by the address
// table's names.
const char* const kRsGlobal = "RsGlobal";
const char* const kFov = "CDraw::ms_fFOV";
const char* const kAspectRatio = "CDraw::ms_fAspectRatio";
const char* const kPrefsUseWideScreen = "FrontEndMenuManager.m_PrefsUseWideScreen";
const char* const kMenuVideoMode = "FrontEndMenuManager video mode (menu)";
const char* const kSavedVideoMode = "FrontEndMenuManager video mode (gta_vc.set)";
const char* const kEngineInstance = "RwEngineInstance";
const char* const kDevicePointer = "the Direct3D device pointer";
const char* const kResetCall = "RenderWare's device Reset call";
const char* const kSetFov = "CDraw::SetFOV";
const char* const kSetSubSystem = "RwEngineSetSubSystem";
const char* const kSaveSettings = "CMenuManager::SaveSettings";
const char* const kCutsceneRunning = "CCutsceneMgr::ms_running";
// What the game's code names through operands the piece follows: the
// parameters the Reset call passes, the letterbox flag the aspect compares.
const char* const kPresentParameters = "the presentation parameters";
const char* const kWideScreenOn = "TheCamera.m_WideScreenOn";

std::vector<std::string> Options() { return {"game-widescreen", "cutscene"}; }
std::vector<std::string> Data() {
  return {kRsGlobal,      kFov,           kAspectRatio,  kPrefsUseWideScreen, kMenuVideoMode, kSavedVideoMode,
          kEngineInstance, kDevicePointer, kResetCall,    kSetFov,             kSetSubSystem,  kSaveSettings,
          kCutsceneRunning, kPresentParameters, kWideScreenOn};
}
Piece* Make(World& world, const std::vector<std::string>& options) { return new DisplayPiece(world, options); }

}  // namespace

const PieceKind& DisplayPiece::Kind() {
  static const PieceKind kind{"display", Options, Fakes, Make, "", Data};
  return kind;
}

const std::vector<FakeSpec>& DisplayPiece::Fakes() {
  static const std::vector<FakeSpec> fakes = {
      {"CDraw::CalculateAspectRatio", false, "", 'f'},
      {"RenderWare device request", false, "oiooi", 'i'},
      {"RwEngineGetNumVideoModes", false, "", 'i'},
      {"RwEngineGetVideoModeInfo", false, "xi", 'i'},
      {"the game's video mode list", false, ""},
      {"SaveSettings' first callee", true, "", 'v'},
      {"IDirect3DDevice8::GetDisplayMode", false, "ox", 'i', true},
      {"IDirect3DDevice8::Reset", false, "ox", 'i', true},
      {"IDirect3DDevice8 method", false, "o", 'i', true},
  };
  return fakes;
}

DisplayPiece::DisplayPiece(World& world, const std::vector<std::string>& options) : Piece(world) {
  on_ = world_.scenario().build == Build::En10;
  for (const std::string& o : options) {
    gameWidescreen_ = gameWidescreen_ || o == "game-widescreen";
    cutscene_ = cutscene_ || o == "cutscene";
  }
}

void DisplayPiece::SetScreen(int32_t width, int32_t height) {
  world_.host().WriteImage(world_.DataAddress(kRsGlobal) + kRsWidth, &width, 4);
  world_.host().WriteImage(world_.DataAddress(kRsGlobal) + kRsHeight, &height, 4);
}

void DisplayPiece::Prepare() {
  if (!on_) return;
  Host& host = world_.host();
  const int32_t w = world_.scenario().screenWidth, h = world_.scenario().screenHeight;
  SetScreen(w, h);
  // The two fields before the size hold something else, so that a size read
  // from the wrong pair shows.
  const int32_t decoy[2] = {640, 480};
  host.WriteImage(world_.DataAddress(kRsGlobal) + 4, decoy, sizeof decoy);
  const float fov = kGameFov;
  host.WriteImage(world_.DataAddress(kFov), &fov, 4);
  const uint8_t wide = gameWidescreen_ ? 1 : 0;
  host.WriteImage(world_.DataAddress(kPrefsUseWideScreen), &wide, 1);

  // The engine offers RenderWare's windowed mode, three exclusive 32-bit
  // modes and the screen's when it is none of them; the user's mode, in both
  // of the menu's fields, is the screen's.
  modes_ = {{640, 480, 32, 0}, {1280, 720, 32, 1}, {1600, 900, 32, 1}, {1920, 1080, 32, 1}};
  int32_t user = 0;
  for (size_t i = 1; i < modes_.size(); ++i)
    if (modes_[i].width == w && modes_[i].height == h) user = static_cast<int32_t>(i);
  if (user == 0) {
    modes_.push_back({w, h, 32, 1});
    user = static_cast<int32_t>(modes_.size() - 1);
  }
  host.WriteImage(world_.DataAddress(kMenuVideoMode), &user, 4);
  host.WriteImage(world_.DataAddress(kSavedVideoMode), &user, 4);
  instance_ = world_.New(0x40, "engine");
  world_.Name(instance_ + 0x10, "engine.device");
  host.WriteImage(world_.DataAddress(kEngineInstance), &instance_, 4);
  // The game's list offers every adapter mode.
  list_ = world_.New(4 * static_cast<uint32_t>(modes_.size()), "video mode list");
  for (uint32_t i = 0; i < modes_.size(); ++i) Put<uint32_t>(list_ + 4 * i, 0x00B7F000u + i);
  // SaveSettings goes on behind its first nine bytes; here it only returns.
  const uint8_t tail[3] = {0x5D, 0x5B, 0xC3};  // pop ebp; pop ebx; ret
  host.WriteImage(world_.DataAddress(kSaveSettings) + 9, tail, sizeof tail);

  // The game window: a visible pop-up over the whole screen of a monitor
  // whose work area leaves room for a task bar; RsGlobal's platform record
  // names it.
  Host::WindowShape shape;
  shape.style = kWindowPopupVisible;
  const int32_t screen[4] = {0, 0, w, h}, work[4] = {0, 0, w, h - 40};
  std::memcpy(shape.rect, screen, sizeof screen);
  std::memcpy(shape.monitor, screen, sizeof screen);
  std::memcpy(shape.work, work, sizeof work);
  host.MakeWindow(kGameWindow, shape);
  window_ = kGameWindow;
  const uint32_t platform = world_.New(16, "platform record");
  Put<uint32_t>(platform, kGameWindow);
  host.WriteImage(world_.DataAddress(kRsGlobal) + kRsPlatform, &platform, 4);

  // The device, created a few frames after the start. It and its vtable lie
  // at one place of the image's data, its methods at the top of the image's
  // code for fakes, the same on both hosts: the guard's log line prints
  // their addresses.
  device_ = kDeviceAt;
  vtable_ = kDeviceAt + 0x10;
  world_.Name(device_, "device");
  world_.Name(vtable_, "device.vtable");
  host.WriteImage(device_, &vtable_, 4);
  const uint32_t method = world_.NewFunction("IDirect3DDevice8 method", kMethodsAt);
  uint32_t slots[kDeviceSlots];
  for (uint32_t& slot : slots) slot = method;
  slots[kGetDisplayModeSlot] = world_.NewFunction("IDirect3DDevice8::GetDisplayMode", kMethodsAt + 0x10);
  slots[kResetSlot] = world_.NewFunction("IDirect3DDevice8::Reset", kMethodsAt + 0x20);
  host.WriteImage(vtable_, slots, sizeof slots);
}

void DisplayPiece::StartEngine() {
  const int32_t index = 0;
  uint32_t started = 0;
  if (const uint32_t hook = JumpAt(world_.DataAddress(kSetSubSystem))) {
    const uint32_t args[1] = {static_cast<uint32_t>(index)};
    started = world_.host().CallGameCode(hook, SetSubSystemCall(), 0, args);
  } else {
    // The stock function: the engine's device request for the subsystem.
    const uint32_t args[5] = {Get<uint32_t>(world_.DataAddress(kEngineInstance)) + 0x10, 0x10, 0, 0,
                              static_cast<uint32_t>(index)};
    started = world_.host().CallGameCode(world_.AddressOf("RenderWare device request"), DeviceRequestCall(), 0,
                                         args) != 0;
  }
  // The game opens the mode its settings name.
  const int32_t opened = Get<int32_t>(world_.DataAddress(kSavedVideoMode));
  std::string note = "display: RwEngineSetSubSystem(0) -> " + std::to_string(started) + ", mode " +
                     std::to_string(opened) + " opened";
  if (started && opened > 0 && static_cast<size_t>(opened) < modes_.size()) {
    const Mode& m = modes_[static_cast<size_t>(opened)];
    SetScreen(m.width, m.height);
    note += " (" + std::to_string(m.width) + "x" + std::to_string(m.height) + ")";
  }
  world_.Note(note);
}

void DisplayPiece::Build() {
  if (!on_) return;
  StartEngine();
  ShowWindow();
}

void DisplayPiece::BeforeEvents(uint64_t frame, float) {
  if (!on_) return;
  if (frame == kDeviceFrame) {
    world_.host().WriteImage(world_.DataAddress(kDevicePointer), &device_, 4);
    world_.Note("display: the device exists");
  }
  if (cutscene_ && (frame == kCutsceneStart || frame == kCutsceneEnd)) {
    // A cutscene with the camera's letterbox, and back to the game.
    // The letterbox flag where CalculateAspectRatio's byte compare reads it
    // (VC:MP moves the camera).
    const uint8_t on = frame == kCutsceneStart ? 1 : 0;
    world_.host().WriteImage(Get<uint32_t>(kLetterboxOperand), &on, 1);
    world_.host().WriteImage(world_.DataAddress(kCutsceneRunning), &on, 1);
    world_.Note(on ? "display: a cutscene starts, letterboxed" : "display: the cutscene ends");
  }
  if (frame == kRestyleFrame) {
    Host::WindowShape shape;
    if (world_.host().WindowOf(window_, shape)) {
      // The user has dragged it to (100, 80), and another program gives it
      // a sizing frame and makes it topmost.
      const int32_t width = shape.rect[2] - shape.rect[0], height = shape.rect[3] - shape.rect[1];
      const int32_t moved[4] = {100, 80, 100 + width, 80 + height};
      std::memcpy(shape.rect, moved, sizeof moved);
      shape.style |= kWindowSizingFrame;
      shape.exStyle |= kWindowTopmost;
      world_.host().MakeWindow(window_, shape);
      world_.Note("display: the window dragged to 100,80, restyled by another program");
    }
  }
}

void DisplayPiece::Draw() {
  if (!on_) return;
  const uint64_t frame = world_.frame();
  if (frame == kResetFrame) ResetDevice();
  if (frame == kSaveFrame) SaveSettings();
  // The view: SetFOV, then the aspect calls of the view window and frustum.
  const float fov = kGameFov;
  if (const uint32_t hook = JumpAt(world_.DataAddress(kSetFov))) {
    const uint32_t args[1] = {Bits(fov)};
    world_.host().CallGameCode(hook, SetFovCall(), 0, args);
  } else {
    world_.host().WriteImage(world_.DataAddress(kFov), &fov, 4);
  }
  float aspect[5] = {};
  for (size_t i = 0; i < 5; ++i) {
    const uint32_t target = CallAt(kAspectSites[i]);
    if (!target) continue;
    const uint32_t bits = world_.host().CallGameCode(target, AspectCall(), 0, nullptr);
    std::memcpy(&aspect[i], &bits, 4);
  }
  std::string view = "aspect";
  for (float a : aspect) view += std::string(" ") + F(a);
  view += std::string(", ms_fAspectRatio ") + F(Get<float>(world_.DataAddress(kAspectRatio))) + ", ms_fFOV " +
          F(Get<float>(world_.DataAddress(kFov))) + ", view FOV " + F(Get<float>(Get<uint32_t>(kFovOperand))) +
          ", HUD x-scale " + F(Get<float>(Get<uint32_t>(kHudOperand)));
  if (view != view_) {
    view_ = view;
    world_.Line(std::to_string(frame) + " display view: " + view);
  }
}

void DisplayPiece::ResetDevice() {
  // RenderWare's Reset call as the processor runs it: the device from the
  // pointer its first instruction loads, the presentation parameters it
  // pushes, the slot of the device's vtable it calls. Full screen at the
  // screen's size, as on the way back from another program.
  const uint32_t call = world_.DataAddress(kResetCall);
  const uint32_t pointer = Get<uint32_t>(call + 1), parameters = Get<uint32_t>(call + 6);
  const uint32_t slotOffset = Get<uint8_t>(call + 15);
  const uint32_t device = Get<uint32_t>(pointer);
  if (!device) return;
  const uint32_t present[13] = {static_cast<uint32_t>(world_.scenario().screenWidth),
                                static_cast<uint32_t>(world_.scenario().screenHeight),
                                23,
                                1,
                                0,
                                1,
                                kGameWindow,
                                0,
                                1,
                                80,
                                0,
                                60,
                                1};
  world_.host().WriteImage(parameters, present, sizeof present);
  const uint32_t slot = Get<uint32_t>(Get<uint32_t>(device) + slotOffset);
  const uint32_t args[2] = {device, parameters};
  const uint32_t result = world_.host().CallGameCode(slot, ResetCall(), 0, args);
  world_.Note("display: the game's Reset -> " + Hex(result));
}

void DisplayPiece::SaveSettings() {
  const uint32_t menu = world_.AddressOf("data.FrontEndMenuManager");
  if (const uint32_t hook = JumpAt(world_.DataAddress(kSaveSettings)))
    world_.host().CallGameCode(hook, SaveSettingsCall(), menu, nullptr);
  else
    world_.host().CallGameCode(world_.AddressOf("SaveSettings' first callee"), SaveSettingsCall(), menu, nullptr);
  world_.Note("display: settings saved, menu modes " +
              std::to_string(Get<int32_t>(world_.DataAddress(kMenuVideoMode))) + " and " +
              std::to_string(Get<int32_t>(world_.DataAddress(kSavedVideoMode))));
}

void DisplayPiece::ShowWindow() {
  Host::WindowShape s;
  if (!world_.host().WindowOf(window_, s)) return;
  const std::string shape = "style " + Hex(s.style) + " ex " + Hex(s.exStyle) + " rect " + std::to_string(s.rect[0]) +
                            "," + std::to_string(s.rect[1]) + "," + std::to_string(s.rect[2]) + "," +
                            std::to_string(s.rect[3]);
  if (shape == shape_) return;
  shape_ = shape;
  world_.Line(std::to_string(world_.frame()) + " display window: " + shape);
}

void DisplayPiece::AfterFrame(uint64_t, float) {
  if (on_) ShowWindow();
}

uint32_t DisplayPiece::Answer(int local, uintptr_t self, const uintptr_t* args) {
  switch (local) {
    case 0: {  // CDraw::CalculateAspectRatio: 16:9 with the game's own option, else 4:3
      const float a = Get<uint8_t>(world_.DataAddress(kPrefsUseWideScreen)) ? 16.0f / 9.0f : 4.0f / 3.0f;
      world_.host().WriteImage(world_.DataAddress(kAspectRatio), &a, 4);
      return Bits(a);
    }
    case 1: return 1;  // the device request succeeds
    case 2: return static_cast<uint32_t>(modes_.size());
    case 3: {
      const auto index = static_cast<int32_t>(args[1]);
      if (index < 0 || static_cast<size_t>(index) >= modes_.size()) return 0;
      std::memcpy(P(args[0]), &modes_[static_cast<size_t>(index)], sizeof(Mode));
      return 1;
    }
    case 4: return list_;
    case 5:  // the first thing the save does: the fields it is about to write
      world_.Note("display: the save writes mode " + std::to_string(Get<int32_t>(world_.DataAddress(kSavedVideoMode))) +
                  " (menu field " + std::to_string(Get<int32_t>(world_.DataAddress(kMenuVideoMode))) + ")");
      return 0;
    case 6: {  // GetDisplayMode: the desktop's mode, X8R8G8B8
      const uint32_t mode[4] = {static_cast<uint32_t>(world_.scenario().screenWidth),
                                static_cast<uint32_t>(world_.scenario().screenHeight), 60, 22};
      std::memcpy(P(args[1]), mode, sizeof mode);
      return 0;
    }
    case 7: {  // Reset: what it was asked for
      std::string line = "display: Reset with";
      for (uint32_t i = 0; i < 13; ++i) line += std::string(" ") + std::to_string(Get<uint32_t>(args[1] + 4 * i));
      world_.Note(line);
      return 0;
    }
    default: return 0;
  }
}

}  // namespace scenario
