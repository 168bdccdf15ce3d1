/*
 * Lays out a cutscene in simulated game memory and drives it as the game would. Build makes four
 * objects (actor, held prop, hand-held prop, crate), snapshots each frame's modelling matrix into
 * made_ and publishes list_ through WriteList. Draw calls each listed object's Render slot.
 * AfterFrame destroys the crate after frame 0 and the rest after frame 1. AnswerShared answers the
 * stock DeleteRwObject and destructor by comparing the frame against its snapshot, so Build must
 * run before either.
 */
#include "sim/scenario/cutscene_world.h"

#include <algorithm>
#include <cstring>

#include "sim/scenario/memory.h"

namespace scenario {
namespace {

// CCutsceneObject, as far as the game's cutscene code and the plug-in read it.
constexpr uint32_t kRight = 0x04, kForward = 0x14, kUp = 0x24, kPos = 0x34, kRwObject = 0x4C, kModel = 0x5C,
                   kAttachFrame = 0x198, kAttachment = 0x19C, kObjectSize = 0x1B0;
// Offset of the frame's modelling matrix; the 64 bytes copied and compared below are that matrix.
constexpr uint32_t kFrameModelling = 0x10;
// Indices into the object's vtable, read through Slot.
constexpr uint32_t kDestructorSlot = 2, kDeleteRwObjectSlot = 6, kRenderSlot = 13;
constexpr uint32_t kDeleteFlag = 1;
constexpr uint8_t kRwAtomic = 1;
// Frame numbers AfterFrame acts on.
constexpr uint64_t kCrateDestroyed = 0, kCutsceneEnds = 1;

const char* const kObjects = "CCutsceneMgr::ms_pCutsceneObjects";
const char* const kCount = "CCutsceneMgr::ms_numCutsceneObjs";
const char* const kRunning = "CCutsceneMgr::ms_running";

// A box's eight corners about the frame's origin.
std::vector<float> Box(float x, float y, float z) {
  std::vector<float> box;
  for (float cz : {-z, z})
    for (float cy : {-y, y})
      for (float cx : {-x, x}) box.insert(box.end(), {cx, cy, cz});
  return box;
}

std::vector<std::string> NoOptions() { return {}; }
const std::vector<FakeSpec>& NoFakes() {
  static const std::vector<FakeSpec> none;
  return none;
}
std::vector<std::string> Data() { return {kObjects, kCount, kRunning}; }
Piece* Make(World& world, const std::vector<std::string>&) { return new CutscenePiece(world); }

}  // namespace

const PieceKind& CutscenePiece::Kind() {
  static const PieceKind kind{"cutscene-objects", NoOptions, NoFakes, Make, "", Data};
  return kind;
}

const FakeSpec& CutscenePiece::RenderCall() {
  static const FakeSpec f{"the game's cutscene object Render call", true, "", 'v'};
  return f;
}
const FakeSpec& CutscenePiece::DeleteRwObjectCall() {
  static const FakeSpec f{"the game's cutscene object DeleteRwObject call", true, "", 'v'};
  return f;
}
const FakeSpec& CutscenePiece::DestructorCall() {
  static const FakeSpec f{"the game's cutscene object destructor call", true, "u"};
  return f;
}

uint32_t CutscenePiece::Slot(uint32_t entity, uint32_t slot) const {
  // The vtable pointer sits at the entity's first word; slot 13 is read at vtable+52.
  return Get<uint32_t>(Get<uint32_t>(entity) + 4 * slot);
}

CutscenePiece::Object CutscenePiece::NewObject(const std::string& name, int32_t model, const float (&pos)[3]) {
  Object o;
  // Sets 1 on the diagonal of the right, forward and up rows, then the position; the model number
  // is stored in 16 bits.
  o.entity = world_.New(kObjectSize, name);
  Put<uint32_t>(o.entity, world_.AddressOf("vtable.CCutsceneObject"));
  Put<float>(o.entity + kRight, 1.0f);
  Put<float>(o.entity + kForward + 4, 1.0f);
  Put<float>(o.entity + kUp + 8, 1.0f);
  for (uint32_t i = 0; i < 3; ++i) Put<float>(o.entity + kPos + 4 * i, pos[i]);
  Put<int16_t>(o.entity + kModel, static_cast<int16_t>(model));
  return o;
}

void CutscenePiece::Build() {
  const float actorAt[3] = {5, -10, 1}, heldAt[3] = {5.4f, -10, 1.2f}, handHeldAt[3] = {4.6f, -10, 1.2f},
              crateAt[3] = {8, -10, 0.5f};
  // The actor: a standing skeleton, and a hand frame under its body frame.
  Object actor = NewObject("actor1", 111, actorAt);
  const uint32_t clump = world_.PedBody(actor.entity, "actor1");
  // The actor's body frame is read from the clump's second word.
  actor.frame = Get<uint32_t>(clump + 4);
  const float hand[3] = {-0.4f, 0, 0.2f};
  const uint32_t handFrame = world_.Frame(hand, actor.frame, "actor1.hand");
  // The props and the crate: an atomic on a frame of its own each.
  auto atomic = [&](const std::string& name, int32_t model, const float(&pos)[3], float x, float y, float z) {
    Object o = NewObject(name, model, pos);
    o.frame = world_.Frame(pos, 0, name + ".body");
    world_.Mesh(o.frame, Box(x, y, z), name);
    // The RW object header: type byte 1 (atomic) and its frame at +4, linked from the entity's RW
    // object field.
    const uint32_t header = world_.New(0x40, name + ".object");
    Put<uint8_t>(header, kRwAtomic);
    Put<uint32_t>(header + 4, o.frame);
    Put<uint32_t>(o.entity + kRwObject, header);
    return o;
  };
  Object held = atomic("prop1", 112, heldAt, 0.05f, 0.05f, 0.3f);
  // prop1 is held both ways (attach frame and attachment pointer); prop2 below only by the attach
  // frame.
  Put<uint32_t>(held.entity + kAttachFrame, handFrame);
  Put<uint32_t>(held.entity + kAttachment, actor.entity);
  Object handHeld = atomic("prop2", 113, handHeldAt, 0.1f, 0.1f, 0.1f);
  Put<uint32_t>(handHeld.entity + kAttachFrame, handFrame);
  Object crate = atomic("crate1", 114, crateAt, 0.5f, 0.5f, 0.5f);
  // The snapshot is taken once every frame exists. List order is actor, prop1, prop2, crate1, so
  // AfterFrame finds the crate at list_.back().
  for (Object* o : {&actor, &held, &handHeld, &crate}) {
    std::memcpy(o->placed.data(), P(o->frame + kFrameModelling), 64);
    made_.push_back(*o);
    list_.push_back(o->entity);
  }
  WriteList();
}

// Entries from list_.size() up to made_.size() are zeroed so removed objects leave no stale
// pointers. After the crate goes, entries 0–2 hold objects, entry 3 is 0, the count is 3 and the
// running flag stays 1.
void CutscenePiece::WriteList() {
  Host& host = world_.host();
  const auto count = static_cast<int32_t>(list_.size());
  for (size_t i = 0; i < list_.size(); ++i)
    host.WriteImage(world_.DataAddress(kObjects) + 4 * static_cast<uint32_t>(i), &list_[i], 4);
  const uint32_t none = 0;
  for (size_t i = list_.size(); i < made_.size(); ++i)
    host.WriteImage(world_.DataAddress(kObjects) + 4 * static_cast<uint32_t>(i), &none, 4);
  host.WriteImage(world_.DataAddress(kCount), &count, 4);
  const uint8_t running = count > 0 ? 1 : 0;
  host.WriteImage(world_.DataAddress(kRunning), &running, 1);
}

void CutscenePiece::Draw() {
  for (uint32_t entity : list_) world_.host().CallGameCode(Slot(entity, kRenderSlot), RenderCall(), entity, nullptr);
}

void CutscenePiece::Destroy(uint32_t entity, bool deleteRwObjectFirst) {
  if (deleteRwObjectFirst)
    world_.host().CallGameCode(Slot(entity, kDeleteRwObjectSlot), DeleteRwObjectCall(), entity, nullptr);
  const uint32_t flags[1] = {kDeleteFlag};
  const uint32_t result = world_.host().CallGameCode(Slot(entity, kDestructorSlot), DestructorCall(), entity, flags);
  world_.Note("cutscene: the destructor of " + world_.NameOf(entity) + " answered " + world_.NameOf(result));
}

void CutscenePiece::AfterFrame(uint64_t frame, float) {
  // Comparing sizes makes the crate's removal happen once.
  if (frame == kCrateDestroyed && list_.size() == made_.size()) {
    const uint32_t crate = list_.back();
    list_.pop_back();
    // The list is rewritten before the destructor runs, so the crate is already off the game's
    // list when it is destroyed.
    WriteList();
    Destroy(crate, false);
  } else if (frame == kCutsceneEnds && !list_.empty()) {
    // Each remaining object has its RW object deleted before destruction; the list is cleared
    // afterwards.
    for (uint32_t entity : list_) Destroy(entity, true);
    list_.clear();
    WriteList();
  }
}

bool CutscenePiece::AnswerShared(std::string_view name, uintptr_t self, const uintptr_t*, uint32_t& result) {
  const bool deleteRwObject = name == "CCutsceneObject::DeleteRwObject";
  // Only these two names are answered here; any other name is left to other handlers.
  if (!deleteRwObject && name != "CCutsceneObject::~CCutsceneObject") return false;
  const auto o = std::find_if(made_.begin(), made_.end(), [&](const Object& k) { return k.entity == self; });
  // Entities this piece did not make are not answered.
  if (o == made_.end()) return false;
  // Whatever bounced the object in this frame must have been put back
  // before the game lets go of it.
  const bool placed = std::memcmp(P(o->frame + kFrameModelling), o->placed.data(), 64) == 0;
  world_.Line(std::to_string(world_.frame()) + " cutscene: " + std::string(name) + " finds " + world_.NameOf(o->frame) +
              (placed ? " as placed" : " still moved"));
  // Clears the RW object field; DeleteRwObject returns 0, the destructor returns the object's own
  // address.
  Put<uint32_t>(o->entity + kRwObject, 0);
  result = deleteRwObject ? 0 : o->entity;
  return true;
}

}  // namespace scenario
