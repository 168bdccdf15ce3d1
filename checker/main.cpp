// QuorlatineCheck: tells, before the game runs, whether the plug-in would
// accept a game executable, with the plug-in's own profiles and verifier.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "checker/pe_file_image.h"
#include "profiles/executable_profiles.h"
#include "profiles/match_profile.h"

#if defined(_WIN32)
#include <io.h>

#include "platform/files.h"
#else
#include <sys/stat.h>
#endif

using checker::PeFileImage;

namespace {

constexpr uint32_t kVersionMarkerValue = 0x53E58955;
constexpr uint32_t kMarker10En = 0x667BF0, kMarker11En = 0x667C40, kMarkerSteam = 0x666BA0;

// No image the checker accepts is larger than 0x10000000 bytes (the image
// reader's SizeOfImage limit), and a file beyond that would not fit a 32-bit process
// twice over (the file and the image). Such a file is refused with the
// message of that limit before it is read.
constexpr uint64_t kMaxFileSize = 0x10000000;
constexpr const char* kTooBig = "implausible image size";

// The size of an open regular file in 64 bits; -1 when the stream cannot
// tell (then the read itself watches the limit).
int64_t FileSize(std::FILE* f) {
#if defined(_WIN32)
  return _filelengthi64(_fileno(f));
#else
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
#endif
}

// False when the file cannot be read; throws (inside main's guard) for a file
// beyond the limit or memory that cannot be had.
bool ReadWholeFile(std::FILE* f, std::vector<uint8_t>& out) {
  const int64_t size = FileSize(f);
  if (size > int64_t(kMaxFileSize)) throw std::runtime_error(kTooBig);
  if (size > 0) out.reserve(size_t(size));
  uint8_t buffer[1 << 16];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof(buffer), f);
    if (out.size() + n > kMaxFileSize) throw std::runtime_error(kTooBig);  // it grew, or told no size
    out.insert(out.end(), buffer, buffer + n);
    if (n < sizeof(buffer)) return !std::ferror(f);
  }
}

uint32_t ImageU32(const PeFileImage& image, uint32_t address) {
  const uint8_t* p = image.At(address);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

#if defined(_WIN32)
// Windows hands the arguments over as UTF-16 (wmain); the narrow ones of the
// ANSI code page would turn every other character of a game folder's name
// into '?' and the file would not be found. The path is printed as UTF-8,
// the same bytes the host build prints.
std::FILE* OpenForReading(const char* path) { return _wfopen(platform::WideFromUtf8(path).c_str(), L"rb"); }
#else
std::FILE* OpenForReading(const char* path) { return std::fopen(path, "rb"); }
#endif

// The whole run over UTF-8 arguments.
int Check(int argc, const char* const* argv) {
  const char* self = argc > 0 && argv[0] ? argv[0] : "QuorlatineCheck";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s <path to gta-vc.exe>\n"
                "Tells, without the game, whether the Quorlatine plug-in would accept the executable: the\n"
                "version markers, then each profile with every check it makes.\n"
                "Exit code: 0 a profile matches, 1 none matches, 2 the file cannot be read.\n",
                self);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path to gta-vc.exe>\n", self);
    return 2;
  }
  const char* path = argv[1];

  std::FILE* f = OpenForReading(path);
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 2;
  }

  // The read is inside the guard: a file too big for the process ends the
  // run with exit code 2 and a message like any other bad file, not with an
  // uncaught exception.
  std::vector<uint8_t> file;
  try {
    const bool read = ReadWholeFile(f, file);
    std::fclose(f);
    f = nullptr;
    if (!read) {
      std::fprintf(stderr, "cannot open %s\n", path);
      return 2;
    }

    checker::PeFileImage image(file);
    std::printf("%s: %" PRIu64 " bytes, image base %08X\n", path, static_cast<uint64_t>(file.size()),
                static_cast<unsigned>(image.ImageBase()));

    bool steam = ImageU32(image, kMarkerSteam) == kVersionMarkerValue;
    bool en11 = ImageU32(image, kMarker11En) == kVersionMarkerValue;
    bool en10 = ImageU32(image, kMarker10En) == kVersionMarkerValue;
    std::printf("Plugin-SDK version markers: 1.0 EN %s, 1.1 EN %s, Steam %s\n", en10 ? "yes" : "no",
                en11 ? "yes" : "no", steam ? "yes" : "no");

    int matches = 0;
    for (const profiles::ExecutableProfile* profile : profiles::ExecutableProfiles()) {
      std::string message;
      bool ok = MatchProfile(*profile, image, message);
      std::printf("  %-8s %s%s%s\n", profile->name,
                  ok ? "MATCH  (all checks pass; Quorlatine will hook this executable)" : "no match",
                  ok ? "" : ": ", message.c_str());
      if (ok) {
        std::printf("           %" PRIu64 " transport hooks verified, %" PRIu64 " extra calls, %" PRIu64
                    " signatures, %" PRIu64 " light callsites\n",
                    static_cast<uint64_t>(profiles::kProfileVehicleCount),
                    static_cast<uint64_t>(profile->callSiteCount), static_cast<uint64_t>(profile->signatureCount),
                    static_cast<uint64_t>(profile->lightCount));
        ++matches;
      }
    }
    return matches >= 1 ? 0 : 1;
  } catch (const std::exception& e) {
    if (f) std::fclose(f);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", path, e.what());
    return 2;
  }
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(platform::Utf8FromWide(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  return Check(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return Check(argc, argv); }
#endif
