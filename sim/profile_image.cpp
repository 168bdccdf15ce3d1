/*
 * Builds the bytes each supported build's executable is expected to hold, from the plug-in's own
 * profile tables, and emits them as writes into the mapped synthetic game or as a PE32 file.
 * ImageBuilder gathers byte runs, moving every address by the build's shift plus any relocation
 * and aborting when two rows want different values for one byte. The Add* helpers feed it vtable
 * slots, call instructions and signature rows, and ProfileImageWrites picks them per build and
 * adds the version marker. WriteProfileImage applies the writes and re-registers the event fakes
 * at their new targets, while ProfileImageBuffer, NonZeroSections and BuildPeFile lay the same
 * writes out as a flat image and then a file.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "club/club_call_sites.h"
#include "game/call.h"
#include "game/events.h"
#include "game/version.h"
#include "profiles/executable_profiles.h"
#include "profiles/verified_build.h"
#include "sim/profile_image.h"

namespace sim {
namespace {

// Collects the writes of one image; a byte that two rows want different
// is a fault of the tables (or of this generator) and stops the test run.
class ImageBuilder {
 public:
  // shift_ is the build's shift plus the relocation; every address that reaches Bytes is moved by
  // it.
  explicit ImageBuilder(uint32_t shift) : shift_(shift) {}

  // owner_ maps each shifted address to the first value written there, so overlapping rows that
  // agree pass and rows that disagree abort at once.
  void Bytes(uint32_t address, const uint8_t* bytes, size_t n) {
    address += shift_;
    for (size_t i = 0; i < n; ++i) {
      // emplace leaves an existing entry alone; fresh is false when an earlier row already claimed
      // this byte.
      auto [it, fresh] = owner_.emplace(address + i, bytes[i]);
      if (!fresh && it->second != bytes[i]) {
        std::fprintf(stderr, "profile image: rows disagree on the byte at 0x%08X\n",
                     static_cast<unsigned>(address + i));
        std::abort();
      }
    }
    // The run is recorded even when all its bytes were already owned; replaying it rewrites the
    // same values.
    writes_.push_back({address, std::vector<uint8_t>(bytes, bytes + n)});
  }
  void Signature(const profiles::ProfileSignature& row) { Bytes(row.address, row.bytes, row.length); }
  // A code address stored in the image (a vtable slot) moves with the image.
  void CodeAddress(uint32_t address, uint32_t value) { Raw32(address, value + shift_); }
  void Raw32(uint32_t address, uint32_t value) {
    uint8_t b[4];
    // The value goes out in host byte order, which is the little-endian order the image expects on
    // x86.
    std::memcpy(b, &value, 4);
    Bytes(address, b, 4);
  }
  // Site and target move together, so the displacement stays.
  void Call(uint32_t site, uint32_t target) {
    // An E8 call whose 32-bit displacement counts from the end of the 5-byte instruction: site
    // 0x401000 calling 0x402000 stores 0xFFB.
    uint8_t b[5] = {0xE8};
    // Computed from unshifted addresses; Bytes then moves the site while the displacement stays
    // valid, because the target moved by the same amount.
    uint32_t displacement = target - site - 5u;
    std::memcpy(b + 1, &displacement, 4);
    Bytes(site, b, 5);
  }

  std::vector<ImageWrite> Take() { return std::move(writes_); }

 private:
  uint32_t shift_;
  std::map<uint32_t, uint8_t> owner_;
  std::vector<ImageWrite> writes_;
};

void AddProfile(ImageBuilder& image, const profiles::ExecutableProfile& p) {
  for (const profiles::ProfileVehicleVtable& v : p.vehicles) {
    image.CodeAddress(v.vtable + profiles::kPreRenderSlotOffset, v.preRender);
    image.CodeAddress(v.vtable + profiles::kRenderSlotOffset, v.render);
  }
  // Slots are 4-byte pointers, so slot 2 sits 8 bytes into the vtable, slot 6 at 24 and slot 13 at
  // 52.
  image.CodeAddress(p.cutsceneVtable + 2 * 4, p.cutsceneDestructor);
  image.CodeAddress(p.cutsceneVtable + 6 * 4, p.cutsceneDeleteRwObject);
  image.CodeAddress(p.cutsceneVtable + 13 * 4, p.cutsceneRender);
  for (uint32_t i = 0; i < p.callSiteCount; ++i) image.Call(p.callSites[i].site, p.callSites[i].target);
  for (uint32_t i = 0; i < p.signatureCount; ++i) image.Signature(p.signatures[i]);
  for (uint32_t i = 0; i < p.lightCount; ++i) image.Call(p.lights[i].site, p.lights[i].target);
}

void AddMenuBinding(ImageBuilder& image, const profiles::MenuBinding& m) {
  for (uint32_t i = 0; i < m.callSiteCount; ++i) image.Call(m.callSites[i].site, m.callSites[i].target);
  for (uint32_t i = 0; i < m.signatureCount; ++i) image.Signature(m.signatures[i]);
}

void AddRetailStartupChecks(ImageBuilder& image) {
  using namespace profiles::startup_checks;
  for (uint32_t vtable : profiles::SceneryVtables10En)
    image.CodeAddress(vtable + profiles::kPreRenderSlotOffset, profiles::startup_checks::kRetailSceneryPreRender);
  for (const profiles::LightCallSite& row : profiles::SceneryLightCallSites(true)) image.Call(row.site, row.target);
  for (const profiles::ProfileSignature& row : profiles::startup_checks::kRetailSignatures) image.Signature(row);
  for (const profiles::ProfileCallSite& row : profiles::startup_checks::kRetailCalls) image.Call(row.site, row.target);
}

// The calls the club rewrites for itself and the taxi (the club runs on
// 1.0 EN only).
void AddClubCallSites(ImageBuilder& image) {
  // Each table names one target shared by many sites; the target is passed through game::En10
  // before the call is encoded.
  for (const club::ClubCallTable& table : club::kClubCallTables)
    for (uint32_t site : table.sites) image.Call(site, game::En10(table.target));
  image.Bytes(club::kLeaveCarObjectiveSite, club::kLeaveCarObjectiveBytes, sizeof(club::kLeaveCarObjectiveBytes));
  image.Bytes(club::kEnterAsDriverObjectiveStart, club::kEnterAsDriverObjectiveBytes,
              sizeof(club::kEnterAsDriverObjectiveBytes));
}

void AddSteamStartupChecks(ImageBuilder& image) {
  using namespace profiles::startup_checks;
  image.Signature(profiles::startup_checks::kSteamGroundTrace);
  for (const profiles::ProfileSignature& row : profiles::startup_checks::kSteamBuildingPool) image.Signature(row);
  for (uint32_t vtable : profiles::SceneryVtablesSteam)
    image.CodeAddress(vtable + profiles::kPreRenderSlotOffset, profiles::startup_checks::kSteamSceneryPreRender);
  for (const profiles::ProfileCallSite& row : profiles::startup_checks::kSteamVegetationWindCalls)
    image.Call(row.site, row.target);
  image.Signature(profiles::startup_checks::kSteamVegetationWind);
  for (const profiles::ProfileSignature& row : profiles::startup_checks::kSteamMenuManagerSites) image.Signature(row);
  for (const profiles::LightCallSite& row : profiles::SceneryLightCallSites(false)) image.Call(row.site, row.target);
}

}  // namespace

std::vector<ImageWrite> ProfileImageWrites(Build build, uint32_t relocation) {
  // Only 1.1 EN takes a shift; 1.0 EN and Steam keep their addresses, apart from the relocation.
  const uint32_t shift = build == Build::En11 ? kEn11Shift : 0;
  ImageBuilder image(shift + relocation);
  switch (build) {
    case Build::En10:
    case Build::En11:
      AddProfile(image, profiles::ExecutableProfile10En);
      AddMenuBinding(image, profiles::MenuBinding10En);
      AddRetailStartupChecks(image);
      // 1.1 EN shares every 1.0 EN row except the club's call sites.
      if (build == Build::En10) AddClubCallSites(image);
      break;
    case Build::Steam:
      AddProfile(image, profiles::ExecutableProfileSteam);
      AddMenuBinding(image, profiles::MenuBindingSteam);
      AddSteamStartupChecks(image);
      break;
    // An unknown build gets no rows, and below its marker stays 0, so nothing is written.
    default:
      break;
  }
  // The 1.1 EN marker is not moved with the 1.0 EN layout: 1.1 EN is told
  // by its own address.
  uint32_t marker = build == Build::En10  ? game::kVersionMarker10En
                    : build == Build::En11 ? game::kVersionMarker11En
                    : build == Build::Steam ? game::kVersionMarkerSteam
                                            : 0;
  // Subtracting shift cancels the builder's shift, so the marker lands at its own address plus
  // only the relocation; for 1.0 EN and Steam the shift is 0 and this changes nothing.
  if (marker) image.Raw32(marker - shift, game::kVersionMarkerValue);
  std::vector<ImageWrite> writes = image.Take();
  return writes;
}

void WriteProfileImage(SyntheticGame& game) {
  // Where each event site calls now, and the fake behind it.
  struct Moved {
    uintptr_t site;
    game::seam::Entry fake;
  };
  std::vector<Moved> moved;
  auto targetOf = [&](uintptr_t site) -> uint32_t {
    // Any byte other than the E8 opcode means no call here, and 0 is returned as the target.
    if (*game.At(site) != 0xE8) return 0;
    int32_t displacement;
    std::memcpy(&displacement, game.At(site + 1), 4);
    return static_cast<uint32_t>(site) + 5u + static_cast<uint32_t>(displacement);
  };
  // Runs before the image is written, because writing replaces the call bytes at the sites and the
  // old targets' fakes would no longer be found.
  for (size_t e = 0; e < game::kEventCount; ++e) {
    game::EventSites sites = game::SitesOfEvent(static_cast<game::EventId>(e), game.version());
    for (size_t i = 0; i < sites.count; ++i) {
      Moved m{sites.site[i], {}};
      // Only sites whose current target has a registered fake are kept; the fake is copied into m.
      if (game::seam::Find(targetOf(m.site), m.fake)) moved.push_back(m);
    }
  }

  for (const ImageWrite& w : ProfileImageWrites(game.build())) game.Write(w.address, w.bytes.data(), w.bytes.size());

  // After the writes, each kept site is decoded again to find where it now calls, and the same
  // fake is registered there so the event still fires.
  for (const Moved& m : moved) {
    uint32_t target = targetOf(m.site);
    game::seam::Register(target, *m.fake.signature, m.fake.function, m.fake.name);
  }
}

std::vector<uint8_t> ProfileImageBuffer(Build build) {
  // Zero-filled, then each write is copied at its offset from kImageBase; the writes use
  // relocation 0 and must lie inside [kImageBase, kImageEnd).
  std::vector<uint8_t> image(kImageEnd - kImageBase, 0);
  for (const ImageWrite& w : ProfileImageWrites(build))
    std::memcpy(image.data() + (w.address - kImageBase), w.bytes.data(), w.bytes.size());
  return image;
}

std::vector<PeSection> NonZeroSections(std::span<const uint8_t> image, uint32_t mergeGap) {
  constexpr uint32_t kPage = 0x1000;
  std::vector<PeSection> runs;
  // Starts at the second page so the header page is never a section; a trailing partial page is
  // skipped by the bound.
  for (uint32_t page = kPage; page + kPage <= image.size(); page += kPage) {
    auto bytes = image.subspan(page, kPage);
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) continue;
    // The gap is measured from the last run's end to this page: a run at 0x1000 of size 0x1000 and
    // a page at 0x5000 leave a gap of 0x3000, below 0x10000, so the run grows to size 0x5000 and
    // takes in the zero pages between.
    if (!runs.empty() && page - (runs.back().rva + runs.back().size) < mergeGap)
      runs.back().size = page + kPage - runs.back().rva;
    else
      runs.push_back({page, kPage});
  }
  return runs;
}

void PutU16(std::vector<uint8_t>& file, uint32_t offset, uint16_t v) { std::memcpy(file.data() + offset, &v, 2); }
void PutU32(std::vector<uint8_t>& file, uint32_t offset, uint32_t v) { std::memcpy(file.data() + offset, &v, 4); }
uint32_t GetU32(std::span<const uint8_t> file, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, file.data() + offset, 4);
  return v;
}

std::vector<uint8_t> BuildPeFile(std::span<const uint8_t> image, uint32_t imageBase,
                                 std::span<const PeSection> sections) {
  constexpr uint32_t kFileAlign = 0x200;
  // Rounds up to a multiple: align(0x1234, 0x200) is 0x1400.
  auto align = [](uint32_t v, uint32_t a) { return (v + a - 1) / a * a; };
  // The headers end where the section table ends, rounded up to the file alignment; the first
  // section's raw data starts there.
  const uint32_t headers =
      align(pe::kSectionTable + pe::kSectionHeaderSize * static_cast<uint32_t>(sections.size()), kFileAlign);
  uint32_t total = headers;
  for (const PeSection& s : sections) total += align(s.size, kFileAlign);

  // Zero-filled, so every header field not written below reads as zero.
  std::vector<uint8_t> file(total, 0);
  file[0] = 'M';
  file[1] = 'Z';
  // Offset 60 of the DOS header holds the offset of the PE header.
  PutU32(file, 60, pe::kPeHeader);
  PutU32(file, pe::kPeHeader, 0x00004550);
  PutU16(file, pe::kMachine, 0x014C);
  PutU16(file, pe::kSectionCount, static_cast<uint16_t>(sections.size()));
  PutU16(file, pe::kOptionalHeaderSize, 0xE0);
  PutU16(file, pe::kPeHeader + 22, 0x0102);  // executable, 32-bit machine
  const uint32_t opt = pe::kOptionalHeader;
  PutU16(file, pe::kMagic, 0x010B);
  PutU32(file, opt + 16, 0x1000);  // entry point
  PutU32(file, pe::kImageBase, imageBase);
  PutU32(file, opt + 32, 0x1000);  // section alignment
  PutU32(file, opt + 36, kFileAlign);
  PutU16(file, opt + 48, 4);  // subsystem version
  PutU32(file, pe::kSizeOfImage, static_cast<uint32_t>(image.size()));
  PutU32(file, pe::kSizeOfHeaders, headers);
  PutU16(file, opt + 68, 2);  // Windows GUI
  PutU32(file, opt + 92, 16);

  uint32_t raw = headers;
  for (size_t i = 0; i < sections.size(); ++i) {
    const PeSection& s = sections[i];
    const uint32_t h = pe::kSectionTable + pe::kSectionHeaderSize * static_cast<uint32_t>(i);
    // Sections starting below kCodeEnd are named .text and given code characteristics; all others
    // are named .data.
    bool code = s.rva < kCodeEnd - kImageBase;
    std::memcpy(file.data() + h, code ? ".text" : ".data", 5);
    PutU32(file, h + pe::kVirtualSize, s.size);
    PutU32(file, h + pe::kVirtualAddress, s.rva);
    PutU32(file, h + pe::kRawSize, align(s.size, kFileAlign));
    PutU32(file, h + pe::kRawPointer, raw);
    PutU32(file, h + 36, code ? 0x60000020u : 0xC0000040u);
    // Copies s.size bytes from the image, so rva plus size must lie inside the image; the padding
    // up to raw alignment stays zero.
    std::memcpy(file.data() + raw, image.data() + s.rva, s.size);
    // Raw offsets advance by the aligned size, so each section's data starts on a file-alignment
    // boundary.
    raw += align(s.size, kFileAlign);
  }
  return file;
}

std::vector<uint8_t> PeFileOf(std::span<const uint8_t> image) {
  std::vector<PeSection> sections = NonZeroSections(image);
  return BuildPeFile(image, static_cast<uint32_t>(kImageBase), sections);
}

std::vector<uint8_t> PeFileOf(const SyntheticGame& game) {
  std::vector<uint8_t> image = game.Snapshot();
  return PeFileOf(image);
}

namespace {
// The temporary folder of this test process, removed when it exits.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    // The process id in the name keeps test processes that run at the same time apart.
    path = std::filesystem::temp_directory_path() / ("ql-profile-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
}  // namespace

std::string TempPath(const std::string& name) {
  // Function-local static: the folder is made on the first call and removed at normal program
  // exit.
  static TempFolder folder;
  return (folder.path / name).string();
}

bool WriteBinaryFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // True only when the file opened and every byte was written without a stream error.
  return static_cast<bool>(out);
}

}  // namespace sim
