#include "display/bordered_window.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/config_file.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/code.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/module.h"

namespace display {

namespace {

// Written at load before any other initialiser of the plug-in could run, and
// never reset by one: plain values, constant-initialised.
constinit BorderedWindowState g_bordered{};

constexpr uint32_t kExclusiveFlag = 1;
constexpr uint32_t kDeviceRequestOpen = 0x10;
constexpr size_t kModeRecordSize = 64;

uintptr_t At(game::Sym s) { return game::RebaseGameAddress(game::En10(s)); }

void SetText(char (&buffer)[kStatusCapacity], std::string_view text) {
  const size_t n = text.size() < kStatusCapacity - 1 ? text.size() : kStatusCapacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void Off(std::string_view reason) {
  std::string text = "bordered window off - ";
  text += reason;
  SetText(g_bordered.borderedWindowStatus, text);
}

// wndmode.ini in the folder of the game executable, through the wide path so
// that a folder outside the narrow code page still finds it.
std::wstring WndmodeIniPath(std::string& reason) {
  const std::wstring game = platform::GameExecutablePathWide();
  if (game.empty()) {
    reason = "no game path";
    return std::wstring();
  }
  return core::FolderOfPath(game) + L"wndmode.ini";
}

// The engine's mode query into a zeroed record; false when it fails.
bool ReadVideoMode(int32_t index, VideoModeInfo& out) {
  alignas(16) uint8_t record[kModeRecordSize] = {};
  const uint32_t ok = game::CallGame<uint32_t(void*, int32_t)>(
      static_cast<game::GameAddr>(At(game::Sym::RwEngineVideoModeInfo)), record, index);
  if (ok == 0) return false;
  std::memcpy(&out, record, sizeof(out));
  return true;
}

// The game's list of selectable modes, entry i; false when there is no list
// or it cannot be read there.
bool GameListsMode(uint32_t list, int32_t index) {
  if (list == 0) return false;
  const uintptr_t entry = static_cast<uintptr_t>(list) + 4u * static_cast<uint32_t>(index);
  if (!game::IsMemoryRangeReadable(reinterpret_cast<const void*>(entry), 4)) return false;
  return game::ReadGame<uint32_t>(entry) != 0;
}

void ModeStatus(std::string_view text) { SetText(g_bordered.videoModeStatus, text); }

// The trampoline: SaveSettings' first 9 bytes with the call moved to its new
// place, then a jump to SaveSettings + 9.
void WriteTrampoline(uint8_t* t, uint32_t saveSettings) {
  const uint32_t here = game::AddrOf(t);
  std::memcpy(t, kStockSaveSettings, 4);
  game::EncodeCall(t + 4, here + 4, game::CallDestinationOf(saveSettings + 4, kStockSaveSettings + 4));
  game::EncodeJump(t + 9, here + 9, saveSettings + 9);
}

}  // namespace

BorderedWindowState& BorderedWindow() { return g_bordered; }

bool DetectWindowMode(std::string& reason) {
  const std::wstring ini = WndmodeIniPath(reason);
  if (ini.empty()) return false;
  if (!platform::FileExists(ini)) {
    reason = "no wndmode.ini (exclusive full screen)";
    return false;
  }
  if (platform::IniReadIntFromOutsideFile(ini, "WINDOWMODE", "UseWindowMode", 1) == 0) {
    reason = "wndmode.ini UseWindowMode=0";
    return false;
  }
  return true;
}

bool ReadWndmodeBorder(std::string& reason) {
  if (!DetectWindowMode(reason)) return false;
  std::string ignored;
  if (platform::IniReadIntFromOutsideFile(WndmodeIniPath(ignored), "WINDOWMODE", "Border", 0) == 0) {
    reason = "wndmode.ini Border=0 (borderless kept)";
    return false;
  }
  return true;
}

bool WindowSizeAllowed(int32_t width, int32_t height) {
  return width >= 640 && width <= 7680 && height >= 480 && height <= 4320;
}

int32_t ParseWindowAnchor(const std::wstring& text) {
  if (text == L"topright") return kAnchorTopRight;
  if (text == L"topleft") return kAnchorTopLeft;
  if (text == L"bottomright") return kAnchorBottomRight;
  if (text == L"bottomleft") return kAnchorBottomLeft;
  return kAnchorCentre;
}

void InstallBorderedWindow() {
  BorderedWindowState& s = g_bordered;
  std::string reason;
  if (!ReadWndmodeBorder(reason)) {
    Off(reason);
    return;
  }
  const std::wstring ini = core::WideConfigPath();
  const auto width = static_cast<int32_t>(platform::IniReadInt(ini, "Display", "WindowWidth", 1600));
  const auto height = static_cast<int32_t>(platform::IniReadInt(ini, "Display", "WindowHeight", 900));
  // Both or neither: a size half from the file and half from the defaults
  // is a size nobody asked for.
  if (WindowSizeAllowed(width, height)) {
    s.windowWidth = width;
    s.windowHeight = height;
  } else {
    s.windowWidth = 1600;
    s.windowHeight = 900;
  }
  s.windowAnchor = ParseWindowAnchor(platform::IniReadWideText(ini, "Display", "WindowAnchor", L"centre", 32));

  // Any other build holds other bytes here: this check is what keeps the
  // wraps to 1.0 EN, since the plug-in has not verified the executable yet.
  const uintptr_t setSubSystem = At(game::Sym::RwEngineSetSubSystem);
  const uintptr_t saveSettings = At(game::Sym::SaveSettings);
  if (!game::CompareCommittedBytes(reinterpret_cast<const void*>(setSubSystem), kStockRwEngineSetSubSystem) ||
      !game::CompareCommittedBytes(reinterpret_cast<const void*>(saveSettings), kStockSaveSettings)) {
    Off("RwEngineSetSubSystem/SaveSettings are not the 1.0 EN code");
    return;
  }

  auto* block = static_cast<uint8_t*>(platform::AllocateExecutable(kTrampolineBlockSize));
  if (!block) {
    Off("no trampoline memory");
    return;
  }
  WriteTrampoline(block, static_cast<uint32_t>(saveSettings));
  // Written once: from now on the block is code only.
  uint32_t previous = 0;
  platform::ProtectMemory(reinterpret_cast<uintptr_t>(block), kTrampolineBlockSize, platform::kPageExecuteRead,
                          previous);
  platform::FlushInstructionCache();
  s.trampoline = reinterpret_cast<uintptr_t>(block);

  if (!game::WriteJump(saveSettings, SaveSettingsHookAddress())) {
    Off("VirtualProtect failed");
    return;
  }
  if (!game::WriteJump(setSubSystem, RwEngineSetSubSystemHookAddress())) {
    Off("VirtualProtect failed (SaveSettings guard stays)");
    return;
  }
  s.installed = true;
  char text[kStatusCapacity];
  std::snprintf(text, sizeof(text),
                "bordered window: RwEngineSetSubSystem 0x642B10 and SaveSettings 0x490230 wrapped at ASI load, wanted "
                "client %dx%d",
                static_cast<int>(s.windowWidth), static_cast<int>(s.windowHeight));
  SetText(s.borderedWindowStatus, text);
}

int32_t QL_CDECL RwEngineSetSubSystemHook(int32_t index) {
  // The call the stock function makes: the engine's device request, "open
  // subsystem", on the engine instance's device block.
  const uint32_t instance = game::ReadGame<uint32_t>(At(game::Sym::RwEngineInstance));
  const uint32_t result = game::CallGame<uint32_t(uint32_t, int32_t, void*, void*, int32_t)>(
      static_cast<game::GameAddr>(At(game::Sym::RwEngineDeviceRequest)), instance + 0x10u,
      static_cast<int32_t>(kDeviceRequestOpen), nullptr, nullptr, index);
  const bool ok = result != 0;
  if (ok && !g_bordered.modeSelectionRan) {
    g_bordered.modeSelectionRan = true;
    SelectVideoMode();
  }
  return ok ? 1 : 0;
}

void SelectVideoMode() {
  BorderedWindowState& s = g_bordered;
  const int32_t user = game::ReadGame<int32_t>(At(game::Sym::MenuSavedVideoMode));
  s.userModeIndex = user;
  const int32_t count = game::CallGame<int32_t()>(static_cast<game::GameAddr>(At(game::Sym::RwEngineVideoModeCount)));
  if (user < 1 || user >= count) {
    ModeStatus("gta_vc.set has no usable video mode (" + std::to_string(user) + ")");
    return;
  }
  if (!ReadVideoMode(user, s.userMode)) {
    ModeStatus("selected mode unreadable");
    return;
  }
  if ((static_cast<uint32_t>(s.userMode.flags) & kExclusiveFlag) == 0) {
    ModeStatus("selected mode is RenderWare's windowed mode");
    return;
  }
  if (s.userMode.width == s.windowWidth && s.userMode.height == s.windowHeight) {
    ModeStatus("selected mode already has the wanted size");
    return;
  }
  const uint32_t list = game::CallGame<uint32_t()>(static_cast<game::GameAddr>(At(game::Sym::GameVideoModeList)));
  for (int32_t i = 0; i < count; ++i) {
    VideoModeInfo mode;
    if (!ReadVideoMode(i, mode)) continue;
    if ((static_cast<uint32_t>(mode.flags) & kExclusiveFlag) == 0 || mode.width != s.windowWidth ||
        mode.height != s.windowHeight || mode.depth != s.userMode.depth)
      continue;
    // The first match decides: a mode the game does not offer is not
    // forced on it, and no later one is tried.
    if (!GameListsMode(list, i)) {
      ModeStatus("adapter mode " + std::to_string(i) + " is not in the game's mode list");
      return;
    }
    s.videoModeSubstituted = true;
    s.chosenModeIndex = i;
    s.chosenMode = mode;
    game::WriteGame<int32_t>(At(game::Sym::MenuSavedVideoMode), i);
    return;
  }
  ModeStatus("no exclusive adapter mode " + std::to_string(s.windowWidth) + "x" + std::to_string(s.windowHeight) + "x" +
             std::to_string(s.userMode.depth));
}

void RestoreMenuVideoModes() {
  BorderedWindowState& s = g_bordered;
  if (!s.videoModeSubstituted) return;
  const uintptr_t first = At(game::Sym::MenuVideoMode);
  const uintptr_t second = At(game::Sym::MenuSavedVideoMode);
  if (game::ReadGame<int32_t>(first) == s.chosenModeIndex) {
    game::WriteGame<int32_t>(first, s.userModeIndex);
    ++s.menuPrefsRestored;
  }
  if (game::ReadGame<int32_t>(second) == s.chosenModeIndex) game::WriteGame<int32_t>(second, s.userModeIndex);
}

}  // namespace display
