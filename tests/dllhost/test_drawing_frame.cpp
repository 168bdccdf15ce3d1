// The drawing frame as the shipped DLL runs it: the game's music volume
// setter (thiscall, one byte) reached from i386 code and the game's help
// message call made, the DJ clock's refusal shown in the log and the status
// file, and hotkeys dropped while no window of the game is in front.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_image.h"
#include "harness.h"
#include "host_clock.h"
#include "keys.h"
#include "loader.h"
#include "modules.h"

using namespace dllhost;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool LogHas(const std::string& log, const std::string& text) { return log.find(" " + text + "\r\n") != std::string::npos; }

struct VolumeCall {
  uint32_t object, volume;
};
std::vector<VolumeCall> g_setter;  // the setter replaced by a host function
std::vector<VolumeCall> g_inner;   // the game function the real setter forwards to
void __attribute__((thiscall)) SetterFake(uint32_t object, uint32_t volume) { g_setter.push_back({object, volume & 0xFF}); }
void __attribute__((thiscall)) InnerFake(uint32_t object, uint32_t volume) { g_inner.push_back({object, volume & 0xFF}); }

const uint8_t kSetterBytes[37] = {0x83, 0xEC, 0x08, 0x8B, 0x54, 0x24, 0x0C, 0x80, 0xFA, 0x7F, 0x89, 0x4C, 0x24,
                                  0x04, 0x76, 0x02, 0xB2, 0x7F, 0x88, 0xD0, 0xB9, 0x20, 0xC7, 0x78, 0x00, 0x50,
                                  0xE8, 0x31, 0xE6, 0xFF, 0xFF, 0x83, 0xC4, 0x08, 0xC2, 0x04, 0x00};

}  // namespace

DLLHOST_TEST(DrawingFrameCallsTheGameWithItsConventions) {
  for (Build b : {Build::En10, Build::Steam}) {
    RunCase(BuildName(b), [&] {
      const bool retail = b == Build::En10;
      GameImage game(b);
      const uint32_t setter = retail ? 0x5F9D20 : 0x5F9980;
      uint8_t bytes[37];
      std::memcpy(bytes, kSetterBytes, sizeof bytes);
      if (retail) {
        bytes[21] = 0x18;
        bytes[22] = 0xD7;
      }
      game.Write(setter, bytes, sizeof bytes);
      game.PlaceJump(setter + 31 - 0x19CF, reinterpret_cast<const void*>(&InnerFake));
      const std::string ini =
          "[DJClock]\r\nEnabled=1\r\nBindAddress=0.0.0.0\r\n[Club]\r\nMuteGameMusic=1\r\n[Controls]\r\nLayout=classic\r\n";
      std::ofstream(HostFolder() + "/Quorlatine.ini", std::ios::binary) << ini;

      std::string error;
      int result = 0;
      LoadedImage* dll = LoadAndAttach(AsiPath(), {}, error, result);
      if (!dll) FailNow(__FILE__, __LINE__, error);
      REQUIRE_STARTUP_LOG();

      game.RunFrame({});
      // The real setter ran on the first frame and forwarded the volume.
      REQUIRE_EQ(g_inner.size(), size_t{1});
      CHECK_EQ(g_inner[0].object, retail ? 0x78D718u : 0x78C720u);
      CHECK_EQ(g_inner[0].volume, 0u);
      game.PlaceJump(setter, reinterpret_cast<const void*>(&SetterFake));
      PressKey(0x75);  // F6: no window of the game is in front in the host
      AdvanceTickMs(20);
      game.RunFrame({});
      REQUIRE_EQ(g_setter.size(), size_t{1});
      CHECK_EQ(g_setter[0].object, retail ? 0xA10B8Au : 0xA0FB92u);
      CHECK_EQ(g_setter[0].volume, 0u);

      // The help message call's first bytes are pinned, so the host traps it
      // and only notes the call: once, for the socket error.
      const std::vector<std::string> names = game.CallNames();
      size_t helpCalls = 0;
      for (const std::string& n : names) helpCalls += n == "CHud::SetHelpMessage";
      CHECK_EQ(helpCalls, size_t{1});

      const std::string log = ReadText(HostFolder() + "/Quorlatine.log");
      CHECK(LogHas(log, "DJ game music volume function verified"));
      CHECK(LogHas(log, "Club/DJ: GTA music muted; SFX unchanged"));
      CHECK(LogHas(log, "DJ clock state=3 (0 off, 1 waiting, 2 live, 3 socket error) WSA=10013"));
      CHECK(LogHas(log, "hotkey ignored: game window not in front"));
      const std::string status = ReadText(HostFolder() + "/QuorlatineDJClock.json");
      CHECK(status.rfind("{\"mode\":\"DJ\",\"live\":false,\"bpm\":0,\"phase\":0.5,\"packets\":0,\"age_ms\":-1,"
                         "\"socket_error\":10013,",
                         0) == 0);
      CHECK(!status.empty() && status.back() == '}');
      CHECK(ReadText(HostFolder() + "/Quorlatine.ini").find("Enabled=0.0000") == std::string::npos);
    });
  }
}
