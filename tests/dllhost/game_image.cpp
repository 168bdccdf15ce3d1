#include "game_image.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "exceptions.h"

#include "address_space.h"
#include "handles.h"
#include "modules.h"
#include "win32.h"

// The body of every recording fake: the thunk loads the fake's number into
// eax and jumps here with the caller's ecx and stack untouched. The caller's
// stack arguments (behind its return address) are handed on for answers.
// The result goes back as the fake's form says: in eax, or in ST0 for a
// float result (eax then holds a NaN, so that a caller reading the result
// from eax finds nothing usable); a function that removes its own stack
// arguments returns past them.
extern "C" uint32_t dllhost_record_call(uint32_t index, uint32_t object, const uint32_t* args);
extern "C" {
uint32_t dllhost_return_pops = 0;
uint32_t dllhost_return_float = 0;
}
asm(".text\n"
    ".globl dllhost_recorder\n"
    "dllhost_recorder:\n"
    "  lea 4(%esp), %edx\n"
    "  push %edx\n"
    "  push %ecx\n"
    "  push %eax\n"
    "  call dllhost_record_call\n"
    "  add $12, %esp\n"
    "  cmpl $0, dllhost_return_float\n"
    "  je 1f\n"
    "  push %eax\n"
    "  flds (%esp)\n"
    "  add $4, %esp\n"
    "  mov $0x7FC0DEAD, %eax\n"
    "1:\n"
    "  mov dllhost_return_pops, %ecx\n"
    "  test %ecx, %ecx\n"
    "  jnz 2f\n"
    "  ret\n"
    "2:\n"
    "  pop %edx\n"
    "  add %ecx, %esp\n"
    "  jmp *%edx\n");
extern "C" void dllhost_recorder();

// Calls a function of the plug-in the way the game enters it (ecx set, no
// stack argument) and measures the stack pointer across the call: a callee
// that leaves it moved has removed or left behind words its caller did not
// expect. The stack pointer is put back, so the host goes on.
extern "C" int32_t dllhost_call_measured(uint32_t fn, uint32_t ecx);
asm(".text\n"
    ".globl dllhost_call_measured\n"
    "dllhost_call_measured:\n"
    "  push %ebp\n"
    "  mov %esp, %ebp\n"
    "  push %ebx\n"
    "  push %esi\n"
    "  push %edi\n"
    "  mov 12(%ebp), %ecx\n"
    "  mov %esp, %esi\n"
    "  call *8(%ebp)\n"
    "  mov %esp, %eax\n"
    "  sub %esi, %eax\n"
    "  lea -12(%ebp), %esp\n"
    "  pop %edi\n"
    "  pop %esi\n"
    "  pop %ebx\n"
    "  pop %ebp\n"
    "  ret\n");

namespace dllhost {
namespace {

struct FakeFunction {
  std::string name;
  std::function<void(uint32_t)> body;
  std::function<uint32_t(uint32_t, const uint32_t*)> answer;  // eax, when set
  uint32_t code = 0;                                          // its jump into the recorder (0 for an intercepted one)
  FakeForm form;
};

std::mutex g_mutex;
std::vector<FakeFunction> g_fakes;
std::vector<FakeCall> g_calls;
std::map<uint32_t, uint32_t> g_intercepts;  // game function -> fake number

// The calling-form check: the first mismatch, the fake called last and
// whether it returned a float.
std::string g_firstMismatch;
std::function<void(const std::string&)> g_mismatchHandler;
std::function<bool(uint32_t)> g_objectTest;
int64_t g_lastFake = -1;

uint32_t RecordCall(uint32_t index, uint32_t object, const uint32_t* args);

// A call into a trap page goes on as if the function had jumped into the
// recorder: the same forms, float results included.
bool InterceptCall(uint32_t address, uint32_t& eip, uint32_t& esp, uint32_t& eax, uint32_t ecx) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_intercepts.find(address);
  if (eip != address) return false;
  if (it == g_intercepts.end()) {
    // Another entry on a trap page, over which the plug-in wrote a jump
    // (SetFOV beside CalculateAspectRatio): the jump is taken.
    if (!IsTrapPage(address) || *reinterpret_cast<const uint8_t*>(address) != 0xE9) return false;
    int32_t displacement;
    std::memcpy(&displacement, reinterpret_cast<const void*>(address + 1), 4);
    eip = address + 5 + static_cast<uint32_t>(displacement);
    return true;
  }
  eax = it->second;
  eip = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&dllhost_recorder));
  (void)esp;
  (void)ecx;
  return true;
}

std::string LastFakeName() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lastFake < 0 ? std::string("none") : g_fakes[static_cast<size_t>(g_lastFake)].name;
}

}  // namespace

void ReportFormMismatch(const std::string& what) {
  if (!g_firstMismatch.empty()) return;
  g_firstMismatch = what;
  std::fprintf(stderr, "dllhost: calling form: %s\n", what.c_str());
  if (g_mismatchHandler) g_mismatchHandler(what);
}

const std::string& FirstFormMismatch() { return g_firstMismatch; }
void SetFormMismatchHandler(std::function<void(const std::string&)> handler) { g_mismatchHandler = std::move(handler); }
void SetObjectTest(std::function<bool(uint32_t)> isObject) { g_objectTest = std::move(isObject); }

// The i386 convention leaves the x87 register stack empty at every call and
// return but for a float result in ST0. A value still there means a float
// result nobody took from ST0 (a caller that read it from eax); a pop of the
// empty stack means a caller took a float from ST0 that was never put there.
// That pop shows as a stack fault on a real processor; qemu-i386 raises no
// fault, but the pop still moves the stack's top, which an empty stack keeps
// where the process started it (0) as long as pushes and pops pair up.
void CheckFloatStack(const std::string& where) {
  alignas(16) uint8_t area[512];
  asm volatile("fxsave %0" : "=m"(area));
  uint16_t status;
  std::memcpy(&status, area + 2, 2);
  const uint8_t tags = area[4];
  const unsigned top = (status >> 11) & 7;
  if (tags == 0 && !(status & 0x40) && top == 0) return;
  const std::string last = LastFakeName();
  if (tags != 0)
    ReportFormMismatch(where + ": the x87 stack still holds a value; " + last +
                       " returns a float in ST0 that its caller did not take from there");
  else
    ReportFormMismatch(where + ": x87 stack fault; the caller of " + last +
                       " took a float result from ST0 that the function does not return");
  // An empty stack at top 0 again, faults cleared, with the control word the
  // process had (its precision and rounding stay).
  uint16_t control;
  asm volatile("fnstcw %0\n fninit\n fldcw %0" : "=m"(control) : : "memory");
}

}  // namespace dllhost

// Returns 0 in eax unless the test gave the fake an answer: a fake that stands
// for a function with a result answers "nothing" (no player, no pad).
extern "C" uint32_t dllhost_record_call(uint32_t index, uint32_t object, const uint32_t* args) {
  return dllhost::RecordCall(index, object, args);
}

namespace dllhost {
namespace {

uint32_t RecordCall(uint32_t index, uint32_t object, const uint32_t* args) {
  std::function<void(uint32_t)> body;
  std::function<uint32_t(uint32_t, const uint32_t*)> answer;
  FakeForm form;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index >= g_fakes.size()) {
      std::fprintf(stderr, "dllhost: call of unknown fake %u\n", index);
      std::abort();
    }
    name = g_fakes[index].name;
    form = g_fakes[index].form;
  }
  CheckFloatStack("at the call of " + name);
  if (form.thiscall && (object == 0 || (g_objectTest && !g_objectTest(object)))) {
    char b[64];
    std::snprintf(b, sizeof b, "0x%08X", object);
    ReportFormMismatch(name + " is a member function but ecx holds no object (" + b + "): called as a plain function?");
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back({name, object});
    body = g_fakes[index].body;
    answer = g_fakes[index].answer;
  }
  if (body) body(object);
  const uint32_t result = answer ? answer(object, args) : 0;
  // Set last: the body may have run other fakes.
  g_lastFake = index;
  dllhost_return_pops = form.pops;
  dllhost_return_float = form.floatResult ? 1 : 0;
  return result;
}

}  // namespace

const char* BuildName(Build b) {
  switch (b) {
    case Build::En10: return "1.0 EN";
    case Build::Steam: return "Steam";
    case Build::En11: return "1.1 EN";
    default: return "unknown";
  }
}

EventSites SitesOfEvent(EventId id, Build build) {
  EventSites s;
  bool retail = build == Build::En10;
  if (!retail && build != Build::Steam) return s;
  s.count = 1;
  switch (id) {
    case EventId::GameProcess:
      s.site[0] = retail ? 0x4A5DA0 : 0x4A5C70;
      s.name[0] = "game-process event call";
      break;
    case EventId::Drawing:
      s.site[0] = retail ? 0x4A61D6 : 0x4A60A6;
      s.name[0] = "drawing event call";
      break;
    case EventId::DrawHud:
      s.site[0] = retail ? 0x4A64D0 : 0x4A63A0;
      s.name[0] = "CHud::Draw call";
      break;
    case EventId::PedRender:
      s.site[0] = retail ? 0x4FE216 : 0x4FE0D6;
      s.name[0] = "ped render event call";
      s.thiscall = true;
      break;
    case EventId::MenuManager:
      s.site[0] = retail ? 0x4A5D33 : 0x4A5C03;
      s.site[1] = retail ? 0x4A612E : 0x4A5FFE;
      s.name[0] = "menu-manager event call";
      s.name[1] = "menu-manager event call (second)";
      s.count = 2;
      s.thiscall = true;
      break;
    default: s.count = 0;
  }
  return s;
}

const char* EventTargetName(EventId id) {
  switch (id) {
    case EventId::GameProcess: return "CGame::Process";
    case EventId::Drawing: return "drawing";
    case EventId::DrawHud: return "CHud::Draw";
    case EventId::PedRender: return "ped render";
    default: return "CMenuManager";
  }
}

uint32_t VersionMarkerAddress(Build b) {
  switch (b) {
    case Build::En10: return 0x667BF0;
    case Build::En11: return 0x667C40;
    case Build::Steam: return 0x666BA0;
    default: return 0;
  }
}

int GameVersionNumber(Build b) { return b == Build::En10 ? 100 : b == Build::En11 ? 110 : b == Build::Steam ? 120 : 0; }

uint32_t FrontEndMenuManagerAddress(Build b) { return b == Build::Steam ? 0x868638 : 0x869630; }

// Opens the file with this suffix that run.sh wrote for the build. False with
// f null and no error for a build without one; false with an error when it
// cannot be opened.
static bool OpenBuildFile(Build build, const char* suffix, const char* mode, FILE*& f, std::string& path,
                          std::string& error) {
  f = nullptr;
  const char* dir = std::getenv("QL_DLLHOST_IMAGES");
  const char* name = build == Build::En10    ? "1.0EN"
                     : build == Build::Steam ? "Steam"
                     : build == Build::En11  ? "1.1EN"
                                             : nullptr;
  if (!name) return false;
  if (!dir) {
    error = "QL_DLLHOST_IMAGES is not set (run tests/dllhost/run.sh)";
    return false;
  }
  path = std::string(dir) + "/" + name + suffix;
  f = std::fopen(path.c_str(), mode);
  if (!f) error = "cannot read " + path;
  return f != nullptr;
}

bool ReadGoldenImage(Build build, std::vector<GoldenWrite>& out, std::string& error) {
  out.clear();
  FILE* f = nullptr;
  std::string path;
  error.clear();
  if (!OpenBuildFile(build, ".bin", "rb", f, path, error)) return error.empty();
  uint32_t head[2];
  bool ok = true;
  while (std::fread(head, 4, 2, f) == 2) {
    GoldenWrite w{head[0], std::vector<uint8_t>(head[1])};
    if (head[0] < kImageBase || head[1] > kImageEnd - head[0] || std::fread(w.bytes.data(), 1, head[1], f) != head[1]) {
      ok = false;
      break;
    }
    out.push_back(std::move(w));
  }
  std::fclose(f);
  if (!ok) error = "malformed " + path;
  return ok;
}

bool ReadGameFunctions(Build build, std::vector<GameFunction>& out, std::string& error) {
  out.clear();
  FILE* f = nullptr;
  std::string path;
  error.clear();
  if (!OpenBuildFile(build, ".functions", "r", f, path, error)) return error.empty();
  char line[256];
  while (std::fgets(line, sizeof(line), f)) {
    unsigned address = 0;
    char fn[200] = {};
    if (std::sscanf(line, "%x %199[^\n]", &address, fn) == 2) out.push_back({address, fn});
  }
  std::fclose(f);
  return true;
}

GameImage::GameImage(Build build, Layout layout) : build_(build), golden_(kImageEnd - kImageBase, false) {
  void* m = mmap(reinterpret_cast<void*>(kImageBase), kImageEnd - kImageBase, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (m != reinterpret_cast<void*>(kImageBase)) {
    std::fprintf(stderr, "dllhost: cannot map the game image at 0x%X\n", kImageBase);
    std::abort();
  }
  LayOut(layout);
}

GameImage::~GameImage() {
  UnregisterModule(kImageBase);
  ForgetRegion(kImageBase, kImageEnd - kImageBase);
  munmap(reinterpret_cast<void*>(kImageBase), kImageEnd - kImageBase);
}

bool GameImage::Golden(uint32_t address) const {
  return address >= kImageBase && address < kImageEnd && golden_[address - kImageBase];
}

void GameImage::LayOut(Layout layout) {
  // A PE header, so that code reading the executable's headers finds one.
  uint8_t header[0x200] = {};
  header[0] = 'M';
  header[1] = 'Z';
  uint32_t lfanew = 0x80, pe = win::kNtSignature, base = kImageBase, size = kImageEnd - kImageBase;
  std::memcpy(header + 0x3C, &lfanew, 4);
  std::memcpy(header + 0x80, &pe, 4);
  uint16_t machine = win::kMachineI386, optSize = 0xE0, chars = win::kFileExecutable, magic = win::kOptionalMagicPe32;
  std::memcpy(header + 0x84, &machine, 2);
  std::memcpy(header + 0x94, &optSize, 2);
  std::memcpy(header + 0x96, &chars, 2);
  std::memcpy(header + 0x98, &magic, 2);
  std::memcpy(header + 0x98 + 28, &base, 4);
  std::memcpy(header + 0x98 + 56, &size, 4);
  std::memcpy(reinterpret_cast<void*>(kImageBase), header, sizeof(header));

  if (layout == Layout::Golden) {
    std::vector<GoldenWrite> writes;
    std::string error;
    if (!ReadGoldenImage(build_, writes, error)) {
      std::fprintf(stderr, "dllhost: %s\n", error.c_str());
      std::abort();
    }
    for (const GoldenWrite& w : writes) {
      std::memcpy(reinterpret_cast<void*>(w.address), w.bytes.data(), w.bytes.size());
      for (size_t i = 0; i < w.bytes.size(); ++i) golden_[w.address - kImageBase + i] = true;
    }
    if (!ReadGameFunctions(build_, functions_, error)) {
      std::fprintf(stderr, "dllhost: %s\n", error.c_str());
      std::abort();
    }
    // Every game function the profile names gets code: a jump into a
    // recording fake (where the golden bytes leave its first five free).
    // Functions whose first bytes are pinned get a trap page instead. The
    // game's vtables and data objects are no code.
    auto code = [](const GameFunction& f) { return f.name.rfind("vtable.", 0) != 0 && f.name.rfind("data.", 0) != 0; };
    for (const GameFunction& f : functions_) {
      if (!code(f)) continue;
      for (uint32_t k = 0; k < 5; ++k)
        if (Golden(f.address + k)) trapPages_.push_back(f.address & ~(kPage - 1));
    }
    for (const GameFunction& f : functions_) {
      if (!code(f)) continue;
      if (OnTrapPage(f.address)) {
        Intercept(f.address, f.name);
      } else if (ReadU8(f.address) != 0xE9) {
        WriteJump(f.address, NewFakeFunction(f.name));
      }
    }
  }
  if (uint32_t marker = VersionMarkerAddress(build_)) {
    uint32_t v = kVersionMarkerValue;
    std::memcpy(reinterpret_cast<void*>(marker), &v, 4);
  }
  for (size_t e = 0; e < kEventCount; ++e) {
    auto id = static_cast<EventId>(e);
    EventSites sites = SitesOfEvent(id, build_);
    for (size_t i = 0; i < sites.count; ++i) {
      uint32_t site = sites.site[i];
      // Fired anywhere but where the plug-in's table has the site, the
      // event would never reach the plug-in's hooks.
      if (layout == Layout::Golden && AddressOf(std::string("data.") + sites.name[i]) != site) {
        std::fprintf(stderr, "dllhost: the golden list has the %s at 0x%X, not at 0x%X\n", sites.name[i],
                     AddressOf(std::string("data.") + sites.name[i]), site);
        std::abort();
      }
      uint32_t target = Golden(site) ? CallTarget(site) : 0;
      if (target) {
        // The game function the golden site calls: a jump into a recording
        // fake, unless another site of the event made it already.
        if (OnTrapPage(target) || Golden(target)) {
          if (!OnTrapPage(target)) trapPages_.push_back(target & ~(kPage - 1));
          Intercept(target, EventTargetName(id));
        } else if (ReadU8(target) != 0xE9) {
          WriteJump(target, NewFakeFunction(EventTargetName(id)));
        }
        originals_[e][i] = target;
      } else {
        uint32_t fake = NewFakeFunction(EventTargetName(id));
        originals_[e][i] = fake;
        WriteCall(site, fake);
      }
      if (!Golden(site + 5)) {
        uint8_t ret = 0xC3;
        Write(site + 5, &ret, 1);
      }
    }
  }

  using namespace win;
  DeclareRegion(kImageBase, kPage, kMemCommit, kPageReadOnly, kImageBase, kPageExecuteWriteCopy, kMemImage);
  DeclareRegion(kImageBase + kPage, kCodeEnd - kImageBase - kPage, kMemCommit, kPageExecuteRead, kImageBase,
                kPageExecuteWriteCopy, kMemImage);
  DeclareRegion(kCodeEnd, kFakeCodeBase - kCodeEnd, kMemCommit, kPageReadWrite, kImageBase, kPageExecuteWriteCopy,
                kMemImage);
  // CDraw::ms_fFOV (0x696658) lies among the code pages; the game stores to it.
  DeclareRegion(kFovDataPage, kPage, kMemCommit, kPageReadWrite, kImageBase, kPageExecuteWriteCopy, kMemImage);
  DeclareRegion(kFakeCodeBase, kImageEnd - kFakeCodeBase, kMemCommit, kPageExecuteRead, kImageBase,
                kPageExecuteWriteCopy, kMemImage);
  for (uint32_t page : trapPages_) MarkTrapPage(page);
  SetExecuteInterceptor(&InterceptCall);

  ModuleRecord exe;
  exe.name = "gta-vc.exe";
  exe.windowsPath = WindowsPathOf(HostFolder() + "/gta-vc.exe");
  exe.base = kImageBase;
  exe.size = kImageEnd - kImageBase;
  RegisterModule(exe);
}

void GameImage::Write(uint32_t address, const void* bytes, size_t n) {
  if (address < kImageBase || address + n > kImageEnd) {
    std::fprintf(stderr, "dllhost: write outside the game image at 0x%X\n", address);
    std::abort();
  }
  HostWrite(address, bytes, n);
}

uint32_t GameImage::ReadU32(uint32_t address) const {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(address), 4);
  return v;
}

uint8_t GameImage::ReadU8(uint32_t address) const { return *reinterpret_cast<const uint8_t*>(address); }

void GameImage::WriteCall(uint32_t site, uint32_t target) {
  uint8_t b[5] = {0xE8};
  uint32_t disp = target - site - 5;
  std::memcpy(b + 1, &disp, 4);
  Write(site, b, 5);
}

void GameImage::WriteJump(uint32_t at, uint32_t target) {
  uint8_t b[5] = {0xE9};
  uint32_t disp = target - at - 5;
  std::memcpy(b + 1, &disp, 4);
  Write(at, b, 5);
}

uint32_t GameImage::CallTarget(uint32_t site) const {
  if (ReadU8(site) != 0xE8) return 0;
  return site + 5 + ReadU32(site + 1);
}

uint32_t GameImage::NewThunk(const void* hostFunction) {
  uint32_t at = nextFake_;
  nextFake_ += 16;
  if (nextFake_ > kImageEnd) {
    std::fprintf(stderr, "dllhost: the game's fake code area is full\n");
    std::abort();
  }
  uint8_t pad[16];
  std::memset(pad, 0xCC, sizeof(pad));  // int3 behind the jump
  Write(at, pad, sizeof(pad));
  WriteJump(at, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hostFunction)));
  return at;
}

bool GameImage::OnTrapPage(uint32_t address) const {
  for (uint32_t p : trapPages_)
    if (p == (address & ~(kPage - 1))) return true;
  return false;
}

void GameImage::WriteOverFunctions(uint32_t address, const void* bytes, size_t n) {
  // Bytes over the first five of a game function (code the plug-in reads
  // and compares): its jump into the fake would be lost, so its page traps
  // instead, and every function on it is intercepted.
  for (const GameFunction& f : functions_) {
    if (f.name.rfind("vtable.", 0) == 0 || f.name.rfind("data.", 0) == 0) continue;
    if (address >= f.address + 5 || address + n <= f.address || OnTrapPage(f.address)) continue;
    const uint32_t page = f.address & ~(kPage - 1);
    trapPages_.push_back(page);
    for (const GameFunction& g : functions_)
      if ((g.address & ~(kPage - 1)) == page && g.name.rfind("vtable.", 0) != 0 && g.name.rfind("data.", 0) != 0) {
        // Its fake keeps the form it was given.
        FakeForm form;
        std::function<uint32_t(uint32_t, const uint32_t*)> answer;
        {
          std::lock_guard<std::mutex> lock(g_mutex);
          for (const FakeFunction& k : g_fakes)
            if (k.name == g.name) {
              form = k.form;
              answer = k.answer;
            }
        }
        Intercept(g.address, g.name);
        if (answer) Answer(g.name, answer, form);
      }
    MarkTrapPage(page);
  }
  Write(address, bytes, n);
}

void GameImage::Intercept(uint32_t address, const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_intercepts.count(address)) return;
  g_intercepts[address] = static_cast<uint32_t>(g_fakes.size());
  g_fakes.push_back({name, {}, {}, 0, {}});
}

void GameImage::Answer(const std::string& name, std::function<uint32_t(uint32_t, const uint32_t*)> answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  size_t found = 0;
  for (FakeFunction& f : g_fakes)
    if (f.name == name) {
      f.answer = answer;
      ++found;
    }
  if (found == 0) {
    std::fprintf(stderr, "dllhost: no game function %s to answer for\n", name.c_str());
    std::abort();
  }
}

void GameImage::Answer(const std::string& name, std::function<uint32_t(uint32_t, const uint32_t*)> answer,
                       uint32_t calleePops) {
  FakeForm form;
  form.pops = calleePops;
  Answer(name, std::move(answer), form);
}

void GameImage::Answer(const std::string& name, std::function<uint32_t(uint32_t, const uint32_t*)> answer,
                       const FakeForm& form) {
  Answer(name, std::move(answer));
  std::lock_guard<std::mutex> lock(g_mutex);
  for (FakeFunction& f : g_fakes)
    if (f.name == name) f.form = form;
}

uint32_t GameImage::NewAnsweredFunction(const std::string& name,
                                        std::function<uint32_t(uint32_t, const uint32_t*)> answer,
                                        const FakeForm& form) {
  const uint32_t code = NewFakeFunction(name);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (FakeFunction& f : g_fakes)
    if (f.code == code) {
      f.answer = std::move(answer);
      f.form = form;
    }
  return code;
}

namespace {
// The game caller's record: target, ecx, eax after, ST0 after, esp before,
// esp after, ebx, esi, edi, ebp before (24..36) and after (40..52), then the
// stack words from 64 on.
alignas(16) uint32_t g_callRecord[16 + 16];
}  // namespace

uint32_t GameImage::CallAsGame(uint32_t target, const std::string& what, uint32_t ecx,
                               const std::vector<uint32_t>& words, uint32_t calleePops, bool floatResult,
                               const uint32_t* ebxEbp) {
  const auto n = static_cast<uint32_t>(words.size());
  if (n > 16) {
    std::fprintf(stderr, "dllhost: %s takes more words than a game call here\n", what.c_str());
    std::abort();
  }
  const auto b = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_callRecord));
  uint32_t& caller = callers_[n * 2 + (floatResult ? 1 : 0)];
  if (!caller) {
    std::vector<uint8_t> c;
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint8_t kept[4] = {0x1D, 0x35, 0x3D, 0x2D};  // the ModRM of ebx, esi, edi, ebp with [disp32]
    c.push_back(0x60);                                 // pushad
    c.insert(c.end(), {0x89, 0x25});
    u32(b + 16);  // mov [esp before], esp
    for (uint32_t i = 0; i < 4; ++i) {
      c.insert(c.end(), {0x8B, kept[i]});
      u32(b + 24 + 4 * i);
    }
    for (uint32_t i = n; i-- > 0;) {
      c.insert(c.end(), {0xFF, 0x35});
      u32(b + 64 + 4 * i);  // push dword [word i]
    }
    c.insert(c.end(), {0x8B, 0x0D});
    u32(b + 4);  // mov ecx, [ecx]
    c.insert(c.end(), {0xFF, 0x15});
    u32(b);  // call dword [target]
    c.push_back(0xA3);
    u32(b + 8);  // mov [eax after], eax
    if (floatResult) {
      c.insert(c.end(), {0xD9, 0x1D});
      u32(b + 12);  // fstp dword [ST0 after]
    }
    c.insert(c.end(), {0x89, 0x25});
    u32(b + 20);  // mov [esp after], esp
    for (uint32_t i = 0; i < 4; ++i) {
      c.insert(c.end(), {0x89, kept[i]});
      u32(b + 40 + 4 * i);
    }
    c.insert(c.end(), {0x8B, 0x25});
    u32(b + 16);                      // mov esp, [esp before]
    c.insert(c.end(), {0x61, 0xC3});  // popad; ret
    caller = NewCode(c);
  }
  uint32_t* r = g_callRecord;
  r[0] = target;
  r[1] = ecx;
  r[6] = ebxEbp ? ebxEbp[0] : 0xB0B0B0B0;
  r[7] = 0x5E5E5E5E;
  r[8] = 0xD7D7D7D7;
  r[9] = ebxEbp ? ebxEbp[1] : 0xEBEBEBEB;
  for (uint32_t i = 0; i < n; ++i) r[16 + i] = words[i];
  CallMeasured(caller, 0, what.c_str());
  const uint32_t expected = r[4] - 4 * n + calleePops;
  if (r[5] != expected)
    ReportFormMismatch("the stack pointer moved by " + std::to_string(static_cast<int32_t>(r[5] - expected)) +
                       " bytes across " + what);
  static const char* const kKept[4] = {"ebx", "esi", "edi", "ebp"};
  for (uint32_t i = 0; i < 4; ++i)
    if (r[10 + i] != r[6 + i]) ReportFormMismatch(what + " does not keep " + kKept[i]);
  return floatResult ? r[3] : r[2];
}

uint32_t GameImage::NewCode(const std::vector<uint8_t>& bytes) {
  uint32_t at = nextFake_;
  nextFake_ += static_cast<uint32_t>((bytes.size() + 15) & ~size_t{15});
  if (nextFake_ > kImageEnd) {
    std::fprintf(stderr, "dllhost: the game's fake code area is full\n");
    std::abort();
  }
  Write(at, bytes.data(), bytes.size());
  return at;
}

uint32_t GameImage::NewFakeFunction(const std::string& name, std::function<void(uint32_t)> body) {
  uint32_t index;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    index = static_cast<uint32_t>(g_fakes.size());
    g_fakes.push_back({name, std::move(body), {}, 0, {}});
  }
  uint32_t at = nextFake_;
  nextFake_ += 16;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fakes[index].code = at;
  }
  uint8_t code[16];
  std::memset(code, 0xCC, sizeof(code));
  code[0] = 0xB8;  // mov eax, index
  std::memcpy(code + 1, &index, 4);
  Write(at, code, sizeof(code));
  WriteJump(at + 5, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&dllhost_recorder)));
  return at;
}

void GameImage::FireEvent(EventId id, uint32_t subject) {
  EventSites sites = SitesOfEvent(id, build_);
  for (size_t i = 0; i < sites.count; ++i) {
    uint32_t site = sites.site[i];
    uint32_t target = CallTarget(site);
    if (!target) continue;
    // The site's own call instruction runs when a ret follows it.
    uint32_t entry = !Golden(site + 5) && ReadU8(site + 5) == 0xC3 && !OnTrapPage(site) ? site : target;
    CallMeasured(entry, sites.thiscall ? subject : 0, EventTargetName(id));
  }
}

void GameImage::CallMeasured(uint32_t entry, uint32_t ecx, const char* what) {
  const int32_t moved = dllhost_call_measured(entry, ecx);
  if (moved != 0)
    ReportFormMismatch(std::string("the stack pointer moved by ") + std::to_string(moved) + " bytes across " + what +
                       "; the last game function called was " + LastFakeName());
  CheckFloatStack(std::string("after ") + what);
}

void GameImage::RunFrame(const std::vector<uint32_t>& peds) {
  FireEvent(EventId::MenuManager, FrontEndMenuManagerAddress(build_));
  FireEvent(EventId::GameProcess);
  FireEvent(EventId::Drawing);
  for (uint32_t ped : peds) FireEvent(EventId::PedRender, ped);
  FireEvent(EventId::DrawHud);
  WaitUntilDllThreadsRest();
}

uint32_t GameImage::CallVirtual(uint32_t object, uint32_t slot) {
  uint32_t vtable = *reinterpret_cast<const uint32_t*>(object);
  uint32_t fn = *reinterpret_cast<const uint32_t*>(vtable + 4 * slot);
  CallMeasured(fn, object, ("vtable slot " + std::to_string(slot)).c_str());
  return fn;
}

uint32_t GameImage::AddressOf(const std::string& name) const {
  for (const GameFunction& f : functions_)
    if (f.name == name) return f.address;
  std::fprintf(stderr, "dllhost: the profile names no %s\n", name.c_str());
  std::abort();
}

const std::vector<FakeCall>& GameImage::CallLog() const { return g_calls; }

std::vector<std::string> GameImage::CallNames() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> names;
  for (const FakeCall& c : g_calls) names.push_back(c.name);
  return names;
}

void GameImage::ClearCallLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

}  // namespace dllhost
