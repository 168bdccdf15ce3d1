/*
 * Sets up a fake game image inside this process. The constructor maps memory at the fixed image
 * base, registers it with the host layer and lays it out as pages with a loaded executable's
 * protections. It also writes the chosen build's version marker and points every event call site
 * at a fake that logs the event's name. Tests read and write the image through helpers, and
 * RunFrame fires the events in frame order by decoding each site's call and invoking its target.
 * The destructor unmaps the image and clears the host, seam, version and event records, so a later
 * instance starts clean.
 */
#include "sim/synthetic_game.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/addresses.h"
#include "game/version.h"

namespace sim {

const char* BuildName(Build b) {
  switch (b) {
    case Build::En10:
      return "1.0 EN";
    case Build::Steam:
      return "Steam";
    case Build::En11:
      return "1.1 EN";
    default:
      return "unknown";
  }
}

namespace {

void ResetEvents() {
  for (size_t i = 0; i < game::kEventCount; ++i) game::EventById(static_cast<game::EventId>(i)).ResetForTest();
}

const char* EventName(game::EventId id) {
  switch (id) {
    case game::EventId::GameProcess:
      return "CGame::Process";
    case game::EventId::Drawing:
      return "drawing";
    case game::EventId::DrawHud:
      return "CHud::Draw";
    case game::EventId::PedRender:
      return "ped render";
    default:
      return "CMenuManager";
  }
}

}  // namespace

SyntheticGame::SyntheticGame(Build build) : build_(build) {
  void* m = mmap(reinterpret_cast<void*>(kImageBase), kImageEnd - kImageBase, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // MAP_FIXED_NOREPLACE fails instead of replacing an existing mapping, for example a second live
  // instance. Any address other than kImageBase ends the run, because the game addresses assume
  // that base.
  if (m != reinterpret_cast<void*>(kImageBase)) {
    std::fprintf(stderr, "synthetic game: cannot map the game image at 0x%lx\n", static_cast<unsigned long>(kImageBase));
    std::abort();
  }
  platform::host::SetGameModuleBase(kImageBase);
  LayOutImage();
}

SyntheticGame::~SyntheticGame() {
  // Unmapping comes first. The resets that follow leave no regions, protection records, registered
  // fakes, cached version or event state behind for the next instance.
  munmap(reinterpret_cast<void*>(kImageBase), kImageEnd - kImageBase);
  platform::host::ClearRegion(kImageBase, kImageEnd - kImageBase);
  platform::host::ClearProtectionFailures();
  platform::host::ClearProtectCalls();
  game::seam::ResetGameFunctions();
  game::ResetGameVersionCache();
  ResetEvents();
}

void SyntheticGame::LayOutImage() {
  using namespace platform;
  // Every page belongs to the one image, as a loaded executable's do.
  host::SetRegion(kImageBase, kPageSize, kMemCommit, kPageReadOnly, kImageBase);
  host::SetRegion(kImageBase + kPageSize, kCodeEnd - kImageBase - kPageSize, kMemCommit, kPageExecuteRead, kImageBase);
  // Data between the code and kFakeCodeBase is read-write. The fakes handed out by
  // NewFakeFunctionAddress live in the executable range from kFakeCodeBase to the image end.
  host::SetRegion(kCodeEnd, kFakeCodeBase - kCodeEnd, kMemCommit, kPageReadWrite, kImageBase);
  host::SetRegion(kFakeCodeBase, kImageEnd - kFakeCodeBase, kMemCommit, kPageExecuteRead, kImageBase);
  // CDraw::ms_fFOV lies among the code pages; the game stores to it.
  host::SetRegion(kFovDataPage, kPageSize, kMemCommit, kPageReadWrite, kImageBase);
  // The version cache is reset before the marker is written, so the next query reads this build's
  // marker.
  game::ResetGameVersionCache();
  ResetEvents();

  // An unknown build writes no marker.
  switch (build_) {
    case Build::En10:
      WriteU32(game::kVersionMarker10En, game::kVersionMarkerValue);
      break;
    case Build::En11:
      WriteU32(game::kVersionMarker11En, game::kVersionMarkerValue);
      break;
    case Build::Steam:
      WriteU32(game::kVersionMarkerSteam, game::kVersionMarkerValue);
      break;
    default:
      break;
  }

  // Each event site calls a fake of the game function behind it, which only
  // notes that it ran.
  int version = build_ == Build::En10 ? game::kGameVersion10En
                : build_ == Build::Steam ? game::kGameVersionSteam
                                         : 0;
  // Each site gets its own fake, 16 bytes after the previous one, and a direct call to it. The ped
  // render fake takes the ped, thiscall sites take the object, and the rest take nothing, matching
  // how FireEvent calls them. Each lambda holds its own copy of the name.
  for (size_t e = 0; e < game::kEventCount; ++e) {
    auto id = static_cast<game::EventId>(e);
    game::EventSites sites = game::SitesOfEvent(id, version);
    for (size_t i = 0; i < sites.count; ++i) {
      uintptr_t fake = NewFakeFunctionAddress();
      WriteCall(sites.site[i], fake);
      std::string name = EventName(id);
      if (id == game::EventId::PedRender)
        RegisterFunction<void(CPed*)>(fake, [this, name](CPed*) { callLog_.push_back(name); }, "ped render");
      else if (sites.thiscall)
        RegisterFunction<void(void*)>(fake, [this, name](void*) { callLog_.push_back(name); }, "menu manager");
      else
        RegisterFunction<void()>(fake, [this, name]() { callLog_.push_back(name); }, "event target");
    }
  }
}

int SyntheticGame::version() const { return game::QueryGameVersion(); }

void SyntheticGame::Write(uintptr_t address, std::initializer_list<uint8_t> bytes) {
  Write(address, bytes.begin(), bytes.size());
}

void SyntheticGame::Write(uintptr_t address, const void* bytes, size_t n) {
  // Writes must lie wholly inside the image: 4 bytes at kImageEnd - 2 run past the end and abort.
  if (address < kImageBase || address + n > kImageEnd) {
    std::fprintf(stderr, "synthetic game: write outside the image at 0x%lx\n", static_cast<unsigned long>(address));
    std::abort();
  }
  std::memcpy(At(address), bytes, n);
}

void SyntheticGame::WriteU32(uintptr_t address, uint32_t v) { Write(address, &v, 4); }
void SyntheticGame::WriteU16(uintptr_t address, uint16_t v) { Write(address, &v, 2); }

uint32_t SyntheticGame::ReadU32(uintptr_t address) const {
  uint32_t v;
  std::memcpy(&v, At(address), 4);
  return v;
}

void SyntheticGame::WriteCall(uintptr_t site, uintptr_t target) {
  uint8_t b[5] = {0xE8};
  // The rel32 displacement counts from the end of the 5-byte instruction. A site at 0x401000
  // calling 0x401100 gets 0xFB, and unsigned wrap-around gives backward targets a negative
  // displacement.
  uint32_t disp = static_cast<uint32_t>(target - site - 5);
  std::memcpy(b + 1, &disp, 4);
  Write(site, b, 5);
}

std::vector<uint8_t> SyntheticGame::Snapshot() const {
  // A copy of the whole image, kImageEnd - kImageBase bytes.
  return std::vector<uint8_t>(At(kImageBase), At(kImageEnd));
}

void SyntheticGame::SetRegion(uintptr_t address, size_t size, uint32_t state, uint32_t protect) {
  platform::host::SetRegion(address, size, state, protect);
}

void SyntheticGame::Uncommit(uintptr_t address, size_t size) {
  // Marks the range reserved with no protection in the host's region record.
  platform::host::SetRegion(address, size, platform::kMemReserve, 0);
}

void SyntheticGame::FailProtection(uintptr_t address) { platform::host::FailProtectionAt(address); }

uintptr_t SyntheticGame::NewFakeFunctionAddress() {
  uintptr_t a = nextFake_;
  // Fakes are 16 bytes apart, and only their first byte is written.
  nextFake_ += 0x10;
  // A return instruction, so that the address holds code-like bytes.
  *At(a) = 0xC3;
  return a;
}

void* SyntheticGame::Allocate(size_t size, size_t align) {
  void* p = game::AllocateLow(size, align);
  // Memory is zeroed only when the allocation succeeds; a null result is returned as is.
  if (p) std::memset(p, 0, size);
  return p;
}

void SyntheticGame::FireEvent(game::EventId id, void* subject) {
  game::EventSites sites = game::SitesOfEvent(id, version());
  for (size_t i = 0; i < sites.count; ++i) {
    uintptr_t site = sites.site[i];
    // Only sites that still start with a direct call opcode are followed; any other bytes at a
    // site are skipped.
    if (*At(site) != 0xE8) continue;
    int32_t disp;
    std::memcpy(&disp, At(site + 1), 4);
    // Target = site + 5 + disp in 32-bit unsigned arithmetic, so a negative displacement wraps
    // back below the site.
    auto target = static_cast<game::GameAddr>(static_cast<uint32_t>(site) + 5u + static_cast<uint32_t>(disp));
    if (id == game::EventId::PedRender)
      game::CallGameThis<void(CPed*)>(target, static_cast<CPed*>(subject));
    else if (sites.thiscall)
      game::CallGameThis<void(void*)>(target, subject);
    else
      game::CallGame<void()>(target);
  }
}

// Passes an empty function, so the scene step is skipped.
void SyntheticGame::RunFrame(const std::vector<void*>& peds) { RunFrame(peds, {}); }

// A frame runs the menu manager, game process and drawing events, then the caller's scene, then
// one ped render per ped, and finally the HUD.
void SyntheticGame::RunFrame(const std::vector<void*>& peds, const std::function<void()>& drawScene) {
  // The game calls its menu manager on the front-end one, as the DLL host does.
  FireEvent(game::EventId::MenuManager,
            reinterpret_cast<void*>(static_cast<uintptr_t>(game::Resolve(game::Sym::FrontEndMenuManager))));
  FireEvent(game::EventId::GameProcess);
  FireEvent(game::EventId::Drawing);
  if (drawScene) drawScene();
  for (void* ped : peds) FireEvent(game::EventId::PedRender, ped);
  FireEvent(game::EventId::DrawHud);
}

}  // namespace sim
