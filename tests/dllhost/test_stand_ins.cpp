// The host's Windows functions that the DLL's files, configuration and texts
// go through, called the way the DLL calls them: files and their
// dispositions, the private-profile INI semantics, the code pages, and
// msvcrt's text mode.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "harness.h"
#include "host_api.h"
#include "modules.h"
#include "tests/support/ini_read_cases.h"
#include "tests/support/ini_write_cases.h"
#include "win32.h"

using namespace dllhost;
using namespace win;

namespace {

std::string ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& hostPath, const std::string& text) {
  std::ofstream(hostPath, std::ios::binary) << text;
}

std::string Win(const std::string& name) { return WindowsPathOf(HostFolder() + "/" + name); }

using CreateFileAFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, void*, DWORD, DWORD, HANDLE);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, const void*, DWORD, DWORD*, void*);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using GetLastErrorFn = DWORD(WINAPI*)();

}  // namespace

// CreateFile's dispositions and access modes against existing and missing
// files, with the last error Windows leaves.
DLLHOST_TEST(CreateFileFollowsItsDispositions) {
  auto create = Api<CreateFileAFn>("KERNEL32.dll", "CreateFileA");
  auto write = Api<WriteFileFn>("KERNEL32.dll", "WriteFile");
  auto close = Api<CloseHandleFn>("KERNEL32.dll", "CloseHandle");
  auto lastError = Api<GetLastErrorFn>("KERNEL32.dll", "GetLastError");
  struct Case {
    const char* name;
    bool exists;
    DWORD access;
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* after;  // file content after writing "new"
  };
  const Case cases[] = {
      {"create new on missing", false, kGenericWrite, kCreateNew, true, 0, "new"},
      {"create new on existing", true, kGenericWrite, kCreateNew, false, kErrorFileExists, "old"},
      {"create always on existing", true, kGenericWrite, kCreateAlways, true, kErrorAlreadyExists, "new"},
      {"open existing on missing", false, kGenericRead, kOpenExisting, false, kErrorFileNotFound, nullptr},
      {"open always on existing", true, kGenericWrite, kOpenAlways, true, kErrorAlreadyExists, "new"},
      {"open always appending", true, kFileAppendData, kOpenAlways, true, kErrorAlreadyExists, "oldnew"},
      {"truncate existing", true, kGenericWrite, kTruncateExisting, true, 0, "new"},
      {"truncate existing on missing", false, kGenericWrite, kTruncateExisting, false, kErrorFileNotFound, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "f" + std::to_string(n++) + ".txt";
    if (c.exists) WriteFile(HostFolder() + "/" + name, "old");
    HANDLE h = create(Win(name).c_str(), c.access, 3, nullptr, c.disposition, kFileAttributeNormal, nullptr);
    DWORD error = lastError();
    if ((h != INVALID_HANDLE) != c.opens || error != c.error) {
      NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": error " + Show(error));
      continue;
    }
    if (!c.opens) continue;
    DWORD written = 0;
    CHECK(write(h, "new", 3, &written, nullptr));
    CHECK_EQ(written, 3u);
    CHECK(close(h));
    if (ReadFile(HostFolder() + "/" + name) != c.after) NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": content");
  }
  // A missing folder and another drive are "path not found".
  for (std::string path : {Win("no/such/folder.txt"), std::string("C:\\game\\x.txt")}) {
    CHECK(create(path.c_str(), kGenericWrite, 0, nullptr, kCreateAlways, 0, nullptr) == INVALID_HANDLE);
    CHECK_EQ(lastError(), kErrorPathNotFound);
  }
  CHECK(!close(reinterpret_cast<HANDLE>(0x1234)));
  CHECK_EQ(lastError(), kErrorInvalidHandle);
}

// The private-profile functions: sections and keys without regard to case,
// trimmed values with one pair of quotes removed, defaults with trailing
// blanks cut, truncation, section and key lists, and writes that keep the
// rest of the file.
DLLHOST_TEST(PrivateProfileReadsAsWindowsDoes) {
  using GetStringA = DWORD(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR);
  using GetIntA = UINT(WINAPI*)(LPCSTR, LPCSTR, int, LPCSTR);
  auto get = Api<GetStringA>("KERNEL32.dll", "GetPrivateProfileStringA");
  auto getInt = Api<GetIntA>("KERNEL32.dll", "GetPrivateProfileIntA");
  WriteFile(HostFolder() + "/t.ini",
            "[Quorlatine]\r\nBPM = 128.5 \r\nName=\"quoted value\"\r\nEmpty=\r\nNeg=-12x\r\n\r\n"
            "[second]\r\nkey=2\r\n[QUORLATINE]\r\nBPM=999\r\n");
  std::string ini = Win("t.ini");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    DWORD size;
    std::string want;
    DWORD result;
  };
  const Case cases[] = {
      {"Quorlatine", "BPM", "1", 64, "128.5", 5},
      {"quorlatine", "bpm", "1", 64, "128.5", 5},  // the first section of the name wins
      {"Quorlatine", "Name", "", 64, "quoted value", 12},
      {"Quorlatine", "Empty", "d", 64, "", 0},
      {"Quorlatine", "Missing", "dflt  ", 64, "dflt", 4},
      {"Nope", "BPM", nullptr, 64, "", 0},
      {"Quorlatine", "BPM", "1", 4, "128", 3},
      {"second", "key", "", 64, "2", 1},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::memset(buf, 'X', sizeof(buf));
    DWORD r = get(c.section, c.key, c.def, buf, c.size, ini.c_str());
    if (r != c.result || std::string(buf) != c.want)
      NoteFailure(__FILE__, __LINE__, std::string(c.section) + "/" + c.key + ": got \"" + buf + "\" " + Show(r));
  }
  char list[64];
  DWORD r = get(nullptr, nullptr, "", list, sizeof(list), ini.c_str());
  CHECK_EQ(r, 29u);
  CHECK_EQ(std::string(list, r + 1), std::string("Quorlatine\0second\0QUORLATINE\0\0", 30));
  r = get("second", nullptr, "", list, sizeof(list), ini.c_str());
  CHECK_EQ(std::string(list, r + 1), std::string("key\0\0", 5));
  r = get(nullptr, nullptr, "", list, 8, ini.c_str());  // too small: cut, doubly terminated
  CHECK_EQ(r, 6u);
  CHECK_EQ(std::string(list, 8), std::string("Quorla\0\0", 8));
  CHECK_EQ(getInt("Quorlatine", "Neg", 5, ini.c_str()), static_cast<UINT>(-12));
  CHECK_EQ(getInt("Quorlatine", "Empty", 5, ini.c_str()), 5u);
  CHECK_EQ(getInt("Quorlatine", "Missing", 7, ini.c_str()), 7u);
  CHECK_EQ(getInt("Quorlatine", "Name", 7, ini.c_str()), 0u);
}

DLLHOST_TEST(PrivateProfileWritesKeepTheRestOfTheFile) {
  using WriteA = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
  auto put = Api<WriteA>("KERNEL32.dll", "WritePrivateProfileStringA");
  std::string path = HostFolder() + "/w.ini";
  WriteFile(path, "; settings\r\n[A]\r\nx = 1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  std::string ini = Win("w.ini");
  CHECK(put("a", "X", "10", ini.c_str()));   // replaced in place, the name as the file spells it
  CHECK(put("A", "new", "n", ini.c_str()));  // added behind the section's last key
  CHECK(put("B", "z", nullptr, ini.c_str()));  // deleted
  CHECK(put("C", "k", "v", ini.c_str()));  // new section at the end
  CHECK_EQ(ReadFile(path), std::string("; settings\r\n[A]\r\nx=10\r\ny=2\r\nnew=n\r\n\r\n[B]\r\n[C]\r\nk=v\r\n"));
  CHECK(put("B", nullptr, nullptr, ini.c_str()));  // the whole section goes
  CHECK_EQ(ReadFile(path), std::string("; settings\r\n[A]\r\nx=10\r\ny=2\r\nnew=n\r\n\r\n[C]\r\nk=v\r\n"));
  // A file that does not exist yet is created.
  CHECK(put("S", "k", "v", Win("fresh.ini").c_str()));
  CHECK_EQ(ReadFile(HostFolder() + "/fresh.ini"), std::string("[S]\r\nk=v\r\n"));
}

// The cases the host's INI engine and the system's both pass
// (tests/config/ini_text_test.cpp, tests/conformance/ini_test.cpp): the
// plug-in's folder written by one double and read by the other would
// otherwise differ between the two hosts of a differential run, as a file
// with LF line ends once did.
DLLHOST_TEST(PrivateProfileWritesAsTheHostEngineDoes) {
  using WriteA = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
  auto put = Api<WriteA>("KERNEL32.dll", "WritePrivateProfileStringA");
  for (const testing_support::IniWriteCase& c : testing_support::kIniWriteCases) {
    WriteFile(HostFolder() + "/case.ini", c.before);
    if (!put(c.section, c.key, "V", Win("case.ini").c_str()) || ReadFile(HostFolder() + "/case.ini") != c.after)
      NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": got \"" + ReadFile(HostFolder() + "/case.ini") + "\"");
  }
}

// The reads the host's INI engine and the system's both give
// (tests/support/ini_read_cases.h): a byte order mark, the rarer blanks, a
// header up to its last bracket, key lines without '=', the integer read's
// bases. Each once read otherwise here than on the simulator's side.
DLLHOST_TEST(PrivateProfileReadsAsTheHostEngineDoes) {
  using GetStringA = DWORD(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR);
  using GetIntA = UINT(WINAPI*)(LPCSTR, LPCSTR, int, LPCSTR);
  auto get = Api<GetStringA>("KERNEL32.dll", "GetPrivateProfileStringA");
  auto getInt = Api<GetIntA>("KERNEL32.dll", "GetPrivateProfileIntA");
  for (const testing_support::IniReadCase& c : testing_support::kIniReadCases) {
    WriteFile(HostFolder() + "/read.ini", c.text);
    const std::string ini = Win("read.ini");
    if (c.integer) {
      const UINT got = getInt(c.section, c.key, 7, ini.c_str());
      if (got != c.intValue) NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": got " + Show(got));
      continue;
    }
    char buf[64] = {};
    get(c.section, c.key, "dflt", buf, sizeof buf, ini.c_str());
    if (std::string(buf) != c.value) NoteFailure(__FILE__, __LINE__, std::string(c.name) + ": got \"" + buf + "\"");
  }
}

// UTF-8 and the ANSI code page (Windows-1252) both ways: sizes, terminators,
// short buffers, invalid input with and without the strict flags.
DLLHOST_TEST(CodePageConversionsFollowWindows) {
  using MbToWc = int(WINAPI*)(UINT, DWORD, LPCSTR, int, LPWSTR, int);
  using WcToMb = int(WINAPI*)(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, BOOL*);
  auto toWide = Api<MbToWc>("KERNEL32.dll", "MultiByteToWideChar");
  auto toNarrow = Api<WcToMb>("KERNEL32.dll", "WideCharToMultiByte");
  auto lastError = Api<GetLastErrorFn>("KERNEL32.dll", "GetLastError");
  WCHAR w[16];
  CHECK_EQ(toWide(kCpUtf8, 0, "h\xC3\xA9\xF0\x9F\x8E\xB5", -1, nullptr, 0), 5);  // h, é, surrogate pair, NUL
  CHECK_EQ(toWide(kCpUtf8, 0, "h\xC3\xA9\xF0\x9F\x8E\xB5", -1, w, 16), 5);
  CHECK(w[0] == u'h' && w[1] == 0xE9 && w[2] == 0xD83C && w[3] == 0xDFB5 && w[4] == 0);
  CHECK_EQ(toWide(kCpUtf8, 0, "abc", 3, w, 2), 0);
  CHECK_EQ(lastError(), kErrorInsufficientBuffer);
  CHECK_EQ(toWide(kCpUtf8, 0, "a\xFF" "b", 3, w, 16), 3);
  CHECK(w[1] == 0xFFFD);
  CHECK_EQ(toWide(kCpUtf8, kMbErrInvalidChars, "a\xFF" "b", 3, w, 16), 0);
  CHECK_EQ(lastError(), kErrorNoUnicodeTranslation);
  CHECK_EQ(toWide(kCpAcp, 0, "\x80\xE9", 2, w, 16), 2);
  CHECK(w[0] == 0x20AC && w[1] == 0xE9);
  char n[16];
  const WCHAR euro[] = {0x20AC, u'x', 0x4E2D, 0};
  BOOL used = FALSE_;
  CHECK_EQ(toNarrow(kCpAcp, 0, euro, -1, n, 16, nullptr, &used), 4);
  CHECK_EQ(std::string(n), std::string("\x80x?"));
  CHECK(used);
  CHECK_EQ(toNarrow(kCpUtf8, 0, euro, 3, n, 16, nullptr, nullptr), 7);
  CHECK_EQ(toNarrow(kCpUtf8, 0, euro, 3, n, 16, nullptr, &used), 0);  // UTF-8 takes no default char
  CHECK_EQ(lastError(), kErrorInvalidParameter);
  const WCHAR lone[] = {u'a', 0xD800, u'b'};
  CHECK_EQ(toNarrow(kCpUtf8, kWcErrInvalidChars, lone, 3, n, 16, nullptr, nullptr), 0);
  CHECK_EQ(toNarrow(kCpUtf8, 0, lone, 3, n, 16, nullptr, nullptr), 5);
}

// msvcrt's text mode: "\n" is written as "\r\n" and read back as "\n";
// binary mode leaves bytes alone; _iob[2] is the standard error stream.
DLLHOST_TEST(MsvcrtTextModeTranslatesLineEnds) {
  using Fopen = void*(CDECL_ABI*)(const char*, const char*);
  using Fputs = int(CDECL_ABI*)(const char*, void*);
  using Fclose = int(CDECL_ABI*)(void*);
  using Fgets = char*(CDECL_ABI*)(char*, int, void*);
  auto fopen = Api<Fopen>("msvcrt.dll", "fopen");
  auto fputs = Api<Fputs>("msvcrt.dll", "fputs");
  auto fclose = Api<Fclose>("msvcrt.dll", "fclose");
  auto fgets = Api<Fgets>("msvcrt.dll", "fgets");
  std::string text = Win("text.log"), binary = Win("binary.log");
  void* f = fopen(text.c_str(), "a");
  REQUIRE(f != nullptr);
  CHECK_EQ(fputs("one\ntwo\n", f), 0);
  CHECK_EQ(fclose(f), 0);
  f = fopen(binary.c_str(), "wb");
  REQUIRE(f != nullptr);
  fputs("one\n", f);
  fclose(f);
  CHECK_EQ(ReadFile(HostFolder() + "/text.log"), std::string("one\r\ntwo\r\n"));
  CHECK_EQ(ReadFile(HostFolder() + "/binary.log"), std::string("one\n"));
  f = fopen(text.c_str(), "r");
  REQUIRE(f != nullptr);
  char line[32];
  CHECK(fgets(line, sizeof(line), f) != nullptr);
  CHECK_EQ(std::string(line), std::string("one\n"));
  fclose(f);
  CHECK(fopen(Win("missing/x.log").c_str(), "r") == nullptr);
  auto* iob = static_cast<uint8_t*>(const_cast<void*>(FindHostExport("msvcrt.dll", "_iob")));
  using Fileno = int(CDECL_ABI*)(void*);
  CHECK_EQ(Api<Fileno>("msvcrt.dll", "_fileno")(iob + 2 * 32), 2);
}
