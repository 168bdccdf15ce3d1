/*
 * Replays the game's light and corona calls from vehicle and scenery render code. Prepare reads,
 * at each listed call site, which light function its E8 reaches before the start-up, and files the
 * site under the render-code fake whose entry lies nearest below it; scenery sites all go under
 * CEntity::PreRender. When one of those fakes runs for an entity, AnswerShared plays each of its
 * sites: Play derives the light's place from the entity's placement, fills sixteen argument words
 * and calls whatever the site's E8 reaches now, in the game's call form for the function found in
 * Prepare.
 */
#include "sim/scenario/lights_world.h"

#include "sim/scenario/memory.h"

namespace scenario {
namespace {

// The entity's placement: right, forward, up, position.
constexpr uint32_t kRight = 0x04, kForward = 0x14, kUp = 0x24, kPos = 0x34;

constexpr const char* kVehicleSites = "data.vehicle light call site";
constexpr const char* kScenerySites = "data.scenery light call site";
constexpr const char* kSceneryPreRender = "CEntity::PreRender";
// The vehicle classes' render code, by the names of its fakes.
constexpr const char* kRenderCode[] = {
    "CAutomobile::PreRender", "CAutomobile::Render", "CBoat::PreRender", "CBoat::Render",    "CHeli::PreRender",
    "CHeli::Render",          "CPlane::PreRender",   "CPlane::Render",   "CBike::PreRender", "CBike::Render"};

// The light functions in the order of LightFunctions(), with the argument
// words of each (one letter a word, as the trace shows them).
enum Function { kScaledCorona, kMovedCorona, kRemap, kScaledLight, kLightFrame, kProjected, kFunctions };
struct FunctionRow {
  const char* name;
  const char* call;
  const char* args;
};
constexpr FunctionRow kRows[kFunctions] = {
    {"scaled corona", "the game's scaled corona call", "uuuuuvfuuuuuuuuu"},
    {"moved corona", "the game's moved corona call", "uuuuuvfuuuuuuuuu"},
    {"light position remap", "the game's light position remap call", "uvuu"},
    {"scaled light", "the game's scaled light call", "ufffffffuuuuu"},
    {"light frame", "the game's light frame call", "ffffffffffffuuuu"},
    {"projected light", "the game's projected light call", "ouuvffffuuuu"},
};
// A cdecl spec without a result for each light function, by that name.
std::vector<FakeSpec> SpecsOf(const char* const FunctionRow::*name) {
  std::vector<FakeSpec> s;
  // Both LightFunctions and GameCalls are built from kRows in the same order, so a Site's function
  // index picks the matching entry in either list.
  for (const FunctionRow& r : kRows) s.push_back({r.*name, false, r.args, 'v'});
  return s;
}
constexpr float kCoronaSize = 0.8f, kLightSize = 5.0f;

struct V3 {
  float x, y, z;
};
V3 At(uint32_t entity, uint32_t field) {
  return {Get<float>(entity + field), Get<float>(entity + field + 4), Get<float>(entity + field + 8)};
}
V3 Add(V3 a, V3 b, float k) { return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k}; }
V3 Scaled(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
void PutWords(uint32_t* w, V3 v) {
  w[0] = Bits(v.x);
  w[1] = Bits(v.y);
  w[2] = Bits(v.z);
}

std::vector<std::string> NoOptions() { return {}; }
Piece* Make(World& world, const std::vector<std::string>&) { return new LightsPiece(world); }

}  // namespace

const PieceKind& LightsPiece::Kind() {
  static const PieceKind kind{"lights", NoOptions, LightFunctions, Make};
  return kind;
}

const std::vector<FakeSpec>& LightsPiece::LightFunctions() {
  static const std::vector<FakeSpec> specs = SpecsOf(&FunctionRow::name);
  return specs;
}

const std::vector<FakeSpec>& LightsPiece::GameCalls() {
  static const std::vector<FakeSpec> specs = SpecsOf(&FunctionRow::call);
  return specs;
}

void LightsPiece::Prepare() {
  // What each site calls before the start-up rewrites it.
  auto function = [&](uint32_t site, size_t& out) {
    // CallAt gives 0 where the site holds no E8; that target matches no function, so the site is
    // skipped.
    const uint32_t target = CallAt(site);
    for (size_t f = 0; f < kFunctions; ++f)
      if (target && target == world_.AddressOf(kRows[f].name)) {
        out = f;
        return true;
      }
    return false;
  };
  size_t f = 0;
  for (uint32_t site : world_.AddressesOf(kVehicleSites)) {
    const char* owner = nullptr;
    uint32_t entry = 0;
    for (const char* code : kRenderCode) {
      const uint32_t at = world_.AddressOf(code);
      // Keeps the highest entry at or below the site: with entries at 0x1000 and 0x1400, a site at
      // 0x1450 belongs to the code at 0x1400.
      if (at && at <= site && at > entry) {
        entry = at;
        owner = code;
      }
    }
    if (owner && function(site, f)) sites_[owner].push_back({site, f});
  }
  for (uint32_t site : world_.AddressesOf(kScenerySites))
    if (function(site, f)) sites_[kSceneryPreRender].push_back({site, f});
}

uint32_t LightsPiece::Aircraft(const char* name, ObjectKind kind, const float (&pos)[3]) {
  SceneObject o;
  o.kind = kind;
  o.name = name;
  o.model = kind == ObjectKind::Heli ? 133 : 134;
  o.x = pos[0];
  o.y = pos[1];
  o.z = pos[2];
  const uint32_t v = world_.Vehicle(o);
  world_.DrawVehicle(v, kind);
  return v;
}

void LightsPiece::Build() {
  // Sixteen bytes for the light position; Play writes its three floats here before each call that
  // takes the position by reference.
  position_ = world_.New(16, "light position");
  const float heli[3] = {60, 20, 8}, plane[3] = {80, 20, 1};
  Aircraft("heli1", ObjectKind::Heli, heli);
  Aircraft("plane1", ObjectKind::Plane, plane);
  std::string shown;
  // With no recognised sites the note reads "call sites: none"; otherwise substr(1) drops the
  // leading comma.
  for (const auto& [code, sites] : sites_) shown += ", " + std::to_string(sites.size()) + " in " + code;
  world_.Note("lights: call sites" + (shown.empty() ? std::string(": none") : shown.substr(1)));
}

bool LightsPiece::AnswerShared(std::string_view name, uintptr_t self, const uintptr_t*, uint32_t&) {
  const auto it = sites_.find(name);
  // The entity must fit the 32-bit addresses the scene uses; returning false leaves the stock
  // answer in place.
  if (it == sites_.end() || !self || self > 0xFFFFFFFFu) return false;
  const auto entity = static_cast<uint32_t>(self);
  for (const Site& site : it->second) Play(site, entity, name != kSceneryPreRender);
  return false;
}

void LightsPiece::Play(const Site& site, uint32_t entity, bool vehicle) {
  // Read again at play time: after the start-up the site leads to the plug-in's hook, while the
  // argument form stays the one of the function found before.
  const uint32_t target = CallAt(site.address);
  if (!target) return;
  const V3 right = At(entity, kRight), forward = At(entity, kForward), up = At(entity, kUp), pos = At(entity, kPos);
  // Example: pos (10,0,0), forward (0,1,0), up (0,0,1) gives a vehicle light at (10,2,0.5) and a
  // scenery light at (10,0,1.8).
  const V3 light = vehicle ? Add(Add(pos, forward, 2.0f), up, 0.5f) : Add(pos, up, 1.8f);
  const V3 facing = vehicle ? forward : Scaled(up, -1.0f);
  Put<float>(position_, light.x);
  Put<float>(position_ + 4, light.y);
  Put<float>(position_ + 8, light.z);
  uint32_t w[16];
  // Only the words each light function reads are overwritten below; the rest keep their place
  // numbers.
  for (uint32_t i = 0; i < 16; ++i) w[i] = i + 1;
  switch (site.function) {
    case kScaledCorona:
    case kMovedCorona:
      w[0] = site.address;
      w[5] = position_;
      w[6] = Bits(kCoronaSize);
      break;
    case kRemap:
      w[0] = site.address;
      w[1] = position_;
      break;
    case kScaledLight:
      w[0] = site.address;
      PutWords(w + 1, light);
      PutWords(w + 4, facing);
      w[7] = Bits(kLightSize);
      break;
    case kLightFrame:
      PutWords(w, light);
      PutWords(w + 3, Scaled(right, 0.5f));
      PutWords(w + 6, Scaled(forward, 2.0f));
      PutWords(w + 9, up);
      w[12] = site.address;
      break;
    default:  // the projected light: the vehicle, and its footprint on the road ahead
      w[0] = vehicle ? entity : 0;
      w[1] = site.address;
      w[3] = position_;
      // The footprint takes only the x and y of forward times 3 and of right times 1.5.
      w[4] = Bits(forward.x * 3.0f);
      w[5] = Bits(forward.y * 3.0f);
      w[6] = Bits(right.x * 1.5f);
      w[7] = Bits(right.y * 1.5f);
      break;
  }
  world_.host().CallGameCode(target, GameCalls()[site.function], 0, w);
}

}  // namespace scenario
