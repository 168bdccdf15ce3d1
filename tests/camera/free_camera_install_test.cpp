// The on-foot install: what it checks before it writes, what it writes, and
// that every refusal leaves the game's code as it was with one line.
#include <cstring>

#include "tests/camera/camera_fixture.h"

namespace camera_test {
namespace {

using camera::kFreeCameraContextCalls;
using camera::kFreeCameraHookSites;
using camera::kFreeCameraOperands;
using camera::kFreeCameraSignatures;

// Success line filled in by InstalledLine. %d is how many calls were re-targeted (0 on the stock
// image, 2 with the LoadVcmp module), and %s says whether that module is loaded.
constexpr const char* kInstalledLine =
    "Free camera: installed on 1.0 EN, 6 call sites, 9 calls (%d re-targeted by vcmp-game.dll to its verified "
    "FindPlayerPed +0xCAB50), 28 byte signatures and 9 shifted operands verified; vcmp-game.dll %s; mouse orbits the "
    "camera, Tommy turns only toward his walking direction, aiming/firing stays vanilla";

// Formats into a 512-byte buffer, which holds the longest filled-in line with room to spare.
std::string InstalledLine(int redirected, bool vcmp) {
  char text[512];
  std::snprintf(text, sizeof(text), kInstalledLine, redirected, vcmp ? "loaded" : "not loaded");
  return text;
}

// Fixture whose helpers run the install from a reset state and check that a refusal logs exactly
// one line and writes nothing.
class InstallTest : public CameraTest {
 protected:
  // Runs the install on the image as it stands; the record starts fresh.
  std::vector<std::string> InstallFresh() {
    // Resetting the state clears installed and unavailable, so the install runs its checks again
    // instead of returning early.
    Camera().freeCamera = camera::FreeCameraState{};
    const size_t before = CameraLines().size();
    camera::InstallFreeCamera();
    std::vector<std::string> lines = CameraLines();
    // Only the lines added by this install are returned, sliced after the count taken before it.
    return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
  }
  // The image passed in is the snapshot taken after the test's own edit, so the comparison catches
  // only writes made by the refused install.
  void ExpectRefused(const std::string& message, const std::vector<uint8_t>& image) {
    const std::vector<std::string> lines = InstallFresh();
    EXPECT_EQ(lines, std::vector<std::string>{"Free camera: not installed, nothing written: " + message});
    EXPECT_TRUE(Camera().freeCamera.unavailable);
    EXPECT_FALSE(Camera().freeCamera.installed);
    EXPECT_TRUE(game_->Snapshot() == image) << "the refusal wrote into the game";
  }
};

// On the stock image, each of the six sites must hold an E8 call. Its target must be the hook
// entry for that site's kind, and the same target must be recorded in hookTargets.
TEST_F(InstallTest, StockImageInstallsEverySiteAndLogsTheVerdicts) {
  BootCamera();
  const std::vector<std::string> lines = InstallFresh();
  ASSERT_TRUE(Camera().freeCamera.installed);
  EXPECT_EQ(lines, (std::vector<std::string>{InstalledLine(0, false),
                                             "Free camera: TheCamera operands stock, CWorld::Players operands stock"}));
  EXPECT_TRUE(Camera().freeCamera.operandsAgree);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const uint32_t target = static_cast<uint32_t>(game::ResolveCallTarget(kFreeCameraHookSites[i].site));
    EXPECT_EQ(target, camera::FreeCameraHookEntry(kFreeCameraHookSites[i].kind));
    EXPECT_EQ(target, Camera().freeCamera.hookTargets[i]);
    EXPECT_EQ(*game_->At(kFreeCameraHookSites[i].site), 0xE8);
  }
  EXPECT_EQ(Camera().freeCamera.installTime, 9000u);
  // Installed once: a second call neither writes nor logs.
  const std::vector<uint8_t> image = game_->Snapshot();
  // With installed already set, the image must match byte for byte, and the log must still hold
  // only the first install's two lines.
  camera::InstallFreeCamera();
  EXPECT_TRUE(game_->Snapshot() == image);
  EXPECT_EQ(CameraLines().size(), 2u);
}

// Each site is refused twice. First it is redirected to 0x401000, and the refusal names both the
// expected stock callee and the real target. Then its first byte is set to 0x90, and the refusal
// names the 0x0 target read from it.
TEST_F(InstallTest, EachHookSiteThatCallsElsewhereRefusesTheInstall) {
  BootCamera();
  for (const camera::FreeCameraHookSite& h : kFreeCameraHookSites) {
    SCOPED_TRACE(h.site);
    std::vector<uint8_t> saved(game_->At(h.site), game_->At(h.site) + 5);
    game_->WriteCall(h.site, 0x401000);
    char message[96];
    std::snprintf(message, sizeof(message), " at 0x%X does not call 0x%X (calls 0x401000)", h.site, h.stockCallee);
    ExpectRefused(h.description + std::string(message), game_->Snapshot());
    game_->Write(h.site, {0x90});  // not a call at all: the target reads as 0
    std::snprintf(message, sizeof(message), " at 0x%X does not call 0x%X (calls 0x0)", h.site, h.stockCallee);
    ExpectRefused(h.description + std::string(message), game_->Snapshot());
    // The five saved bytes are written back so the next site is checked on an otherwise stock
    // image.
    game_->Write(h.site, saved.data(), saved.size());
  }
}

// A context call moved to 0x402000 is refused as an unverified redirect. Then every signature byte
// is flipped on its own with XOR 0x01, and each flip must be refused naming its signature and that
// signature's start address.
TEST_F(InstallTest, EachContextCallAndSignatureByteIsChecked) {
  BootCamera();
  for (const profiles::ProfileCallSite& c : kFreeCameraContextCalls) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> saved(game_->At(c.site), game_->At(c.site) + 5);
    game_->WriteCall(c.site, 0x402000);
    char message[160];
    std::snprintf(message, sizeof(message),
                  " at 0x%X no longer calls 0x%X (now 0x402000, not a verified vcmp-game.dll redirect)", c.site,
                  c.target);
    ExpectRefused(c.name + std::string(message), game_->Snapshot());
    game_->Write(c.site, saved.data(), saved.size());
  }
  for (const profiles::ProfileSignature& s : kFreeCameraSignatures) {
    for (uint8_t i = 0; i < s.length; ++i) {
      // A byte of a hook site's call is found as that site's change first.
      bool inHookSite = false;
      for (const camera::FreeCameraHookSite& h : kFreeCameraHookSites)
        inHookSite = inHookSite || (s.address + i >= h.site && s.address + i < h.site + 5);
      // Bytes inside a hook site's five-byte call are skipped: the hook-site check reports them
      // first with its own message, so the signature message would not match.
      if (inHookSite) continue;
      SCOPED_TRACE(std::string(s.name) + " byte " + std::to_string(i));
      const uint8_t original = *game_->At(s.address + i);
      game_->Write(s.address + i, {static_cast<uint8_t>(original ^ 0x01)});
      char at[32];
      std::snprintf(at, sizeof(at), " at 0x%X", s.address);
      ExpectRefused("bytes differ: " + std::string(s.name) + at, game_->Snapshot());
      game_->Write(s.address + i, {original});
    }
  }
  // Unreadable code is refused like changed code, without reading it.
  const profiles::ProfileSignature& first = kFreeCameraSignatures[0];
  // The page holding the first signature, its address rounded down to a 4 KiB boundary, is
  // uncommitted. Only the "nothing written" part of the refusal is checked.
  game_->Uncommit(first.address & ~0xFFFu, 0x1000);
  const std::vector<std::string> lines = InstallFresh();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("nothing written"), std::string::npos);
}

// One site at a time fails to change protection. The install must log the writable refusal, mark
// itself unavailable and leave every byte as it was.
TEST_F(InstallTest, ProtectionFailureAtAnySitePutsBackWhatWasChangedAndWritesNothing) {
  BootCamera();
  for (const camera::FreeCameraHookSite& h : kFreeCameraHookSites) {
    SCOPED_TRACE(h.site);
    const std::vector<uint8_t> image = game_->Snapshot();
    platform::host::ClearProtectCalls();
    game_->FailProtection(h.site);
    const std::vector<std::string> lines = InstallFresh();
    platform::host::ClearProtectionFailures();
    EXPECT_EQ(lines, std::vector<std::string>{"Free camera: not installed, cannot make the call sites writable"});
    EXPECT_TRUE(Camera().freeCamera.unavailable);
    EXPECT_TRUE(game_->Snapshot() == image);
    // Every change that succeeded was put back, last first, to execute-read.
    std::vector<uintptr_t> opened, closed;
    for (const auto& call : platform::host::ProtectCalls()) {
      if (!call.ok) continue;
      (call.newProtect == platform::kPageExecuteReadWrite ? opened : closed).push_back(call.address);
      if (call.newProtect != platform::kPageExecuteReadWrite) {
        platform::MemoryRegionInfo info;
        ASSERT_TRUE(platform::QueryMemory(call.address, info));
        EXPECT_EQ(info.protect, platform::kPageExecuteRead);
      }
    }
    // The closings must mirror the openings in reverse order, so the last page opened is the first
    // one put back.
    EXPECT_EQ(closed, std::vector<uintptr_t>(opened.rbegin(), opened.rend()));
  }
}

// With a build other than En10, the install logs a single refusal line, marks itself unavailable
// and writes nothing.
TEST_F(InstallTest, SteamIsRefusedWithTheOneEnOnlyLine) {
  BootCamera("", sim::Build::Steam);
  const std::vector<uint8_t> image = game_->Snapshot();
  EXPECT_EQ(InstallFresh(), std::vector<std::string>{"Free camera: not installed - 1.0 EN only for now; this "
                                                     "executable keeps the vanilla mouse camera"});
  EXPECT_TRUE(Camera().freeCamera.unavailable);
  EXPECT_TRUE(game_->Snapshot() == image);
}

// VC:MP moves TheCamera and CWorld::Players into its module and points two
// FindPlayerPed calls at its own copy; the install accepts exactly that.
TEST_F(InstallTest, VcmpRelocationsAreAcceptedAndNamedInTheLines) {
  BootCamera();
  const uintptr_t b = LoadVcmp();
  const std::vector<std::string> lines = InstallFresh();
  ASSERT_TRUE(Camera().freeCamera.installed);
  // Each expected shift is the module base plus a fixed offset, less a fixed stock value; every
  // operand of that kind must have moved by exactly this distance.
  const uint32_t cameraShift = static_cast<uint32_t>(b) + 0x42EDA0u - 0x7E4688u;
  const uint32_t playersShift = static_cast<uint32_t>(b) + 0x4E4800u - 0x94AD28u;
  char operands[160];
  std::snprintf(operands, sizeof(operands),
                "Free camera: TheCamera operands shifted by VC:MP (+0x%X), CWorld::Players operands shifted by VC:MP "
                "(+0x%X)",
                cameraShift, playersShift);
  // With the module loaded, the success line counts 2 re-targeted calls, and the second line names
  // both shifts the install recorded.
  EXPECT_EQ(lines, (std::vector<std::string>{InstalledLine(2, true), operands}));
  EXPECT_EQ(Camera().freeCamera.cameraShift, cameraShift);
  EXPECT_EQ(Camera().freeCamera.playersShift, playersShift);
}

// Row 6 is the context call the module may redirect to its stub at base +
// kVcmpFindPlayerPedOffset. Each case spoils one opcode byte with XOR 0x10 or moves one 4-byte
// operand by 4, and the refusal must then name the stub as the call's new target.
TEST_F(InstallTest, AVcmpRedirectPassesOnlyWithTheVerifiedStub) {
  BootCamera();
  const auto b = static_cast<uint32_t>(LoadVcmp());
  const uint32_t stub = b + camera::kVcmpFindPlayerPedOffset;
  const auto* row = &kFreeCameraContextCalls[6];
  struct Case {
    const char* what;
    uint32_t at;  // the byte or operand changed
    bool operand;
  };
  const Case cases[] = {
      {"an opcode byte of the stub", stub + 5, false},
      {"the return", stub + 20, false},
      {"the focus index operand", stub + 1, true},
      {"the players operand", stub + 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t saved;
    std::memcpy(&saved, reinterpret_cast<void*>(uintptr_t{c.at}), 4);
    if (c.operand) {
      const uint32_t elsewhere = saved + 4;
      std::memcpy(reinterpret_cast<void*>(uintptr_t{c.at}), &elsewhere, 4);
    } else {
      *reinterpret_cast<uint8_t*>(uintptr_t{c.at}) ^= 0x10;
    }
    char message[200];
    std::snprintf(message, sizeof(message),
                  "%s at 0x%X no longer calls 0x%X (now 0x%X, not a verified vcmp-game.dll redirect)", row->name,
                  row->site, row->target, stub);
    ExpectRefused(message, game_->Snapshot());
    // The four saved bytes are written back, which covers a single-byte flip as well as an operand
    // change.
    std::memcpy(reinterpret_cast<void*>(uintptr_t{c.at}), &saved, 4);
  }
  // A redirect while vcmp-game.dll is not loaded is no redirect at all.
  platform::host::ForgetLoadedModule(L"vcmp-game.dll");
  // With the module no longer registered, the same stub target is just an unverified call, so the
  // install refuses with that message.
  const std::vector<std::string> lines = InstallFresh();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("not a verified vcmp-game.dll redirect"), std::string::npos);
  // The module is registered again at the same base, leaving the host's module list as it was
  // before this step.
  platform::host::RegisterLoadedModule(L"vcmp-game.dll", b);
}

TEST_F(InstallTest, OperandProbeNamesTheFirstRowOffAndTheShiftItExpected) {
  BootCamera();
  std::string message;
  // Both shifts start at 1 so the stock probe proves it writes 0 rather than leaving them
  // untouched.
  uint32_t c = 1, p = 1;
  ASSERT_TRUE(camera::ProbeVcmpOperandShift(message, c, p));
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(p, 0u);
  // Without VC:MP any operand that is not stock fails, naming VC:MP's shift
  // at its preferred base.
  for (const camera::FreeCameraOperand& o : kFreeCameraOperands) {
    SCOPED_TRACE(o.description);
    // Each operand moved by 0x10 fails on its own. The message names its stock value and the shift
    // expected for its kind.
    game_->WriteU32(o.address, o.stockValue + 0x10);
    const bool cameraKind = o.kind == camera::FreeCameraOperandKind::Camera;
    char text[256];
    std::snprintf(text, sizeof(text),
                  "%s at 0x%X holds 0x%X (stock 0x%X, expected stock or +%s like the other %s operands)", o.description,
                  o.address, o.stockValue + 0x10, o.stockValue, cameraKind ? "0xFC4A718" : "0xFB99AD8",
                  cameraKind ? "camera" : "Players");
    EXPECT_FALSE(camera::ProbeVcmpOperandShift(message, c, p));
    EXPECT_EQ(message, text);
    game_->WriteU32(o.address, o.stockValue);
  }
  // With VC:MP: every row shifted as VC:MP shifts passes; one camera row with
  // another shift fails at that row.
  const auto b = static_cast<uint32_t>(LoadVcmp());
  ASSERT_TRUE(camera::ProbeVcmpOperandShift(message, c, p)) << message;
  // Row 4 is a camera operand; moving it 4 past the shift the others share makes the probe fail at
  // that row.
  const camera::FreeCameraOperand& odd = kFreeCameraOperands[4];
  const uint32_t moved = game_->ReadU32(odd.address);
  game_->WriteU32(odd.address, moved + 4);
  EXPECT_FALSE(camera::ProbeVcmpOperandShift(message, c, p));
  char text[256];
  std::snprintf(text, sizeof(text),
                "%s at 0x%X holds 0x%X (stock 0x%X, expected stock or +0x%X like the other camera operands)",
                odd.description, odd.address, moved + 4, odd.stockValue, b - 0x10000000u + 0x0FC4A718u);
  EXPECT_EQ(message, text);
  // All of them back at stock while VC:MP is loaded is fine too.
  for (const camera::FreeCameraOperand& o : kFreeCameraOperands) game_->WriteU32(o.address, o.stockValue);
  // Every operand back at its stock value is accepted as well, with the module still loaded.
  EXPECT_TRUE(camera::ProbeVcmpOperandShift(message, c, p));
}

}  // namespace
}  // namespace camera_test
