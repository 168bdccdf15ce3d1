#include "sim/scenario/world.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <sstream>

#include "sim/scenario/memory.h"

namespace scenario {
namespace {

// The game's layouts, by their offsets.
constexpr uint32_t kEntityPlacement = 0x04, kEntityPos = 0x34, kEntityRwObject = 0x4C, kEntityType = 0x50,
                   kEntityModel = 0x5C;
constexpr uint32_t kVehicleType = 0x29C, kAutomobileFrames = 0x394, kBikeFrames = 0x2A0;
constexpr uint32_t kFrameParent = 0x04, kFrameModelling = 0x10, kFrameLtm = 0x50, kFrameObjects = 0x90,
                   kFrameChild = 0x98, kFrameNext = 0x9C, kFrameSize = 0xA0;
constexpr uint32_t kModelName = 0x04, kModelType = 0x19, kModelVehicleType = 0x3C;
constexpr uint8_t kRwAtomic = 1, kRwClump = 2, kAtomicRendered = 0x04;
constexpr uint8_t kEntityBuilding = 1, kModelInfoVehicle = 6, kModelInfoSimple = 1;
constexpr uint32_t kPreRenderSlot = 12, kRenderSlot = 13;
// The game's model info pointer table: 6500 models. The synthetic VC:MP keeps
// its copy at this offset of its module (VC:MP's own place for it is not
// known; any room in the module serves).
constexpr uint32_t kModelInfoCount = 6500, kVcmpModelTableOffset = 0x4E8000;
constexpr uint32_t kPedBones = 20;

// right, flags, up, pad, at, pad, pos, pad: 16 words.
struct Mat {
  float m[16] = {};
};
Mat Placement(const float (&pos)[3]) {
  Mat r;
  r.m[0] = 1;
  r.m[5] = 1;
  r.m[10] = 1;
  r.m[12] = pos[0];
  r.m[13] = pos[1];
  r.m[14] = pos[2];
  return r;
}
// world = parent applied to local, in the order the simulator's RenderWare
// has always composed it.
Mat Compose(const Mat& p, const Mat& l) {
  auto apply = [&](const float* v, float* out) {
    out[0] = p.m[0] * v[0] + p.m[4] * v[1] + p.m[8] * v[2];
    out[1] = p.m[1] * v[0] + p.m[5] * v[1] + p.m[9] * v[2];
    out[2] = p.m[2] * v[0] + p.m[6] * v[1] + p.m[10] * v[2];
  };
  Mat w = l;
  apply(&l.m[0], &w.m[0]);
  apply(&l.m[4], &w.m[4]);
  apply(&l.m[8], &w.m[8]);
  float q[3];
  apply(&l.m[12], q);
  w.m[12] = p.m[12] + q[0];
  w.m[13] = p.m[13] + q[1];
  w.m[14] = p.m[14] + q[2];
  return w;
}

std::vector<FakeSpec> MakeSpecs() {
  std::vector<FakeSpec> s;
  for (const char* cls :
       {"CAutomobile::PreRender", "CAutomobile::Render", "CBoat::PreRender", "CBoat::Render", "CHeli::PreRender",
        "CHeli::Render", "CPlane::PreRender", "CPlane::Render", "CBike::PreRender", "CBike::Render",
        "CCutsceneObject::DeleteRwObject", "CCutsceneObject::Render", "CEntity::PreRender"})
    s.push_back({cls, true, ""});
  s.push_back({"CCutsceneObject::~CCutsceneObject", true, "u"});
  for (const char* rw : {"RwFrameUpdateObjects", "RwFrameGetLTM", "GetAnimHierarchyFromSkinClump"})
    s.push_back({rw, false, "o"});
  s.push_back({"CFont::PrintString", false, "ffw"});
  s.push_back({"FindPlayerPed", false, ""});
  s.push_back({"CPad::GetPad", false, "i"});
  s.push_back({"CHud::SetHelpMessage", false, "wbb"});
  s.push_back({"CSprite2d::DrawRect", false, "rc"});
  s.push_back({"CFont::DrawFonts", false, ""});
  s.push_back({"CFont::SetScale", false, "ff"});
  s.push_back({"CFont::SetColor", false, "c"});
  s.push_back({"CFont::SetFontStyle", false, "h"});
  for (const char* plain : {"CFont::SetJustifyOff", "CFont::SetRightJustifyOff", "CFont::SetCentreOff",
                            "CFont::SetBackgroundOff", "CFont::SetPropOn"})
    s.push_back({plain, false, ""});
  s.push_back({"CFont::SetWrapx", false, "f"});
  s.push_back({"CFont::SetDropShadowPosition", false, "h"});
  s.push_back({"CFont::SetDropColor", false, "c"});
  s.push_back({"ground trace", false, "vfxxbbbbbbu"});
  // The free camera's game calls (1.0 EN): the stock answers of a game whose
  // camera and pad ask for nothing.
  for (const char* query : {"CCam::Using3rdPersonMouseCam", "CPed::CanStrafeOrMouseControl", "CPad::GetTarget",
                            "CPad::GetWeapon", "CPad::GetPedWalkLeftRight", "CPad::GetPedWalkUpDown",
                            "pad query 0x4AAC30", "pad query 0x4AAC90", "pad query 0x4AAC60"})
    s.push_back({query, true, ""});
  for (const char* control : {"PlayerControl1stPersonRunAround", "PlayerControlZelda", "PlayerControlFighter"})
    s.push_back({control, true, "o"});
  s.push_back({"CMatrix::SetRotateZOnly", true, "f"});
  s.push_back({"CCam::Process_Cam_On_A_String", true, "offf"});
  s.push_back({"line-of-sight query", false, "vvxxbbbbbbbb"});
  // The game's calls behind the taxi's call-site hooks (1.0 EN): no exit
  // button is pressed, and the objective setter sets nothing.
  for (const char* query : {"pad exit-button press query", "pad exit-button state query"})
    s.push_back({query, true, ""});
  s.push_back({"ped objective setter", true, "uo"});
  for (Event e : {Event::MenuManager, Event::GameProcess, Event::Drawing, Event::PedRender, Event::DrawHud})
    s.push_back({EventTargetName(e), e == Event::MenuManager || e == Event::PedRender, ""});
  // The game's routines that push a moved matrix into the game's frame and
  // seat a ped's animations in a car, which several pieces' peds and cars
  // reach (1.0 EN): they change nothing in a world that keeps its frames
  // itself. Behind the event targets, so that the golden list names them
  // by their table rows.
  for (const char* update :
       {"CMatrix::UpdateRW", "CEntity::UpdateRwFrame", "entity routine run after its placement changed"})
    s.push_back({update, true, "", 'v'});
  s.push_back({"ped in-car animation set-up", true, "oi", 'v'});
  for (const PieceKind& k : PieceKinds()) s.insert(s.end(), k.fakes().begin(), k.fakes().end());
  return s;
}

// Where the base fakes end and each kind's begin.
size_t FirstFakeOf(const PieceKind& kind) {
  size_t first = FakeSpecs().size();
  for (auto it = PieceKinds().rbegin(); it != PieceKinds().rend(); ++it) {
    first -= it->fakes().size();
    if (&*it == &kind) break;
  }
  return first;
}

// Where a standing ped's bone stands at a ped's height z: the root at z,
// the others from the feet upwards by 0.1.
float StandingHeight(float z, uint32_t node) { return node == 0 ? z : z - 1.0f + 0.1f * float(node); }

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

uint32_t FakeSpec::CalleePops() const {
  return form() == Form::Cdecl ? 0 : 4 * static_cast<uint32_t>(std::strlen(args));
}

bool IsFunctionName(const std::string& name) { return name.rfind("vtable.", 0) != 0 && name.rfind("data.", 0) != 0; }

const char* EventTargetName(Event e) {
  switch (e) {
    case Event::MenuManager: return "CMenuManager";
    case Event::GameProcess: return "CGame::Process";
    case Event::Drawing: return "drawing";
    case Event::PedRender: return "ped render";
    default: return "CHud::Draw";
  }
}

const std::vector<FakeSpec>& FakeSpecs() {
  static const std::vector<FakeSpec> specs = MakeSpecs();
  return specs;
}

int FindFake(const std::string& name) {
  const std::vector<FakeSpec>& specs = FakeSpecs();
  for (size_t i = 0; i < specs.size(); ++i)
    if (name == specs[i].name) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> NamesWithoutFake(const std::vector<GoldenName>& golden) {
  std::vector<std::string> missing;
  for (const GoldenName& g : golden)
    if (IsFunctionName(g.name) && FindFake(g.name) < 0) missing.push_back(g.name);
  return missing;
}

World::World(const Scenario& scenario, std::vector<GoldenName> golden, Host& host)
    : scenario_(scenario), golden_(std::move(golden)), host_(host) {
  for (const GoldenName& g : golden_)
    if (g.name.rfind("data.", 0) == 0) names_[g.address] = g.name.substr(5);
  // Pad 0: a zeroed pad, so that the menu's walking lock has a field to set.
  pad_ = New(0x200, "pad0");
  host_.SetWindowInFront(scenario_.windowFront);
  owner_.assign(FakeSpecs().size(), nullptr);
  local_.assign(FakeSpecs().size(), -1);
  // The kinds asked for and those they need, made in the order of the kinds.
  std::vector<std::string> wanted;
  for (const PieceRequest& r : scenario_.pieces) wanted.push_back(r.keyword);
  for (size_t i = 0; i < wanted.size(); ++i) {
    const PieceKind* kind = FindPieceKind(wanted[i]);
    std::istringstream needs(kind ? kind->needs : "");
    for (std::string need; needs >> need;)
      if (std::find(wanted.begin(), wanted.end(), need) == wanted.end()) wanted.push_back(need);
  }
  static const std::vector<std::string> kNoOptions;
  for (const PieceKind& kind : PieceKinds()) {
    if (std::find(wanted.begin(), wanted.end(), kind.keyword) == wanted.end()) continue;
    const PieceRequest* request = scenario_.Piece(kind.keyword);
    pieces_.emplace_back(kind.make(*this, request ? request->options : kNoOptions));
    pieceKeywords_.push_back(kind.keyword);
    const size_t first = FirstFakeOf(kind);
    for (size_t i = 0; i < kind.fakes().size(); ++i) {
      owner_[first + i] = pieces_.back().get();
      local_[first + i] = static_cast<int>(i);
    }
  }
  // A game function that more than one fake stands for (a base fake, or the
  // fakes of two kinds that both use it) is answered by the first of them
  // whose piece the scenario plays: calls reach the first fake of a name.
  for (size_t i = 0; i < owner_.size(); ++i)
    for (size_t k = i + 1; !owner_[i] && k < owner_.size(); ++k)
      if (owner_[k] && std::strcmp(FakeSpecs()[k].name, FakeSpecs()[i].name) == 0) {
        owner_[i] = owner_[k];
        local_[i] = local_[k];
      }
}

World::~World() {
  if (trace_) {
    CloseRun();
    std::fclose(trace_);
  }
  if (oscSocket_ >= 0) ::close(oscSocket_);
}

bool World::OpenTrace(const std::string& path, std::string& error) {
  trace_ = std::fopen(path.c_str(), "wb");
  if (!trace_) {
    error = "cannot write " + path;
    return false;
  }
  // Line by line, so that the trace of a run that aborts ends at its last call.
  std::setvbuf(trace_, nullptr, _IOLBF, 1 << 14);
  return true;
}

uint32_t World::AddressOf(const std::string& name) const {
  for (const GoldenName& g : golden_)
    if (g.name == name) return g.address;
  return 0;
}

uint32_t World::DataAddress(std::string_view name) const { return AddressOf("data." + std::string(name)); }

std::vector<uint32_t> World::AddressesOf(const std::string& name) const {
  std::vector<uint32_t> out;
  for (const GoldenName& g : golden_)
    if (g.name == name) out.push_back(g.address);
  return out;
}

void World::CloseRun() {
  if (run_.empty()) return;
  std::fputs(run_.c_str(), trace_);
  std::fputc('\n', trace_);
  run_.clear();
  runKey_.clear();
}

void World::Line(const std::string& text) {
  if (!trace_) return;
  CloseRun();
  std::fputs(text.c_str(), trace_);
  std::fputc('\n', trace_);
}

void World::Note(const std::string& text) { Line(std::to_string(frame_) + " note " + text); }

uint32_t World::NewFunction(const std::string& fakeName, uint32_t at) {
  const int fake = FindFake(fakeName);
  if (fake < 0) {
    std::fprintf(stderr, "scenario: no fake named %s\n", fakeName.c_str());
    std::abort();
  }
  const uint32_t code = host_.NewFunction(fake, at);
  names_[code] = fakeName;
  return code;
}

Piece* World::PieceOf(const std::string& keyword) const {
  for (size_t i = 0; i < pieces_.size(); ++i)
    if (pieceKeywords_[i] == keyword) return pieces_[i].get();
  return nullptr;
}

void World::StopRendering(uint32_t object) {
  drawn_.erase(std::remove_if(drawn_.begin(), drawn_.end(), [&](const Drawn& d) { return d.object == object; }),
               drawn_.end());
  peds_.erase(std::remove(peds_.begin(), peds_.end(), object), peds_.end());
}

void World::WriteFile(const ScenarioFile& f) {
  const std::string path = folder_ + "/" + f.name;
  if (f.mode == ScenarioFile::Remove) {
    Note("file " + f.name + (std::remove(path.c_str()) == 0 ? " removed" : " not removed"));
    return;
  }
  const std::string text = WithPort(f.text, oscPort_);
  std::FILE* out = std::fopen(path.c_str(), f.mode == ScenarioFile::Append ? "ab" : "wb");
  const bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = out && std::fclose(out) == 0;
  Note("file " + f.name +
       (ok && closed
            ? (f.mode == ScenarioFile::Append ? " appended " : " written ") + std::to_string(text.size()) + " bytes"
            : std::string(" not written")));
}

bool World::PrepareBeforeStartUp(std::string& error) {
  for (const ScenarioFile& f : scenario_.startFiles) {
    const std::string path = folder_ + "/" + f.name;
    const std::string text = WithPort(f.text, oscPort_);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (!(out && std::fclose(out) == 0 && ok)) {
      error = "cannot write " + path;
      return false;
    }
  }
  for (auto& p : pieces_) p->Prepare();
  return true;
}

void World::MovePlayer(const float (&to)[3]) {
  if (!player_) {
    Note("player moved: there is no player");
    return;
  }
  // The placement's position row, and the frame of its clump with it.
  Put<float>(player_ + kEntityPlacement + 0x30, to[0]);
  Put<float>(player_ + kEntityPlacement + 0x34, to[1]);
  Put<float>(player_ + kEntityPlacement + 0x38, to[2]);
  const uint32_t clump = Get<uint32_t>(player_ + kEntityRwObject);
  if (const uint32_t frame = clump ? Get<uint32_t>(clump + 4) : 0) {
    Put<float>(frame + kFrameModelling + 0x30, to[0]);
    Put<float>(frame + kFrameModelling + 0x34, to[1]);
    Put<float>(frame + kFrameModelling + 0x38, to[2]);
  }
  Note("player at (" + F(to[0]) + "," + F(to[1]) + "," + F(to[2]) + ")");
}

uint32_t World::New(uint32_t size, const std::string& name) {
  const uint32_t a = host_.Allocate(size);
  names_[a] = name;
  return a;
}

uint32_t World::Frame(const float (&pos)[3], uint32_t parent, const std::string& name) {
  const uint32_t f = New(kFrameSize, name);
  const Mat m = Placement(pos);
  std::memcpy(P(f + kFrameModelling), &m, sizeof m);
  names_[f + kFrameLtm] = name + ".ltm";
  Put<uint32_t>(f + kFrameObjects, f + kFrameObjects);
  Put<uint32_t>(f + kFrameObjects + 4, f + kFrameObjects);
  if (parent) {
    Put<uint32_t>(f + kFrameParent, parent);
    uint32_t child = Get<uint32_t>(parent + kFrameChild);
    if (!child) {
      Put<uint32_t>(parent + kFrameChild, f);
    } else {
      while (Get<uint32_t>(child + kFrameNext)) child = Get<uint32_t>(child + kFrameNext);
      Put<uint32_t>(child + kFrameNext, f);
    }
  }
  return f;
}

// A rendered atomic at the end of the frame's object list, with one morph
// target of these vertices.
uint32_t World::Mesh(uint32_t frame, const std::vector<float>& xyz, const std::string& name) {
  const uint32_t atomic = New(0x20, name + ".atomic");
  Put<uint8_t>(atomic, kRwAtomic);
  Put<uint8_t>(atomic + 2, kAtomicRendered);
  Put<uint32_t>(atomic + 4, frame);
  const uint32_t geometry = New(0x60, name + ".geometry");
  const uint32_t target = New(0x20, name + ".morph");
  const uint32_t vertices = New(static_cast<uint32_t>(xyz.size() * 4), name + ".vertices");
  std::memcpy(P(vertices), xyz.data(), xyz.size() * 4);
  Put<uint32_t>(target + 0x14, vertices);
  Put<int32_t>(geometry + 0x14, static_cast<int32_t>(xyz.size() / 3));
  Put<int32_t>(geometry + 0x18, 1);
  Put<uint32_t>(geometry + 0x5C, target);
  Put<uint32_t>(atomic + 0x18, geometry);
  const uint32_t head = frame + kFrameObjects, link = atomic + 0x08;
  const uint32_t last = Get<uint32_t>(head + 4);
  Put<uint32_t>(link, head);
  Put<uint32_t>(link + 4, last);
  Put<uint32_t>(last, link);
  Put<uint32_t>(head + 4, link);
  return atomic;
}

uint32_t World::ModelInfo(int32_t model, const char* name, uint8_t type, int32_t vehicleType) {
  auto it = models_.find(model);
  if (it != models_.end()) return it->second;
  const uint32_t info = New(0x60, std::string("model") + std::to_string(model));
  std::memcpy(P(info + kModelName), name, std::min<size_t>(std::strlen(name), 21));
  Put<uint8_t>(info + kModelType, type);
  Put<int32_t>(info + kModelVehicleType, vehicleType);
  const uint32_t table = vcmpModelTable_ ? vcmpModelTable_ : AddressOf("data.CModelInfo::ms_modelInfoPtrs");
  host_.WriteImage(table + 4u * static_cast<uint32_t>(model), &info, 4);
  models_[model] = info;
  return info;
}

// VC:MP moves the model info pointer table into its module once the game
// runs (after the plug-in's start-up verified the stock code): the table
// copied whole, and each operand of the game's code that named the stock
// table rewritten to name the copy. The model infos stay where they are.
void World::RelocateModelTable() {
  const uint32_t stock = AddressOf("data.CModelInfo::ms_modelInfoPtrs");
  const uint32_t load = AddressOf("data.model info table load");
  const uint32_t copy = host_.ModuleData("vcmp-game.dll", kVcmpModelTableOffset, 4 * kModelInfoCount);
  // mov eax, [eax*4 + table]
  static constexpr uint8_t kIndexedLoad[3] = {0x8B, 0x04, 0x85};
  if (!stock || !load || !copy || std::memcmp(P(load), kIndexedLoad, 3) != 0) {
    Note("vcmp model-table: no stock table load to move (1.0 EN, with vcmp-game.dll)");
    return;
  }
  host_.WriteImage(copy, P(stock), 4 * kModelInfoCount);
  Name(copy, "vcmp model info table");
  vcmpModelTable_ = copy;
  for (const uint32_t operand : {load + 3, AddressOf("data.model info table operand")})
    if (operand && Get<uint32_t>(operand) == stock) host_.WriteImage(operand, &copy, 4);
  char note[64];
  std::snprintf(note, sizeof note, "vcmp moved the model info table to 0x%X", copy);
  Note(note);
}

uint32_t World::Vehicle(const SceneObject& o) {
  // The vehicle's type field and vtable by its class.
  struct Class {
    int32_t type;
    const char* vtable;
  };
  const Class c = o.kind == ObjectKind::Bike    ? Class{5, "vtable.CBike"}
                  : o.kind == ObjectKind::Boat  ? Class{1, "vtable.CBoat"}
                  : o.kind == ObjectKind::Heli  ? Class{3, "vtable.CHeli"}
                  : o.kind == ObjectKind::Plane ? Class{4, "vtable.CPlane"}
                                                : Class{0, "vtable.CAutomobile"};
  const bool bike = o.kind == ObjectKind::Bike;
  ModelInfo(o.model, "", kModelInfoVehicle, c.type);
  const uint32_t v = New(0x400, o.name);
  Put<uint32_t>(v, AddressOf(c.vtable));
  const float pos[3] = {o.x, o.y, o.z};
  const Mat m = Placement(pos);
  std::memcpy(P(v + kEntityPlacement), &m, sizeof m);
  Put<int16_t>(v + kEntityModel, static_cast<int16_t>(o.model));
  Put<int32_t>(v + kVehicleType, c.type);
  const uint32_t body = Frame(pos, 0, o.name + ".body");
  const uint32_t clump = New(0x40, o.name + ".clump");
  Put<uint8_t>(clump, kRwClump);
  Put<uint32_t>(clump + 4, body);
  Put<uint32_t>(v + kEntityRwObject, clump);
  // Wheels: a child frame with a ring of vertices of the radius in its own
  // y-z plane.
  auto wheel = [&](uint32_t slot, float y, float z, float radius, int index) {
    const float at[3] = {0, y, z};
    const std::string name = o.name + ".wheel" + std::to_string(index);
    const uint32_t f = Frame(at, body, name);
    std::vector<float> ring;
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * 0.7853982f;
      ring.insert(ring.end(), {0.0f, radius * std::sin(a), radius * std::cos(a)});
    }
    Mesh(f, ring, name);
    Put<uint32_t>(slot, f);
  };
  if (o.kind == ObjectKind::Car)
    for (int i = 1; i <= 4; ++i) wheel(v + kAutomobileFrames + 4u * i, float(i) - 2.5f, -0.2f, 0.35f, i);
  if (bike)
    for (int i = 4; i <= 5; ++i) wheel(v + kBikeFrames + 4u * i, i == 4 ? 0.8f : -0.8f, -0.3f, 0.3f, i);
  return v;
}

uint32_t World::Ped(const SceneObject& o) {
  const uint32_t ped = New(0x400, o.name);
  const float pos[3] = {o.x, o.y, o.z};
  const Mat m = Placement(pos);
  std::memcpy(P(ped + kEntityPlacement), &m, sizeof m);
  Put<int16_t>(ped + kEntityModel, static_cast<int16_t>(o.model));
  PedBody(ped, o.name);
  return ped;
}

uint32_t World::PedBody(uint32_t ped, const std::string& name) {
  const float pos[3] = {Get<float>(ped + kEntityPos), Get<float>(ped + kEntityPos + 4),
                        Get<float>(ped + kEntityPos + 8)};
  const uint32_t frame = Frame(pos, 0, name + ".body");
  const uint32_t clump = New(0x40, name + ".clump");
  Put<uint8_t>(clump, kRwClump);
  Put<uint32_t>(clump + 4, frame);
  Put<uint32_t>(ped + kEntityRwObject, clump);
  const uint32_t skin = New(0x10, name + ".skin");
  const uint32_t bones = New(64 * kPedBones, name + ".bones");
  Put<int32_t>(skin + 4, static_cast<int32_t>(kPedBones));
  Put<uint32_t>(skin + 8, bones);
  skins_[clump] = skin;
  PoseStanding(ped);
  return clump;
}

void World::PoseStanding(uint32_t ped) {
  const uint32_t clump = Get<uint32_t>(ped + kEntityRwObject);
  auto skin = skins_.find(clump);
  if (skin == skins_.end()) return;
  Mat m;
  std::memcpy(&m, P(ped + kEntityPlacement), sizeof m);
  std::memcpy(P(Get<uint32_t>(clump + 4) + kFrameModelling), &m, sizeof m);
  // Upright whichever way the ped faces, each bone turned as the ped is.
  const uint32_t bones = Get<uint32_t>(skin->second + 8);
  for (uint32_t i = 0; i < kPedBones; ++i) {
    Mat b = m;
    b.m[14] = StandingHeight(m.m[14], i);
    std::memcpy(P(bones + 64 * i), &b, sizeof b);
  }
}

int32_t PedSkeletonNode(int32_t boneId) {
  // Which bone of the game's skeleton each node stands for (the order is
  // made up): root, pelvis, spine, upper spine, neck, head, then each
  // side's clavicle, upper arm, forearm and hand, each leg's thigh, calf
  // and foot. No fingers and no toes.
  static constexpr int32_t kBoneIds[kPedBones] = {0,  1,  2,  3,  4,  5,  21, 22, 23, 24,
                                                  31, 32, 33, 34, 41, 42, 43, 51, 52, 53};
  for (uint32_t i = 0; i < kPedBones; ++i)
    if (kBoneIds[i] == boneId) return static_cast<int32_t>(i);
  return -1;
}

uint32_t World::Building(int pool, int32_t model, const std::string& modelName, const float (&pos)[3],
                         const float (&lo)[3], const float (&hi)[3], const std::string& name) {
  ModelInfo(model, modelName.c_str(), kModelInfoSimple, 0);
  Piece* pools = PieceOf("pools");
  uint32_t e = pools ? pools->TakeBuilding(pool) : 0;
  if (e)
    Name(e, name);
  else
    e = New(0x80, name);
  Put<uint32_t>(e, AddressOf("vtable.scenery0"));
  Put<uint8_t>(e + kEntityType, kEntityBuilding);
  Put<int16_t>(e + kEntityModel, static_cast<int16_t>(model));
  const Mat m = Placement(pos);
  std::memcpy(P(e + kEntityPlacement), &m, sizeof m);
  const uint32_t f = Frame(pos, 0, name + ".body");
  std::vector<float> box;
  for (float z : {lo[2], hi[2]})
    for (float y : {lo[1], hi[1]})
      for (float x : {lo[0], hi[0]}) box.insert(box.end(), {x, y, z});
  Mesh(f, box, name);
  const uint32_t object = New(0x40, name + ".object");
  Put<uint8_t>(object, kRwAtomic);
  Put<uint32_t>(object + 4, f);
  Put<uint32_t>(e + kEntityRwObject, object);
  return e;
}

void World::BuildScene() {
  for (const SceneObject& o : scenario_.objects) {
    switch (o.kind) {
      case ObjectKind::Car:
      case ObjectKind::Bike:
      case ObjectKind::Boat:
      case ObjectKind::Heli:
      case ObjectKind::Plane: drawn_.push_back({Vehicle(o), o.kind}); break;
      case ObjectKind::Ped:
        peds_.push_back(Ped(o));
        if (o.player && !player_) player_ = peds_.back();
        break;
      case ObjectKind::Scenery: {
        const float pos[3] = {o.x, o.y, o.z};
        drawn_.push_back({Building(0, o.model, o.modelName, pos, o.lo, o.hi, o.name), o.kind});
        break;
      }
    }
  }
  if (scenario_.ground.present) {
    const float pos[3] = {0, 0, scenario_.ground.z}, lo[3] = {-500, -500, -1}, hi[3] = {500, 500, 0};
    ground_ = Building(0, scenario_.ground.model, scenario_.ground.modelName, pos, lo, hi, "ground");
  }
  for (auto& p : pieces_) p->Build();
  Note("scene built");
}

std::string World::NameOf(uintptr_t address) const {
  if (address == 0) return "0";
  if (address > 0xFFFFFFFFu) return "?";
  auto it = names_.find(static_cast<uint32_t>(address));
  if (it != names_.end()) return it->second;
  // A game object the list names, or an address of the plug-in's own that
  // differs from run to run and from side to side.
  return "?";
}

std::string World::Arg(char kind, uintptr_t word) const {
  char b[96];
  const auto low = static_cast<uint32_t>(word);
  switch (kind) {
    case 'o': return NameOf(word);
    case 'f': {
      float f;
      std::memcpy(&f, &low, 4);
      return F(f);
    }
    case 'i': return std::to_string(static_cast<int32_t>(low));
    case 'h': return std::to_string(static_cast<int16_t>(low & 0xFFFF));
    case 'b': return (low & 0xFF) ? "true" : "false";
    case 'u': return std::to_string(low);
    case 'y': return std::to_string(low & 0xFF);
    case 'x': return "-";
    case 'w': {
      if (!word) return "0";
      std::string out = "\"";
      for (uint32_t i = 0; i < 400; ++i) {
        const uint16_t c = Get<uint16_t>(word + 2 * i);
        if (c == 0) break;
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
          out.push_back(static_cast<char>(c));
        } else {
          std::snprintf(b, sizeof b, "\\u%04X", c);
          out += b;
        }
      }
      return out + "\"";
    }
    case 'a': {
      if (!word) return "0";
      std::string out = "\"";
      for (uint32_t i = 0; i < 64; ++i) {
        const uint8_t c = Get<uint8_t>(word + i);
        if (c == 0) break;
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
          out.push_back(static_cast<char>(c));
        } else {
          std::snprintf(b, sizeof b, "\\x%02X", c);
          out += b;
        }
      }
      return out + "\"";
    }
    case 'c':
      if (!word) return "0";
      std::snprintf(b, sizeof b, "rgba(%u,%u,%u,%u)", Get<uint8_t>(word), Get<uint8_t>(word + 1),
                    Get<uint8_t>(word + 2), Get<uint8_t>(word + 3));
      return b;
    case 'r':
      if (!word) return "0";
      return std::string("rect(") + F(Get<float>(word)) + "," + F(Get<float>(word + 4)) + "," +
             F(Get<float>(word + 8)) + "," + F(Get<float>(word + 12)) + ")";
    case 'p':
      if (!word) return "0";
      return std::string("(") + F(Get<float>(word)) + "," + F(Get<float>(word + 4)) + ")";
    case 'v':
      if (!word) return "0";
      return std::string("(") + F(Get<float>(word)) + "," + F(Get<float>(word + 4)) + "," + F(Get<float>(word + 8)) +
             ")";
    default: return "?";
  }
}

std::string World::Matrix(uintptr_t at) const {
  static const char* const kRows[] = {"right", "up", "at", "pos"};
  char text[320];
  size_t n = 0;
  for (uint32_t row = 0; row < 4; ++row) {
    const uintptr_t r = at + 16u * row;
    n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, " %s=(%.9g,%.9g,%.9g)", kRows[row],
                                           static_cast<double>(Get<float>(r)), static_cast<double>(Get<float>(r + 4)),
                                           static_cast<double>(Get<float>(r + 8))));
  }
  std::snprintf(text + n, sizeof text - n, " flags=%08" PRIX32, Get<uint32_t>(at + 12));
  return text;
}

// " pose=" and a 64-bit FNV-1a digest, taken a 32-bit word at a time, of the
// body frame's matrix and every bone matrix, bit for bit; " mirrored" when the skeleton is the mirror image
// of the standing pose the world gave it (PoseStanding): the root turned
// over about the ped's right axis, and the two clavicles each at the height
// the other stood. Empty for a ped without a body.
std::string World::Pose(uint32_t ped) const {
  const uint32_t clump = Get<uint32_t>(ped + kEntityRwObject);
  const uint32_t frame = clump ? Get<uint32_t>(clump + 4) : 0;
  if (!frame) return "";
  uint64_t digest = 14695981039346656037ull;
  // A word at a time: a quarter of the rounds of the byte-wise hash, which
  // the DLL host runs emulated for every ped and frame.
  const auto add = [&](uint32_t at, uint32_t bytes) {
    for (uint32_t w = at; w != at + bytes; w += 4) digest = (digest ^ Get<uint32_t>(w)) * 1099511628211ull;
  };
  add(frame + kFrameModelling, 64);
  bool mirrored = false;
  auto skin = skins_.find(clump);
  if (skin != skins_.end()) {
    const uint32_t bones = Get<uint32_t>(skin->second + 8);
    const int32_t count = Get<int32_t>(skin->second + 4);
    add(bones, 64u * static_cast<uint32_t>(count));
    const auto bone = [&](uint32_t node, uint32_t word) { return Get<float>(bones + 64 * node + 4 * word); };
    const uint32_t right = ped + kEntityPlacement;
    const auto rightClavicle = static_cast<uint32_t>(PedSkeletonNode(21)),
               leftClavicle = static_cast<uint32_t>(PedSkeletonNode(31));
    const float z = Get<float>(ped + kEntityPos + 8);
    mirrored =
        count == static_cast<int32_t>(kPedBones) &&
        bone(0, 0) * Get<float>(right) + bone(0, 1) * Get<float>(right + 4) + bone(0, 2) * Get<float>(right + 8) <
            -0.999f &&
        std::fabs(bone(rightClavicle, 14) - StandingHeight(z, leftClavicle)) < 0.01f &&
        std::fabs(bone(leftClavicle, 14) - StandingHeight(z, rightClavicle)) < 0.01f;
  }
  char text[48];
  std::snprintf(text, sizeof text, " pose=%016" PRIX64 "%s", digest, mirrored ? " mirrored" : "");
  return text;
}

uint32_t World::Answer(std::string_view name, const uintptr_t* args) {
  if (name == "RwFrameUpdateObjects") return static_cast<uint32_t>(args[0]);
  if (name == "RwFrameGetLTM") {
    // Kept where RenderWare keeps it, in the frame's own memory.
    const auto frame = static_cast<uint32_t>(args[0]);
    Mat w;
    std::memcpy(&w, P(frame + kFrameModelling), sizeof w);
    for (uint32_t p = Get<uint32_t>(frame + kFrameParent); p; p = Get<uint32_t>(p + kFrameParent)) {
      Mat pm;
      std::memcpy(&pm, P(p + kFrameModelling), sizeof pm);
      w = Compose(pm, w);
    }
    std::memcpy(P(frame + kFrameLtm), &w, sizeof w);
    return frame + kFrameLtm;
  }
  if (name == "GetAnimHierarchyFromSkinClump") {
    auto it = skins_.find(static_cast<uint32_t>(args[0]));
    return it == skins_.end() ? 0 : it->second;
  }
  if (name == "FindPlayerPed") return player_;
  if (name == "CPad::GetPad") return pad_;
  if (name == "CAnimManager::GetAnimationBlockIndex") return static_cast<uint32_t>(-1);
  if (name == "ground-height probe") {
    Put<uint8_t>(args[3], 0);
    return 0;
  }
  if (name == "ground trace") {
    // Straight down onto the ground, when the scenario has one below.
    const uintptr_t point = args[0], hit = args[2], entity = args[3];
    if (!ground_ || Get<float>(point + 8) < scenario_.ground.z) return 0;
    Put<float>(hit, Get<float>(point));
    Put<float>(hit + 4, Get<float>(point + 4));
    Put<float>(hit + 8, scenario_.ground.z);
    Put<float>(hit + 0x10, 0.0f);
    Put<float>(hit + 0x14, 0.0f);
    Put<float>(hit + 0x18, 1.0f);
    Put<uint32_t>(entity, ground_);
    return 1;
  }
  return 0;
}

uint32_t World::Call(int fake, uintptr_t self, const uintptr_t* args) {
  const FakeSpec& spec = FakeSpecs()[static_cast<size_t>(fake)];
  Piece* owner = owner_[static_cast<size_t>(fake)];
  // A fake of a piece the scenario does not play answers nothing.
  auto answer = [&] {
    if (owner) return owner->Answer(local_[static_cast<size_t>(fake)], self, args);
    uint32_t result = 0;
    for (auto& p : pieces_)
      if (p->AnswerShared(spec.name, self, args, result)) return result;
    return Answer(spec.name, args);
  };
  // A frame makes hundreds of these calls: without a trace nothing is
  // formatted. With one, the arguments are read before the answer writes.
  if (!trace_) return answer();
  std::string line = std::to_string(frame_) + " " + spec.name;
  if (spec.thiscall) {
    line += " this=";
    line += NameOf(self);
  }
  // A call that may join a run: the line up to its shared words is the key,
  // and the rest is what it adds.
  const size_t shared = spec.run < 0 ? std::string::npos : static_cast<size_t>(spec.run);
  std::string key;
  for (const char* k = spec.args; *k; ++k) {
    if (static_cast<size_t>(k - spec.args) == shared) key.swap(line);
    if (!line.empty()) line += ' ';
    line += Arg(*k, args[k - spec.args]);
  }
  if (shared != std::string::npos && key.empty()) key.swap(line);
  const uint32_t result = answer();
  if (spec.result == 'f') {
    float f;
    std::memcpy(&f, &result, 4);
    line += " -> " + F(f);
  } else if (spec.result == 'b') {
    line += (result & 0xFF) ? " -> true" : " -> false";
  } else if (spec.result == 'i') {
    line += " -> " + std::to_string(static_cast<int32_t>(result));
  } else if (spec.result != 'v' && result && std::strcmp(spec.name, "RwFrameGetLTM") != 0 &&
             std::strcmp(spec.name, "RwFrameUpdateObjects") != 0) {
    line += " -> ";
    line += NameOf(result);
  }
  // A drawn ped as one digest of its pose: the comparison needs its bits,
  // not its numbers, and twenty bones a ped and frame made the club's
  // traces many times their size.
  const std::string_view name = spec.name;
  const bool ped = self && self <= 0xFFFFFFFFu && name == "ped render";
  if (ped) line += Pose(static_cast<uint32_t>(self));
  if (shared != std::string::npos) {
    const size_t from = line.find_first_not_of(' ');
    const std::string_view added = std::string_view(line).substr(from == std::string::npos ? line.size() : from);
    if (!run_.empty() && key == runKey_) {
      run_ += ", ";
    } else {
      CloseRun();
      runKey_ = key;
      run_ = key + " ";
    }
    run_ += added;
    return result;
  }
  Line(line);
  // The body as the game's Render would draw it.
  if (self && !ped && (EndsWith(name, "::Render") || name == "CEntity::PreRender")) {
    const uint32_t object = self > 0xFFFFFFFFu ? 0 : Get<uint32_t>(self + kEntityRwObject);
    const uint32_t frame = object ? Get<uint32_t>(object + 4) : 0;
    if (frame) Line(std::to_string(frame_) + "   " + NameOf(frame) + Matrix(frame + kFrameModelling));
  }
  return result;
}

void World::SendOsc(const std::vector<uint8_t>& datagram) {
  if (oscSocket_ < 0) oscSocket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(oscPort_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const ssize_t n = oscSocket_ < 0 || oscPort_ == 0 ? -1
                                                    : ::sendto(oscSocket_, datagram.data(), datagram.size(), 0,
                                                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
  Note(n == static_cast<ssize_t>(datagram.size())
           ? std::string("osc sent ") + std::to_string(datagram.size()) + " bytes"
           : std::string("osc not sent"));
}

uint16_t FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  uint16_t port = 0;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

void World::RunFrame(uint64_t n) {
  frame_ = n;
  if (n == 1 && scenario_.vcmpModelTable) RelocateModelTable();
  for (; nextInput_ < scenario_.inputs.size() && scenario_.inputs[nextInput_].frame <= n; ++nextInput_) {
    const Input& in = scenario_.inputs[nextInput_];
    switch (in.kind) {
      case InputKind::KeyDown:
      case InputKind::KeyUp:
      case InputKind::KeyTap:
        host_.SetKey(in.key, in.kind);
        Note(std::string("key ") +
             (in.kind == InputKind::KeyDown ? "down "
              : in.kind == InputKind::KeyUp ? "up "
                                            : "tap ") +
             std::to_string(in.key));
        break;
      case InputKind::WindowFront:
      case InputKind::WindowBack:
        host_.SetWindowInFront(in.kind == InputKind::WindowFront);
        Note(in.kind == InputKind::WindowFront ? "window front" : "window back");
        break;
      case InputKind::Osc: SendOsc(in.datagram); break;
      case InputKind::File: WriteFile(scenario_.files[in.file]); break;
      case InputKind::Player: MovePlayer(in.point); break;
      case InputKind::Write: {
        host_.WriteImage(in.address, in.bytes.data(), in.bytes.size());
        char at[16];
        std::snprintf(at, sizeof at, "0x%X", in.address);
        std::string note = std::string("write ") + at;
        for (uint8_t b : in.bytes) {
          char hex[4];
          std::snprintf(hex, sizeof hex, " %02X", b);
          note += hex;
        }
        Note(note);
        break;
      }
      case InputKind::PlayerWalk:
      case InputKind::PlayerHit:
      case InputKind::PlayerSwing: break;  // the piece the player stands in plays them
      case InputKind::Clipboard:
      case InputKind::BridgeReliable:
      case InputKind::BridgeLatest:
      case InputKind::BridgeLink: break;  // the bridge plays them
    }
  }
  const float seconds = host_.FrameSeconds(static_cast<float>(1.0 / scenario_.fps));
  for (auto& p : pieces_) p->BeforeEvents(n, seconds);
  host_.FireEvent(Event::MenuManager, AddressOf("data.FrontEndMenuManager"));
  host_.FireEvent(Event::GameProcess, 0);
  host_.FireEvent(Event::Drawing, 0);
  // By index: a render may make the world draw something more.
  for (size_t i = 0; i < drawn_.size(); ++i) {
    const Drawn d = drawn_[i];
    host_.CallSlot(d.object, kPreRenderSlot, d.kind);
    if (d.kind != ObjectKind::Scenery) host_.CallSlot(d.object, kRenderSlot, d.kind);
  }
  for (auto& p : pieces_) p->Draw();
  for (size_t i = 0; i < peds_.size(); ++i) host_.FireEvent(Event::PedRender, peds_[i]);
  host_.FireEvent(Event::DrawHud, 0);
  for (auto& p : pieces_) p->AfterFrame(n, seconds);
  // Whole microseconds per frame, without drift over a long run.
  const double period = 1e6 / scenario_.fps;
  const auto at = [&](uint64_t k) { return static_cast<uint64_t>(std::llround(period * double(k))); };
  host_.AdvanceClockUs(at(n + 1) - at(n));
}

}  // namespace scenario
