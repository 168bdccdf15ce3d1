#pragma once
// The game around the plug-in in a differential run, written once for both
// synthetic games: the scene objects laid out by the game's offsets, the
// fakes of the game functions the golden function list names, one trace line
// per game call, and the frame in the game's order. Each synthetic game
// supplies a Host (memory, event firing, virtual calls, keys, window, clock)
// and routes every call of a listed game function to World::Call.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/scenario.h"

namespace scenario {

// One line of the golden function list: a game function ("RwFrameGetLTM"),
// a vtable ("vtable.CAutomobile") or a game object ("data.FrontEndMenuManager").
struct GoldenName {
  uint32_t address = 0;
  std::string name;
};
bool IsFunctionName(const std::string& name);

// The events the game fires each frame, in this order, with the drawing of
// the scene between Drawing and the ped renders.
enum class Event { MenuManager, GameProcess, Drawing, PedRender, DrawHud };
// The names of the game functions behind the event sites.
const char* EventTargetName(Event e);

// How a fake's arguments show in the trace: o scene object, f float, i int32,
// h int16, b bool, u unsigned, w UTF-16 text, c colour, r rectangle,
// v vector, p a point of two floats, x an out pointer (not shown), a an
// 8-bit text, y a byte (the word's low 8 bits, as unsigned). One letter a
// stack word.
//
// The calling form is what the i386 game compiles the function as; the DLL
// host checks the plug-in's calls against it:
// - cdecl: arguments on the stack, the caller removes them;
// - thiscall: `this` in ecx (shown in the trace), the function removes its
//   stack arguments;
// - stdcall: arguments on the stack (a COM method's `this` is the first of
//   them), the function removes them.
// The result comes in eax ('w'; 'b' a bool in al, 'i' a number, shown as
// such), in ST0 ('f', a float) or not at all ('v').
enum class Form : uint8_t { Cdecl, Thiscall, Stdcall };
struct FakeSpec {
  const char* name;
  bool thiscall;  // `this` in ecx, shown in the trace
  const char* args;
  char result = 'w';
  bool stdcall = false;
  // For a function a hook calls many times in a row (a skeleton's bone
  // lookups): the number of leading stack words that consecutive calls in
  // one frame with the same `this` share, shown once; each further call adds
  // only its other words and its result to the line. -1: a line per call.
  int8_t run = -1;
  Form form() const { return thiscall ? Form::Thiscall : stdcall ? Form::Stdcall : Form::Cdecl; }
  // Bytes of stack arguments the function itself removes.
  uint32_t CalleePops() const;
};
// Every game function the shared fakes stand for, event targets included,
// and the fakes of the world's pieces.
const std::vector<FakeSpec>& FakeSpecs();
int FindFake(const std::string& name);  // -1 when there is none
// The functions of the list that no shared fake stands for.
std::vector<std::string> NamesWithoutFake(const std::vector<GoldenName>& golden);

// A UDP port on 127.0.0.1 that nothing holds now; 0 when none can be had.
uint16_t FreeLoopbackPort();

// Where both synthetic games keep the scene's memory: at the same addresses
// on both sides, so that what the plug-in reports of a game object (a pool's
// address in a log line) reads the same.
constexpr uint32_t kSceneMemoryBase = 0x30000000, kSceneMemorySize = 64u << 20;

class Host {
 public:
  virtual ~Host() = default;
  // Zeroed, 16-byte aligned, kept for the run: the next piece of the scene's
  // memory, each size rounded up to 16 bytes.
  virtual uint32_t Allocate(uint32_t size) = 0;
  // Into the game image, through its protections; or into the module the
  // host made for VC:MP, where VC:MP moves game data (the camera, the
  // players) that the game's operands then point at.
  virtual void WriteImage(uint32_t address, const void* bytes, size_t n) = 0;
  virtual void FireEvent(Event e, uint32_t subject) = 0;
  // Calls slot `slot` of the object's vtable with the object in ecx.
  virtual void CallSlot(uint32_t object, uint32_t slot, ObjectKind kind) = 0;
  virtual void SetKey(int32_t vk, InputKind action) = 0;
  virtual void SetWindowInFront(bool front) = 0;
  virtual void AdvanceClockUs(uint64_t us) = 0;
  // The game time the world moves by in this frame: the frame's period,
  // unless the host paces frames by a real clock; then what really passed
  // since the last frame, as the game steps its world by its real frame time
  // (a frame that runs late is caught up).
  virtual float FrameSeconds(float period) { return period; }
  // A function of the game's code that calls of fake `fake` (an index of
  // FakeSpecs) reach: for a vtable entry or a routine the world lays out
  // itself. At `at` when given (code of a module the host mapped), else at a
  // fresh address of the game image.
  virtual uint32_t NewFunction(int fake, uint32_t at = 0) = 0;
  // Code of a module the host mapped (by its file name, "vcmp-game.dll"):
  // the page at the offset, made executable as part of the module; 0 when
  // the host mapped no such module.
  virtual uint32_t ModuleCode(const std::string& module, uint32_t offset) { return 0; }
  // Data of such a module: the address at the offset when the module's
  // read-write memory holds `size` bytes from there; 0 otherwise.
  virtual uint32_t ModuleData(const std::string& module, uint32_t offset, uint32_t size) { return 0; }
  // Runs the game's own call of the code at `address` (a function the
  // plug-in may have replaced): `form` says how the i386 game makes the call
  // (its name picks the signature on the simulator's side), `self` goes in
  // ecx for a member call, `args` are the stack words, and `registers`, when
  // given, what the game's code holds in ebx and ebp at the call (the
  // simulator passes them on as two more words). The result word as for a
  // fake (a float's bits for a float result).
  struct GameRegisters {
    uint32_t ebx = 0, ebp = 0;
  };
  virtual uint32_t CallGameCode(uint32_t address, const FakeSpec& form, uint32_t self, const uint32_t* args,
                                const GameRegisters* registers = nullptr) {
    return 0;
  }
  // The same call with stack words as wide as the host's pointers: a fake
  // passing on a pointer the plug-in gave it (a callback's data).
  virtual uint32_t CallGameCodeWide(uint32_t address, const FakeSpec& form, uint32_t self, const uintptr_t* args) {
    uint32_t words[16] = {};
    for (size_t i = 0; i < std::strlen(form.args) && i < 16; ++i) words[i] = static_cast<uint32_t>(args[i]);
    return CallGameCode(address, form, self, words);
  }
  // The game's window of that handle, made or replaced with this shape; and
  // what it looks like now (false when the host knows no such window).
  struct WindowShape {
    uint32_t style = 0, exStyle = 0;
    int32_t rect[4] = {}, monitor[4] = {}, work[4] = {};  // left, top, right, bottom
  };
  virtual void MakeWindow(uint32_t handle, const WindowShape& shape) {}
  virtual bool WindowOf(uint32_t handle, WindowShape& out) { return false; }

  // What the bridge piece needs of the host (sim/scenario/bridge_world.h).
  // A block of global memory holding a copy of the bytes, as a client
  // allocates one for the clipboard; its handle. And whether it is still
  // allocated (not freed by whoever took it over).
  virtual uint32_t NewGlobalMemory(const void* bytes, uint32_t n) { return 0; }
  virtual bool GlobalMemoryLive(uint32_t handle) { return false; }
  // From now on the system's random generator hands out bytes counting up
  // from `first` (wrapping at 256), so that both hosts draw the same nonces.
  virtual void CountRandomBytesFrom(uint8_t first) {}
  // While on, every draw of the system's random generator fails (and hands
  // out nothing), as a refused call of the system would.
  virtual void FailRandomDraws(bool on) {}
  // The datagrams the plug-in's sockets sent so far (sends that succeeded)
  // to this port of 127.0.0.1.
  virtual uint64_t DatagramsSentTo(uint16_t port) { return 0; }
  // Waits, at most maxMs of real time, until the plug-in's socket connected
  // to this port of 127.0.0.1 has a datagram to read; false when none came
  // (or no such socket is open).
  virtual bool AwaitDatagramFrom(uint16_t port, int maxMs) { return false; }
};

class World;

// The node of a skin made by World::PedBody that stands for the game's bone
// id; -1 for a bone the skeleton does not have.
int32_t PedSkeletonNode(int32_t boneId);

// A part of the world that a subsystem's game needs (the club's ped pool and
// streaming, the city's roads, the taxi's street, the display engine),
// played when the scenario names it. It lays itself out in Build, moves with
// the frames and answers the calls of its own fakes.
class Piece {
 public:
  explicit Piece(World& world) : world_(world) {}
  virtual ~Piece() = default;
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

  // Before the plug-in starts (game data the start-up reads).
  virtual void Prepare() {}
  // After the plug-in's start-up, with the scenario's objects.
  virtual void Build() {}
  // Before the frame's events: what the game's world did since the last.
  virtual void BeforeEvents(uint64_t frame, float seconds) {}
  // In the drawing pass, after the scene's objects.
  virtual void Draw() {}
  // After the HUD.
  virtual void AfterFrame(uint64_t frame, float seconds) {}
  // A call of one of its fakes (`local` counts from its first spec): the
  // result word (a float's bits for a float result).
  virtual uint32_t Answer(int local, uintptr_t self, const uintptr_t* args) = 0;
  // A call of a shared fake that the piece's world answers in place of the
  // stock answer (the club's collision meets the vertical line test): true
  // with the result word, false to leave it to the stock answer.
  virtual bool AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) {
    return false;
  }
  // A free slot of the game's first (0) or second (1) building pool, for a
  // building of the scene; 0 from a piece that keeps no such pool.
  virtual uint32_t TakeBuilding(int pool) { return 0; }

 protected:
  World& world_;
};

// One kind of piece: the scenario keyword that asks for it, the option words
// it takes after the keyword, its fakes, its maker, the kinds it needs
// beside it (keywords separated by blanks; played with no option when the
// scenario does not name them) and the game's data it lays out or reads, by
// the address table's names (the golden list gives each as "data.NAME").
struct PieceKind {
  const char* keyword;
  std::vector<std::string> (*options)();
  const std::vector<FakeSpec>& (*fakes)();
  Piece* (*make)(World& world, const std::vector<std::string>& options);
  const char* needs = "";
  std::vector<std::string> (*data)() = nullptr;
};
// Every kind (sim/scenario/pieces.cpp), in the order their fakes follow the
// base fakes and their frame steps run.
const std::vector<PieceKind>& PieceKinds();
const PieceKind* FindPieceKind(const std::string& keyword);
// The data names of every kind.
std::vector<std::string> PieceDataNames();

class World {
 public:
  World(const Scenario& scenario, std::vector<GoldenName> golden, Host& host);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The trace file; false with a reason when it cannot be written.
  bool OpenTrace(const std::string& path, std::string& error);
  // Where OSC inputs go (127.0.0.1): the runner's loopback port.
  void SetOscPort(uint16_t port) { oscPort_ = port; }
  uint16_t port() const { return oscPort_; }
  // The golden address of a name; 0 when the list has none.
  uint32_t AddressOf(const std::string& name) const;
  // Every address the list gives that name, in its order.
  std::vector<uint32_t> AddressesOf(const std::string& name) const;
  // The golden address of the game data of that name (its list name
  // without "data."); 0 when the list has none.
  uint32_t DataAddress(std::string_view name) const;

  // The scene's objects and model infos; after the plug-in's start-up.
  void BuildScene();
  // A call of fake `fake` (an index of FakeSpecs) with ecx and the caller's
  // stack arguments, one word each (a pointer whole, other values in its low
  // 32 bits); returns eax.
  uint32_t Call(int fake, uintptr_t self, const uintptr_t* args);
  // Frame n: its inputs, the events and the scene's draws, then the clock.
  void RunFrame(uint64_t n);
  // A line of its own in the trace (the runner's notes).
  void Note(const std::string& text);
  // The plug-in's folder, where the scenario's files are written.
  void SetFolder(const std::string& folder) { folder_ = folder; }
  const std::string& folder() const { return folder_; }
  // The scenario's files written before the start-up, and the pieces'
  // preparation; false with a reason when a file cannot be written.
  bool PrepareBeforeStartUp(std::string& error);

  // ---- for the pieces
  Host& host() { return host_; }
  const Scenario& scenario() const { return scenario_; }
  uint64_t frame() const { return frame_; }
  // Zeroed memory below 4 GB that the trace shows by the name.
  uint32_t New(uint32_t size, const std::string& name);
  void Name(uint32_t address, const std::string& name) { names_[address] = name; }
  std::string NameOf(uintptr_t address) const;
  // A fresh code address that reaches the fake of this name.
  uint32_t NewFunction(const std::string& fakeName, uint32_t at = 0);
  // The piece asked for by the keyword; null when the scenario has none.
  Piece* PieceOf(const std::string& keyword) const;
  // What FindPlayerPed answers and where it stands.
  uint32_t player() const { return player_; }
  void SetPlayer(uint32_t ped) { player_ = ped; }
  uint32_t pad() const { return pad_; }
  // A model info of the game's table (made on first use), in the table the
  // game keeps now: its own, or VC:MP's copy once VC:MP has moved it.
  uint32_t ModelInfo(int32_t model, const char* name, uint8_t type, int32_t vehicleType);
  // Drawn each frame after the scenario's objects: vehicles through their
  // PreRender and Render slots, scenery through PreRender; peds through the
  // ped-render event.
  // A vehicle of the scene's kind, laid out as the scenario's vehicles are.
  uint32_t Vehicle(const SceneObject& o);
  void DrawVehicle(uint32_t vehicle, ObjectKind kind) { drawn_.push_back({vehicle, kind}); }
  void RenderPed(uint32_t ped) { peds_.push_back(ped); }
  // A ped's body as the game draws it, for a ped whose placement is set: a
  // frame holding a clump, made the ped's RW object, and the clump's skin
  // standing at the placement. Answers the clump.
  uint32_t PedBody(uint32_t ped, const std::string& name);
  // The body's frame and bones of such a ped put where it stands now,
  // upright and turned as it faces: the pose the game gives a ped before it
  // draws it.
  void PoseStanding(uint32_t ped);
  void StopRendering(uint32_t object);
  // A trace line of the frame (after the run of calls still open, if any).
  void Line(const std::string& text);
  // A RenderWare frame placed at the position (under the parent when given),
  // and a rendered atomic on it with one morph target of these vertices
  // (x, y, z each); Mesh answers the atomic.
  uint32_t Frame(const float (&pos)[3], uint32_t parent, const std::string& name);
  uint32_t Mesh(uint32_t frame, const std::vector<float>& xyz, const std::string& name);
  // A building of the scenery, not drawn: its model in the game's table, an
  // atomic on a frame at the position with a box mesh from lo to hi around
  // it, the entity in a slot of the game's first (0) or second (1) building
  // pool when the scenario plays the pools and one is free.
  uint32_t Building(int pool, int32_t model, const std::string& modelName, const float (&pos)[3], const float (&lo)[3],
                    const float (&hi)[3], const std::string& name);

 private:
  struct Drawn {
    uint32_t object;
    ObjectKind kind;
  };
  uint32_t Ped(const SceneObject& o);
  std::string Arg(char kind, uintptr_t word) const;
  std::string Matrix(uintptr_t at) const;
  std::string Pose(uint32_t ped) const;
  void CloseRun();
  uint32_t Answer(std::string_view name, const uintptr_t* args);
  void SendOsc(const std::vector<uint8_t>& datagram);
  void RelocateModelTable();

  const Scenario& scenario_;
  std::vector<GoldenName> golden_;
  Host& host_;
  std::FILE* trace_ = nullptr;
  // The line of a run of calls (FakeSpec::run) still open, and what a call
  // must share to join it.
  std::string run_, runKey_;
  uint64_t frame_ = 0;
  size_t nextInput_ = 0;
  uint16_t oscPort_ = 0;
  int oscSocket_ = -1;
  std::map<uint32_t, std::string> names_;
  std::map<uint32_t, uint32_t> skins_;  // clump -> skin hierarchy
  std::map<int32_t, uint32_t> models_;
  uint32_t vcmpModelTable_ = 0;  // VC:MP's copy of the model info table, once made
  std::vector<Drawn> drawn_;
  std::vector<uint32_t> peds_;
  uint32_t player_ = 0;
  uint32_t pad_ = 0;
  uint32_t ground_ = 0;
  std::string folder_;
  // The pieces the scenario asks for, and which of them answers each fake.
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::vector<std::string> pieceKeywords_;
  std::vector<Piece*> owner_;
  std::vector<int> local_;
  void WriteFile(const ScenarioFile& f);
  void MovePlayer(const float (&to)[3]);
};

}  // namespace scenario
