#pragma once
// The synthetic game in the 32-bit host: the executable's range mapped at its
// real addresses with real x86 code where the game would run code. Each event
// call site holds its E8 call to a small function of the game (a thunk that
// jumps into a recording function of the host); game functions the DLL calls
// are real jumps into host fakes with the game's calling convention. Frames
// are driven as the game drives them: through the call sites and vtable
// slots, with ecx set for thiscall entries.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dllhost {

enum class Build { En10, Steam, En11, Unknown };
const char* BuildName(Build b);

enum class EventId { GameProcess, Drawing, DrawHud, PedRender, MenuManager, Count };
constexpr size_t kEventCount = static_cast<size_t>(EventId::Count);

struct EventSites {
  uint32_t site[2] = {};
  // Each site as the golden list names it, after "data.".
  const char* name[2] = {};
  size_t count = 0;
  bool thiscall = false;
};
// The call sites of the game's events (none on 1.1 EN and unknown builds).
EventSites SitesOfEvent(EventId id, Build build);
const char* EventTargetName(EventId id);

constexpr uint32_t kImageBase = 0x400000;
constexpr uint32_t kImageEnd = 0xC00000;
constexpr uint32_t kCodeEnd = 0x698000;
constexpr uint32_t kFakeCodeBase = 0xB80000;
constexpr uint32_t kFovDataPage = 0x696000;  // read-write data among the code pages
constexpr uint32_t kVersionMarkerValue = 0x53E58955;
uint32_t VersionMarkerAddress(Build b);  // 0 for an unknown build
int GameVersionNumber(Build b);          // 100, 120, 110 or 0
uint32_t FrontEndMenuManagerAddress(Build b);

struct FakeCall {
  std::string name;
  uint32_t object;  // ecx on entry (thiscall), 0 for cdecl
};

// How the i386 game compiles a function: `this` in ecx, the stack bytes the
// function removes itself, a float result in ST0.
struct FakeForm {
  bool thiscall = false;
  uint32_t pops = 0;
  bool floatResult = false;
};

// The calling-form check. Every fake checks at its call that the x87 stack
// is empty (a float result nobody took, or one taken that was never given)
// and that a member function has an object in ecx; every entry of the game
// into the plug-in checks the stack pointer across it. The first mismatch is
// printed on standard error, handed to the handler and kept.
void ReportFormMismatch(const std::string& what);
const std::string& FirstFormMismatch();
void SetFormMismatchHandler(std::function<void(const std::string&)> handler);
// What counts as an object for ecx (default: any non-null value).
void SetObjectTest(std::function<bool(uint32_t)> isObject);
void CheckFloatStack(const std::string& where);

// The executable's expected bytes for a build, as the plug-in's profile
// tables name them (written by the host tool golden_image; run.sh points
// QL_DLLHOST_IMAGES at them). False when the file is missing or malformed.
struct GoldenWrite {
  uint32_t address;
  std::vector<uint8_t> bytes;
};
bool ReadGoldenImage(Build build, std::vector<GoldenWrite>& out, std::string& error);
// The game's vtables ("vtable.CAutomobile") and the functions the profile
// names ("CAutomobile::Render"), from the same tool.
struct GameFunction {
  uint32_t address;
  std::string name;
};
bool ReadGameFunctions(Build build, std::vector<GameFunction>& out, std::string& error);

enum class Layout {
  Golden,  // the golden bytes of the build, then the event targets made callable
  Bare,    // only the version marker and the event sites
};

class GameImage {
 public:
  explicit GameImage(Build build, Layout layout = Layout::Golden);
  ~GameImage();
  GameImage(const GameImage&) = delete;
  GameImage& operator=(const GameImage&) = delete;

  Build build() const { return build_; }

  // Host writes through any protection.
  void Write(uint32_t address, const void* bytes, size_t n);
  // The same, where the bytes may cover the start of a game function of the
  // list: that function is then reached through a trap page.
  void WriteOverFunctions(uint32_t address, const void* bytes, size_t n);
  void WriteU32(uint32_t address, uint32_t v) { Write(address, &v, 4); }
  uint32_t ReadU32(uint32_t address) const;
  uint8_t ReadU8(uint32_t address) const;
  void WriteCall(uint32_t site, uint32_t target);  // E8 rel32
  void WriteJump(uint32_t at, uint32_t target);    // E9 rel32
  // The target of the E8 call at site; 0 when the site holds no E8.
  uint32_t CallTarget(uint32_t site) const;

  // A function of the game that jumps into host code (which must have the
  // calling convention the game function has).
  uint32_t NewThunk(const void* hostFunction);
  // A game function that takes no stack argument (cdecl void() or thiscall
  // void(this)): records its name and ecx in the call log, then runs body.
  uint32_t NewFakeFunction(const std::string& name, std::function<void(uint32_t object)> body = {});
  // Makes every game function of this name (a profile name such as
  // "RwFrameGetLTM") run `answer` when called: it gets ecx and the caller's
  // stack arguments and its result goes to eax. Arguments stay with the
  // caller, so the function must be cdecl or take none.
  void Answer(const std::string& name, std::function<uint32_t(uint32_t object, const uint32_t* args)> answer);
  // The same for a function that removes its own stack arguments (thiscall
  // or stdcall with arguments): it returns past calleePops bytes of them.
  void Answer(const std::string& name, std::function<uint32_t(uint32_t object, const uint32_t* args)> answer,
              uint32_t calleePops);
  // The same with the function's whole form.
  void Answer(const std::string& name, std::function<uint32_t(uint32_t object, const uint32_t* args)> answer,
              const FakeForm& form);
  // A new function of the game (a vtable entry, a routine) answered so.
  uint32_t NewAnsweredFunction(const std::string& name,
                               std::function<uint32_t(uint32_t object, const uint32_t* args)> answer,
                               const FakeForm& form);
  // Enters the plug-in at `entry` as the game does (ecx set, no stack
  // argument) and checks the forms across the call.
  void CallMeasured(uint32_t entry, uint32_t ecx, const char* what);
  // The game's own call of the code at `target`, in the form it makes it:
  // ebx, esi, edi and ebp loaded (ebx and ebp from `ebxEbp` when given, else
  // sentinels), the stack words pushed, ecx set, the call made. Afterwards
  // the stack pointer against the `calleePops` bytes the code must remove,
  // the x87 stack and the four registers the convention keeps are checked,
  // and a mismatch is reported naming `what`. Returns eax, or the float in
  // ST0 as its bits for a float result.
  uint32_t CallAsGame(uint32_t target, const std::string& what, uint32_t ecx, const std::vector<uint32_t>& words,
                      uint32_t calleePops, bool floatResult, const uint32_t* ebxEbp = nullptr);
  // Raw code placed in the game's fake code area; returns its address.
  uint32_t NewCode(const std::vector<uint8_t>& bytes);
  // Makes the game function at address jump into the host.
  void PlaceJump(uint32_t gameAddress, const void* hostFunction) {
    WriteJump(gameAddress, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hostFunction)));
  }

  // Fires one event as the game does: every site of the event runs its call
  // instruction (a ret follows it where the golden bytes leave room; else
  // the call's target is called) with the game's calling convention.
  void FireEvent(EventId id, uint32_t subject = 0);
  // One frame in the game's order: menu manager, game process, drawing, ped
  // renders (one per ped), HUD.
  void RunFrame(const std::vector<uint32_t>& peds = {});
  // Calls slot `slot` of the object's vtable with ecx = object; returns the
  // code address called.
  uint32_t CallVirtual(uint32_t object, uint32_t slot);

  // A vtable or game function of the golden layout by its name.
  uint32_t AddressOf(const std::string& name) const;

  const std::vector<FakeCall>& CallLog() const;
  std::vector<std::string> CallNames() const;
  void ClearCallLog();

  // The original target of each event site as laid out.
  uint32_t OriginalEventTarget(EventId id, size_t site) const { return originals_[size_t(id)][site]; }

 private:
  void LayOut(Layout layout);
  bool Golden(uint32_t address) const;
  bool OnTrapPage(uint32_t address) const;
  void Intercept(uint32_t address, const std::string& name);
  Build build_;
  std::vector<bool> golden_;
  std::vector<GameFunction> functions_;
  std::vector<uint32_t> trapPages_;
  uint32_t nextFake_ = kFakeCodeBase;
  uint32_t originals_[kEventCount][2] = {};
  std::map<uint32_t, uint32_t> callers_;  // words * 2 + float result -> the caller's code
};

}  // namespace dllhost
