#include "sim/scenario/club_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/scenario/angles.h"
#include "sim/scenario/memory.h"
#include "sim/scenario/pools_world.h"

namespace scenario {
namespace {

// The game's layouts, by their offsets.
constexpr uint32_t kEntityPlacement = 0x04, kEntityRight = 0x04, kEntityUp = 0x14, kEntityAt = 0x24, kEntityPos = 0x34,
                   kEntityRwObject = 0x4C, kEntityType = 0x50, kEntityFlags51 = 0x51, kEntityFlags52 = 0x52,
                   kEntityModel = 0x5C;
constexpr uint32_t kPedState = 0x244, kPedMoveState = 0x24C, kPedRotationCur = 0x374, kPedRotationDest = 0x378,
                   kPedType = 0x3D4;
constexpr uint32_t kPedHealthStock = 0x354, kPedFireStock = 0x524;
constexpr uint32_t kImageBase = 0x400000, kImageEnd = 0xC00000;
constexpr uint32_t kPlayerInfoSize = 0x200, kPlayerInfoState = 0xCC;
constexpr uint32_t kDeletingDestructorSlot = 2, kSetModelSlot = 3, kMoveSlot = 11, kModelRwObjectSlot = 5;
// The ped's deleting destructor at one address of the image's fake code on
// both hosts (the display's device methods sit at 0xBFFF00): the plug-in logs
// it when it removes an owned ped, and a fresh fake's address follows the
// order in which each host lays its fakes out.
constexpr uint32_t kPedDeletingDestructorAt = 0xBFFE00;
constexpr uint32_t kModelInfoStride = 0x60;
constexpr int32_t kModelInfoCount = 6500;
constexpr uint32_t kAnimBlockSize = 0x20, kAnimBlockLoaded = 0x14;
constexpr uint32_t kAssocGroupSize = 0x14, kAssocGroupAssociations = 0x04;
constexpr int32_t kAssocGroups = 64;
constexpr uint32_t kAssocLink = 0x04, kAssocGroup = 0x0E, kAssocHierarchy = 0x14, kAssocBlendAmount = 0x18,
                   kAssocBlendDelta = 0x1C, kAssocSpeed = 0x24, kAssocAnim = 0x2C, kAssocSize = 0x40;
constexpr uint32_t kHierarchyLength = 0x20, kHierarchySize = 0x40;
constexpr uint32_t kHitNormal = 0x10;
constexpr uint32_t kPoolRecordSize = 0x14;
constexpr uint8_t kSlotFree = 0x80;
constexpr uint32_t kCollisionSlots = 31, kCollisionEntrySize = 48, kCollisionLoadedByte = 0x04, kCollisionRect = 0x08;
constexpr uint32_t kVehicleMoveSpeed = 0x70, kVehicleHealth = 0x204, kVehicleType = 0x29C;
constexpr uint8_t kEntityVehicleOnRails = 2 << 3 | 2;
constexpr int32_t kVehicleTypeCar = 0, kVehicleTypeBike = 5;
constexpr int32_t kObjectSlots = 16, kTxdSlots = 8;
constexpr uint32_t kObjectEntrySize = 416, kTxdEntrySize = 28;
constexpr int16_t kRoomModel = 300, kFurnitureModel = 301, kDanceFloorModel = 302;
constexpr int16_t kBoothModel = 6000, kStackModel = 6001, kLightModel = 6002, kBoothTxdSlot = 5;
constexpr uint32_t kModelInfoName = 0x04, kModelInfoTxdSlot = 0x26;
constexpr uint32_t kAtomicGeometry = 0x18, kGeometryMaterials = 0x20, kGeometryMaterialCount = 0x24;
constexpr uint32_t kTextureName = 0x10;
constexpr uint32_t kIm3DVertexSize = 36, kIm3DVertexArgb = 0x18;
constexpr int32_t kRenderStateTextureRaster = 1;
constexpr uint32_t kRasterWidth = 0x0C, kRasterHeight = 0x10, kRasterDepth = 0x14, kRasterStride = 0x18,
                   kRasterFormat = 0x23;
constexpr int32_t kAtlasSize = 1024, kAtlasDepth = 32, kAtlasStride = 4096;
constexpr uint8_t kRasterFormatCode = 5;
// The rows of the atlas the deck screen lies in, shown as a checksum at each unlock.
constexpr uint32_t kDeckBandFirstRow = 448, kDeckBandRows = 64;
constexpr uint8_t kEntityBuilding = 1, kEntityObject = 4;
constexpr uint8_t kRwAtomic = 1, kRwClump = 2;
constexpr uint8_t kCollisionFlag = 0x01, kVisibleFlag = 0x04;
constexpr int32_t kPedStateIdle = 1, kMoveStateStill = 1, kMoveStateWalk = 2, kMoveStateRun = 4;
// A ped the game walks somewhere: the objective puts it in this state, the
// arrival or the idle stop take it out again.
constexpr int32_t kPedStateSeeking = 12;
constexpr int32_t kStripGroup = 28, kRiotGroup = 27, kClapAnim = 225;
constexpr float kClapLength = 2.0f;
// The riot block of a game without the club's own: its clap is of another
// length (made up).
constexpr float kOtherClapLength = 1.6f;
// The crowd's dances are "strip_" animations of 4 s, which the dance sync steers.
constexpr float kBlendLength = 4.0f;
// Special characters stream as models after the game's ped models.
constexpr int32_t kSpecialCharModel = 109;
// The game's calls of its ped damage routine and of its melee fire routine
// (1.0 EN), which the club rewrites.
constexpr uint32_t kDamageSites[] = {0x4FD248, 0x5053E7, 0x505465, 0x5064F9, 0x509776, 0x50997A,
                                     0x5245D5, 0x524741, 0x527BAB, 0x5C4089, 0x5C9DBE, 0x5CBC95,
                                     0x5CE361, 0x5CF34B, 0x5CF54A, 0x5D32FA, 0x5D3352};
constexpr uint32_t kMeleeFireSites[] = {0x52B749, 0x52B9B4, 0x535476, 0x5356E9};
// The damage call a fist strike of the world's fight goes through (option
// `fists`): another of the sites than a punch's, so that a second rewritten
// site is played.
constexpr uint32_t kStrikeSite = kDamageSites[6];
// One of the game's calls (1.0 EN) of each pad query the club watches: the
// jump press and its two input locks' queries.
constexpr uint32_t kJumpSite = 0x534950, kPadQueryASite = 0x475497, kPadQueryBSite = 0x534BBF;
// The objective a ped is given to attack another on foot.
constexpr uint32_t kObjectiveAttackOnFoot = 8;
constexpr int32_t kWeaponUnarmed = 0;
// A ped of the game's own that the club did not make (option `stranger`):
// a walker's model and type, in front of the player on the dance floor;
// and what its fist deals once the game's melee fire has let it go, with a
// body part and a direction of the world's own, words apart from each other
// and from the other arguments (made up).
constexpr int32_t kStrangerModel = 9, kStrangerPedType = 4;
constexpr float kStrangerAt[3] = {481.107635f, -60.6f, 9.94f};
constexpr float kBlowDamage = 4.0f;
constexpr uint32_t kBlowPiece = 3, kBlowDirection = 1;
// What the world's player and attacking peds do (made up): walking and
// running pace, the gap two bodies keep, how far a punch reaches, and how
// often an attacker in reach swings.
constexpr float kWalkPace = 1.5f, kRunPace = 4.0f, kBodyGap = 0.6f, kPunchReach = 1.0f, kSwingEvery = 1.0f;
constexpr int32_t kForwardKey = 0x57;  // W
constexpr uint32_t kPadDisablePlayerControls = 0xF0;
// The player stands on the dance floor (room coordinates u 13.5, v 0).
constexpr float kPlayerAt[3] = {481.107635f, -61.363544f, 9.94f};

// The first bytes of the game's first-association routine and the runs of
// its ped-comment code that the club checks before it uses them.
const std::vector<uint8_t> kFirstAssociationBytes = {0x8B, 0x4C, 0x24, 0x04, 0x53, 0x89, 0xC8,
                                                     0x51, 0x03, 0x05, 0x98, 0x87, 0x97, 0x00};

enum Fake : int {
  kIdle1,
  kIdle2,
  kIdle3,
  kWorldRemove,
  kWorldAdd,
  kBlend,
  kFirstAssociation,
  kAddPed,
  kVisible,
  kRequestModel,
  kRequestSpecialChar,
  kBlockIndex,
  kGroupAssociation,
  kSetObjective,
  kSetSeek,
  kSetMoveState,
  kLineOfSight,
  kAddComment,
  kGroundZ,
  kDestructor,
  kSetModel,
  kMove,
  kModelRwObject,
  kBoneIndex,
  kWorldToScreen,
  kCentreOn,
  kCentreSize,
  kTargetCall,
  kCollisionLoaded,
  kMatrixUpdate,
  kFrameUpdate,
  kAfterMove,
  kBoothRwObject,
  kRasterLock,
  kRasterUnlock,
  kFindTexture,
  kPassBegin,
  kPassFullFirst,
  kPassFullSecond,
  kPassLight,
  kPassLast,
  kPassEnd,
  kDamage,
  kMeleeFire,
  kRenderStateGet,
  kRenderStateSet,
  kIm3DTransform,
  kIm3DRenderLine,
  kIm3DEnd,
  kParticleAdd,
  kPadQueryA,
  kPadQueryB,
  kJumpJustDown,
  kClumpAtomics,
};

}  // namespace

const std::vector<FakeSpec>& ClubFakes() {
  static const std::vector<FakeSpec> specs = {
      {"first ped routine of the idle stop", true, "", 'v'},
      {"second ped routine of the idle stop", true, "", 'v'},
      {"third ped routine of the idle stop", true, "", 'v'},
      {"world removal", false, "o", 'v'},
      {"CWorld::Add", false, "o", 'v'},
      {"blend an animation onto a clump", false, "oiif"},
      {"first animation association of a clump", false, "o"},
      {"CPopulation::AddPed", false, "iivi"},
      {"entity visibility test", true, "", 'b'},
      {"CStreaming::RequestModel", false, "ii", 'v'},
      {"CStreaming::RequestSpecialChar", false, "iai", 'v'},
      {"CAnimManager::GetAnimationBlockIndex", false, "a", 'i'},
      {"CAnimManager::GetAnimAssociation", false, "ii"},
      {"CPed::SetObjective towards a point", true, "ifff", 'v'},
      {"CPed::SetSeek of a point", true, "ffff", 'v'},
      {"CPed::SetMoveState", true, "i", 'v'},
      {"CWorld::GetIsLineOfSightClear", false, "vvbbbbbbb", 'b'},
      {"add a ped comment", true, "x", 'v'},
      {"ground-height probe", false, "fffx", 'f'},
      // The ped's and the model info's vtable entries, which the world lays
      // out itself.
      {"ped deleting destructor", true, "u"},
      {"ped model setter", true, "i", 'v'},
      {"ped move to a point", true, "fff", 'v'},
      {"model info RW object", true, ""},
      // A hook looks up a skeleton's bones a few dozen at a time: one line
      // for the hierarchy, each lookup "id -> node" on it.
      {"bone id to node index of a skin hierarchy", false, "oi", 'i', false, 1},
      {"world to screen projection", false, "vxxxb", 'b'},
      {"CFont call centring the text", false, "", 'v'},
      {"CFont call setting the centred width", false, "f", 'v'},
      {"ped call with a target ped", true, "o", 'v'},
      {"collision-loaded test of a point", false, "p", 'b'},
      {"CMatrix::UpdateRW", true, "", 'v'},
      {"CEntity::UpdateRwFrame", true, "", 'v'},
      {"entity routine run after its placement changed", true, "", 'v'},
      {"booth model RW object", true, ""},
      {"raster lock", false, "obi"},
      {"raster unlock", false, "o"},
      {"named texture search", false, "oa"},
      {"routine before a scene pass", false, "", 'v'},
      {"first routine of a full scene pass", false, "vi", 'v'},
      {"second routine of a full scene pass", false, "v", 'v'},
      {"routine of a light scene pass", false, "i", 'v'},
      {"last streaming routine of a scene pass", false, "v", 'v'},
      {"routine after a scene pass", false, "", 'v'},
      // The victim as `this`; the attacker, its weapon, the damage, the
      // body part and the direction.
      {"ped damage routine", true, "oufuu", 'b'},
      // The shooter's weapon as `this`; the shooter and where the blow
      // starts.
      {"melee fire routine", true, "oo", 'b'},
      // What a ped-render hook draws with: the render states (a state and
      // where its value goes, or its new value), the immediate-mode lines
      // (the vertices, their count, a matrix and flags; two vertex numbers)
      // and the particle spawner (kind, position, velocity, entity, size,
      // rotation speed, rotation, start frame, lifespan in ms).
      {"RwRenderStateGet", false, "ix", 'i'},
      {"RwRenderStateSet", false, "io", 'i'},
      {"RwIm3DTransform", false, "xiou"},
      {"RwIm3DRenderLine", false, "ii", 'i', false, 0},
      {"RwIm3DEnd", false, "", 'i'},
      {"particle spawner", false, "ivvofiiii"},
      // The pad queries the game's code asks every frame (the pad as
      // `this`), and the walk over a clump's atomics (the clump, the
      // callback, its data).
      {"pad query (true/false) of the club's lock A", true, "", 'b'},
      {"pad query (true/false) of the club's lock B", true, "", 'b'},
      {"CPad::JumpJustDown", true, "", 'b'},
      {"walk over a clump's atomics", false, "oxx"},
  };
  return specs;
}

std::vector<std::string> ClubOptions() { return {"bikes", "stock-riot", "txd-booth", "stranger", "fists"}; }

std::vector<std::string> ClubData() {
  return {"ped health offset operand",
          "ped fire offset operand",
          "second ped fire offset operand",
          "model info table operand",
          "animation streaming base instruction",
          "CWorld::Players operand of the local-player test",
          "CAnimManager::ms_aAnimBlocks",
          "CAnimManager::ms_numAnimBlocks",
          "CAnimManager::ms_aAnimAssocGroups",
          "CTimer::ms_fTimeStep",
          "CAnimBlendAssociation vtable",
          "add of the ped-comment queue offset",
          "ped-comment add call",
          "ped-comment hold write",
          "ped-comment sample compare",
          "push of the ped-comment listener position",
          "ped-comment line-of-sight call",
          "load of the audio manager address",
          "audio manager ready byte",
          "ped-comment queue",
          "ped-comment queue hold byte",
          "collision store pool pointer",
          "CPools::ms_pObjectPool",
          "CTxdStore::ms_pTxdPool",
          "CObject vtable",
          "instruction naming the current area",
          "streaming request count",
          "visible entity count",
          "visible entity array",
          "invisible entity count",
          "invisible entity array"};
}

Piece* MakeClub(World& world, const std::vector<std::string>& options) { return new ClubPiece(world, options); }

ClubPiece::ClubPiece(World& world, const std::vector<std::string>& options)
    : Piece(world), interior_(ClubInterior::Malibu()) {
  for (const std::string& o : options) {
    bikes_ = bikes_ || o == "bikes";
    stockRiot_ = stockRiot_ || o == "stock-riot";
    txdBooth_ = txdBooth_ || o == "txd-booth";
    stranger_ = stranger_ || o == "stranger";
    fists_ = fists_ || o == "fists";
  }
}

uint32_t ClubPiece::Image(const char* name) const {
  const uint32_t at = world_.AddressOf(name);
  if (!at) {
    std::fprintf(stderr, "club: the golden list names no %s\n", name);
    std::abort();
  }
  return at;
}

void ClubPiece::WriteImage(const char* name, const std::vector<uint8_t>& bytes, uint32_t offset) {
  world_.host().WriteImage(Image(name) + offset, bytes.data(), bytes.size());
}

void ClubPiece::WriteWord(const char* name, uint32_t value, uint32_t offset) {
  world_.host().WriteImage(Image(name) + offset, &value, 4);
}

void ClubPiece::Prepare() {
  pools_ = Pools(world_);
  // The ped's health and fire fields where the game keeps them.
  WriteWord("data.ped health offset operand", kPedHealthStock);
  WriteWord("data.ped fire offset operand", kPedFireStock);
  WriteWord("data.second ped fire offset operand", kPedFireStock);

  // The animation blocks and groups, and the streaming base in the code.
  blocks_ = Image("data.CAnimManager::ms_aAnimBlocks");
  const std::vector<uint8_t> noBlocks(kAnimBlockSize * kAnimBlockCount, 0);
  world_.host().WriteImage(blocks_, noBlocks.data(), noBlocks.size());
  WriteWord("data.CAnimManager::ms_numAnimBlocks", kAnimBlockCount);
  groups_ = world_.New(kAssocGroupSize * kAssocGroups, "animation groups");
  WriteWord("data.CAnimManager::ms_aAnimAssocGroups", groups_);
  WriteImage("data.animation streaming base instruction", {0x05});
  WriteWord("data.animation streaming base instruction", kAnimStreamBase, 1);
  clap_ = world_.New(kAssocSize, "riot clap");
  Put<uint32_t>(clap_, Image("data.CAnimBlendAssociation vtable"));
  Put<uint16_t>(clap_ + kAssocGroup, kRiotGroup);
  Put<int16_t>(clap_ + kAssocAnim, kClapAnim);
  Put<uint32_t>(clap_ + kAssocHierarchy, NewHierarchy(stockRiot_ ? kOtherClapLength : kClapLength, "riot clap"));
  WriteImage("first animation association of a clump", kFirstAssociationBytes);

  // The game's calls of its ped damage and melee fire routines.
  for (uint32_t site : kDamageSites) WriteCall(site, Image("ped damage routine"));
  for (uint32_t site : kMeleeFireSites) WriteCall(site, Image("melee fire routine"));
  weapon_ = world_.New(0x20, "weapon");
  blowFrom_ = world_.New(0x10, "blow start");

  // The model table behind the streaming code's operand; each entry's slot
  // 5 answers a loaded model's RW object.
  modelTable_ = world_.New(4 * kModelInfoCount, "model table");
  WriteWord("data.model info table operand", modelTable_);
  modelVtable_ = world_.New(8 * 4, "model info vtable");
  Put<uint32_t>(modelVtable_ + 4 * kModelRwObjectSlot, world_.NewFunction("model info RW object"));
  infos_ = world_.New(kModelInfoStride * kModelEntries, "model infos");
  for (int32_t model = 0; model < kModelEntries; ++model) {
    const uint32_t info = infos_ + kModelInfoStride * static_cast<uint32_t>(model);
    Put<uint32_t>(info, modelVtable_);
    Put<uint32_t>(modelTable_ + 4 * static_cast<uint32_t>(model), info);
    world_.Name(info, "model info " + std::to_string(model));
  }
  someRwObject_ = world_.New(0x40, "model RW object");

  // The ped's vtable: its deleting destructor, model setter and move.
  pedVtable_ = world_.New(16 * 4, "ped vtable");
  Put<uint32_t>(pedVtable_ + 4 * kDeletingDestructorSlot,
                world_.NewFunction("ped deleting destructor", kPedDeletingDestructorAt));
  Put<uint32_t>(pedVtable_ + 4 * kSetModelSlot, world_.NewFunction("ped model setter"));
  Put<uint32_t>(pedVtable_ + 4 * kMoveSlot, world_.NewFunction("ped move to a point"));

  // The player table the local-player test's operand names: where the
  // image's code has it, else a table of the world's own.
  players_ = Get<uint32_t>(Image("data.CWorld::Players operand of the local-player test"));
  if (!players_) {
    players_ = world_.New(kPlayerInfoSize, "players");
    WriteWord("data.CWorld::Players operand of the local-player test", players_);
  }
  world_.Name(players_, "players");
  SetTimeStep(1.0f);

  // The game's ped-comment code: the queue offset added to the audio
  // manager, the call of the add routine, the add routine's first bytes, the
  // hold write, the sample compare, the listener push before the call of the
  // line of sight, and the load of the audio manager's address.
  WriteImage("data.add of the ped-comment queue offset", {0x81, 0xC5, 0x40, 0x4B, 0x00, 0x00});
  WriteImage("data.ped-comment add call", {0x89, 0xE9, 0x50, 0xE8, 0x02, 0x2A, 0xFF, 0xFF});
  WriteImage("add a ped comment", {0x53, 0x56, 0x89, 0xCB, 0x57, 0x83, 0xEC, 0x10, 0x8B, 0x74, 0x24, 0x20});
  WriteImage("data.ped-comment hold write", {0xC6, 0x86, 0x8B, 0x04, 0x00, 0x00, 0x01});
  WriteImage("data.ped-comment sample compare", {0x3D, 0x70, 0x17, 0x00, 0x00});
  WriteImage("data.ped-comment line-of-sight call", {0xE8, 0xB8, 0xF0, 0xEE, 0xFF});
  WriteImage("data.load of the audio manager address", {0xB9, 0x18, 0xD7, 0x78, 0x00});
  listener_ = world_.New(16, "listener");
  WriteImage("data.push of the ped-comment listener position", {0x68});
  WriteWord("data.push of the ped-comment listener position", listener_, 1);
  WriteImage("data.audio manager ready byte", {1});
  WriteImage("data.ped-comment queue hold byte", {0});

  // The collision-loaded test's first bytes, and the collision store with
  // one slot over the club and its surroundings, loaded.
  WriteImage("collision-loaded test of a point",
             {0xD9, 0xEE, 0x8B, 0x54, 0x24, 0x04, 0x53, 0xBB, 0x01, 0x00, 0x00, 0x00});
  const uint32_t store = world_.New(kPoolRecordSize, "collision store");
  const uint32_t storeEntries = world_.New(kCollisionEntrySize * kCollisionSlots, "collision store.entries");
  const uint32_t storeFlags = world_.New(kCollisionSlots + 1, "collision store.flags");
  std::memset(P(storeFlags), kSlotFree, kCollisionSlots + 1);
  Put<uint32_t>(store, storeEntries);
  Put<uint32_t>(store + 4, storeFlags);
  Put<int32_t>(store + 8, kCollisionSlots);
  Put<uint8_t>(storeFlags + 1, 1);
  const uint32_t club = storeEntries + kCollisionEntrySize;
  Put<uint8_t>(club + kCollisionLoadedByte, 1);
  const float rect[4] = {400.0f, -150.0f, 550.0f, 0.0f};
  for (uint32_t i = 0; i < 4; ++i) Put<float>(club + kCollisionRect + 4 * i, rect[i]);
  WriteWord("data.collision store pool pointer", store);

  // The streaming routines of a scene pass with the first bytes the join
  // fade checks, the instruction that names the current area, and no
  // streaming request pending.
  WriteImage("first routine of a full scene pass", {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x50, 0x8B, 0x74, 0x24, 0x64});
  WriteImage("second routine of a full scene pass",
             {0x83, 0xEC, 0x08, 0x8B, 0x44, 0x24, 0x0C, 0xD9, 0x00, 0xD9, 0x1C, 0x24});
  WriteImage("routine of a light scene pass", {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x10, 0x80, 0x3D});
  WriteImage("last streaming routine of a scene pass",
             {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x30, 0x8B, 0x74, 0x24, 0x44});
  WriteImage("routine before a scene pass", {0xFF, 0x05, 0x10, 0x53, 0x70, 0x00});
  WriteImage("routine after a scene pass", {0x55, 0xFF, 0x0D, 0x10, 0x53, 0x70, 0x00});
  const uint32_t area = world_.New(4, "current area");
  WriteImage("data.instruction naming the current area", {0x83, 0x3D});
  WriteWord("data.instruction naming the current area", area, 2);
  WriteWord("data.streaming request count", 0);

  // What a hit on the interior reports: the room's building, a piece of
  // furniture and the DJ booth (the first two of made-up models). The room
  // stands in the game's second building pool in two parts, the stage end
  // ("cl_stage", which the walls and floors report) and the dance floor end,
  // that touch: the building groups join them into the room's group.
  const float stageAt[3] = {471.5f, -70.9f, 8.94f}, stageLo[3] = {-8.0f, -8.0f, 0.0f}, stageHi[3] = {8.0f, 8.0f, 4.06f};
  const float floorAt[3] = {487.5f, -70.9f, 8.94f}, floorLo[3] = {-8.0f, -8.0f, 0.0f}, floorHi[3] = {8.0f, 8.0f, 4.06f};
  entities_[0] = world_.Building(1, kRoomModel, "cl_stage", stageAt, stageLo, stageHi, "club building");
  world_.Building(1, kDanceFloorModel, "cl_dancefloor", floorAt, floorLo, floorHi, "club dance floor");
  const uint8_t types[3] = {kEntityBuilding, kEntityObject, kEntityObject};
  const int16_t models[3] = {kRoomModel, kFurnitureModel, kBoothModel};
  const char* names[3] = {"club building", "club furniture", "club booth"};
  for (int i = 1; i < 3; ++i) {
    entities_[i] = world_.New(0x80, names[i]);
    Put<uint8_t>(entities_[i] + kEntityType, types[i]);
    Put<int16_t>(entities_[i] + kEntityModel, models[i]);
  }
}

void ClubPiece::Build() {
  player_ = NewPed(0, 0);
  if (!player_) {
    std::fprintf(stderr, "club: no free slot for the player\n");
    std::abort();
  }
  world_.Name(player_, "player");
  world_.Name(player_ + kEntityPlacement, "player.placement");
  world_.Name(Get<uint32_t>(player_ + kEntityRwObject), "player.clump");
  for (int i = 0; i < 3; ++i) Put<float>(player_ + kEntityPos + 4u * static_cast<uint32_t>(i), kPlayerAt[i]);
  const uint8_t playing = 0;
  if (players_ >= kImageBase && players_ < kImageEnd) {
    world_.host().WriteImage(players_, &player_, 4);
    world_.host().WriteImage(players_ + kPlayerInfoState, &playing, 1);
  } else {
    Put<uint32_t>(players_, player_);
    Put<uint8_t>(players_ + kPlayerInfoState, playing);
  }
  for (int i = 0; i < 3; ++i) Put<float>(listener_ + 4u * static_cast<uint32_t>(i), kPlayerAt[i]);
  world_.SetPlayer(player_);
  // The raster the game drew with last, which a hook that draws untextured
  // is to set back.
  renderStates_[kRenderStateTextureRaster] = world_.New(0x40, "scene raster");
  BuildStage();
  if (bikes_) ParkBikes();
  if (stranger_) PlaceStranger();
}

// The game's own ped among the club's guests, facing the player.
void ClubPiece::PlaceStranger() {
  const uint32_t ped = NewPed(kStrangerModel, kStrangerPedType);
  if (!ped) return;
  world_.Name(ped, "stranger");
  world_.Name(ped + kEntityPlacement, "stranger.placement");
  world_.Name(Get<uint32_t>(ped + kEntityRwObject), "stranger.clump");
  for (uint32_t i = 0; i < 3; ++i) Put<float>(ped + kEntityPos + 4 * i, kStrangerAt[i]);
  Face(ped, kPlayerAt[0] - kStrangerAt[0], kPlayerAt[1] - kStrangerAt[1]);
}

uint32_t ClubPiece::AddObject(const std::string& name, int16_t model, const float (&at)[3], const float (&lo)[3],
                              const float (&hi)[3]) {
  if (objects_ >= kObjectSlots) return 0;
  const int32_t index = objects_++;
  Put<uint8_t>(objectFlags_ + static_cast<uint32_t>(index), 1);
  const uint32_t e = objectEntries_ + kObjectEntrySize * static_cast<uint32_t>(index);
  world_.Name(e, name);
  world_.Name(e + kEntityPlacement, name + ".placement");
  Put<uint32_t>(e, Image("data.CObject vtable"));
  Put<uint8_t>(e + kEntityType, kEntityObject);
  Put<uint8_t>(e + kEntityFlags52, kVisibleFlag);
  Put<int16_t>(e + kEntityModel, model);
  Put<float>(e + kEntityRight, 1.0f);
  Put<float>(e + kEntityUp + 4, 1.0f);
  Put<float>(e + kEntityAt + 8, 1.0f);
  for (uint32_t i = 0; i < 3; ++i) Put<float>(e + kEntityPos + 4 * i, at[i]);
  const uint32_t frame = world_.Frame(at, 0, name + ".frame");
  std::vector<float> box;
  for (float z : {lo[2], hi[2]})
    for (float y : {lo[1], hi[1]})
      for (float x : {lo[0], hi[0]}) box.insert(box.end(), {x, y, z});
  const uint32_t atomic = world_.Mesh(frame, box, name);
  Put<uint32_t>(e + kEntityRwObject, atomic);
  return e;
}

void ClubPiece::BuildStage() {
  // The object pool, published as the game's.
  objectEntries_ = world_.New(kObjectEntrySize * kObjectSlots, "object pool.entries");
  objectFlags_ = world_.New(kObjectSlots, "object pool.flags");
  std::memset(P(objectFlags_), kSlotFree, kObjectSlots);
  const uint32_t pool = world_.New(kPoolRecordSize, "object pool");
  Put<uint32_t>(pool, objectEntries_);
  Put<uint32_t>(pool + 4, objectFlags_);
  Put<int32_t>(pool + 8, kObjectSlots);
  WriteWord("data.CPools::ms_pObjectPool", pool);

  // On the stage at the room's near end: the booth on its desk between the
  // stacks, the light rig above it.
  const float booth[3] = {473.3f, -68.9f, 9.44f}, left[3] = {470.7f, -67.2f, 9.44f}, right[3] = {475.0f, -71.5f, 9.44f},
              rig[3] = {473.3f, -68.9f, 12.5f};
  const float boothLo[3] = {-1.2f, -0.6f, 0.0f}, boothHi[3] = {1.2f, 0.6f, 1.1f};
  const float stackLo[3] = {-0.5f, -0.5f, 0.0f}, stackHi[3] = {0.5f, 0.5f, 2.2f};
  const float rigLo[3] = {-2.0f, -0.2f, 0.0f}, rigHi[3] = {2.0f, 0.2f, 0.3f};
  booth_ = AddObject("booth", kBoothModel, booth, boothLo, boothHi);
  const uint32_t stack1 = AddObject("stack1", kStackModel, left, stackLo, stackHi);
  const uint32_t stack2 = AddObject("stack2", kStackModel, right, stackLo, stackHi);
  const uint32_t lightRig = AddObject("light rig", kLightModel, rig, rigLo, rigHi);
  boothAtomic_ = Get<uint32_t>(booth_ + kEntityRwObject);
  // The booth's model as a clump: a desk atomic whose geometry has no
  // material, then the booth's atomic.
  boothClump_ = world_.New(0x40, "booth model clump");
  Put<uint8_t>(boothClump_, kRwClump);
  Put<uint32_t>(boothClump_ + 4, Get<uint32_t>(boothAtomic_ + 4));
  boothDesk_ = world_.New(0x20, "booth desk atomic");
  Put<uint8_t>(boothDesk_, kRwAtomic);
  Put<uint32_t>(boothDesk_ + kAtomicGeometry, world_.New(0x60, "booth desk geometry"));

  // What the game's renderer listed last: the booth and the stacks among
  // the entities it drew, the light rig among those it passed over.
  const uint32_t visible[3] = {booth_, stack1, stack2};
  WriteWord("data.visible entity count", 3);
  world_.host().WriteImage(Image("data.visible entity array"), visible, sizeof visible);
  WriteWord("data.invisible entity count", 1);
  WriteWord("data.invisible entity array", lightRig);

  // The texture, its raster and pixels.
  texture_ = world_.New(0x60, "djbooth texture");
  std::memcpy(P(texture_ + kTextureName), "djbooth", 8);
  raster_ = world_.New(0x40, "djbooth raster");
  pixels_ = world_.New(static_cast<uint32_t>(kAtlasSize * kAtlasStride), "djbooth pixels");
  Put<uint32_t>(texture_, raster_);
  Put<int32_t>(raster_ + kRasterWidth, kAtlasSize);
  Put<int32_t>(raster_ + kRasterHeight, kAtlasSize);
  Put<int32_t>(raster_ + kRasterDepth, kAtlasDepth);
  Put<int32_t>(raster_ + kRasterStride, kAtlasStride);
  Put<uint8_t>(raster_ + kRasterFormat, kRasterFormatCode);
  // The booth's geometry lists a material without a texture, then the one
  // that holds it.
  const uint32_t geometry = Get<uint32_t>(boothAtomic_ + kAtomicGeometry);
  const uint32_t materials = world_.New(8, "booth materials");
  const uint32_t plain = world_.New(0x20, "booth plain material");
  const uint32_t screen = world_.New(0x20, "booth screen material");
  Put<uint32_t>(screen, txdBooth_ ? 0 : texture_);
  Put<uint32_t>(materials, plain);
  Put<uint32_t>(materials + 4, screen);
  Put<uint32_t>(geometry + kGeometryMaterials, materials);
  Put<int32_t>(geometry + kGeometryMaterialCount, 2);

  // The dictionary at the booth model's slot of the texture-dictionary pool.
  dictionary_ = world_.New(0x20, "djbooth dictionary");
  const uint32_t txdEntries = world_.New(kTxdEntrySize * kTxdSlots, "texture dictionaries.entries");
  const uint32_t txdFlags = world_.New(kTxdSlots, "texture dictionaries.flags");
  std::memset(P(txdFlags), kSlotFree, kTxdSlots);
  Put<uint8_t>(txdFlags + kBoothTxdSlot, 1);
  Put<uint32_t>(txdEntries + kTxdEntrySize * kBoothTxdSlot, dictionary_);
  const uint32_t txd = world_.New(kPoolRecordSize, "texture dictionaries");
  Put<uint32_t>(txd, txdEntries);
  Put<uint32_t>(txd + 4, txdFlags);
  Put<int32_t>(txd + 8, kTxdSlots);
  WriteWord("data.CTxdStore::ms_pTxdPool", txd);

  // The booth's model info in the streaming code's table.
  const uint32_t info = world_.New(0x60, "booth model info");
  const uint32_t vtable = world_.New(8 * 4, "booth model info vtable");
  Put<uint32_t>(vtable + 4 * kModelRwObjectSlot, world_.NewFunction("booth model RW object"));
  Put<uint32_t>(info, vtable);
  std::memcpy(P(info + kModelInfoName), "djbooth", 8);
  Put<int16_t>(info + kModelInfoTxdSlot, kBoothTxdSlot);
  Put<uint32_t>(modelTable_ + 4u * static_cast<uint32_t>(kBoothModel), info);
}

uint32_t ClubPiece::ParkVehicle(const std::string& name, int16_t model, const float (&at)[3], bool bike) {
  const uint32_t v = pools_ ? pools_->TakeVehicle() : 0;
  if (!v) return 0;
  world_.Name(v, name);
  world_.Name(v + kEntityPlacement, name + ".placement");
  Put<uint32_t>(v, world_.AddressOf(bike ? "vtable.CBike" : "vtable.CAutomobile"));
  Put<uint8_t>(v + kEntityType, kEntityVehicleOnRails);
  Put<int16_t>(v + kEntityModel, model);
  Put<uint8_t>(v + kEntityFlags51, kCollisionFlag);
  Put<uint8_t>(v + kEntityFlags52, kVisibleFlag);
  Put<float>(v + kEntityRight, 1.0f);
  Put<float>(v + kEntityUp + 4, 1.0f);
  Put<float>(v + kEntityAt + 8, 1.0f);
  for (uint32_t i = 0; i < 3; ++i) Put<float>(v + kEntityPos + 4 * i, at[i]);
  Put<float>(v + kVehicleHealth, 1000.0f);
  Put<int32_t>(v + kVehicleType, bike ? kVehicleTypeBike : kVehicleTypeCar);
  return v;
}

void ClubPiece::ParkBikes() {
  constexpr int16_t kMoped = 192, kCar = 130;
  const float a[3] = {492.0f, -100.0f, 10.4f}, b[3] = {494.0f, -101.0f, 10.4f}, c[3] = {500.0f, -110.0f, 10.4f},
              d[3] = {505.0f, -112.0f, 10.4f}, spot[3] = {486.0f, -94.0f, 10.4f};
  ParkVehicle("bike1", kMoped, a, true);
  ParkVehicle("bike2", kMoped, b, true);
  if (const uint32_t rolling = ParkVehicle("bike3", kMoped, c, true)) Put<float>(rolling + kVehicleMoveSpeed + 4, 0.3f);
  ParkVehicle("car1", kCar, d, false);
  // The club's moped on its right side: the right points down, the top to -x.
  if (const uint32_t lying = ParkVehicle("moped", kMoped, spot, true)) {
    Put<float>(lying + kEntityRight, 0.0f);
    Put<float>(lying + kEntityRight + 8, -1.0f);
    Put<float>(lying + kEntityAt, 1.0f);
    Put<float>(lying + kEntityAt + 8, 0.0f);
  }
}

uint32_t ClubPiece::NewPed(int32_t model, int32_t pedType) {
  const uint32_t ped = pools_ ? pools_->TakePed() : 0;
  if (!ped) return 0;
  const std::string name = "ped" + std::to_string(++peds_);
  world_.Name(ped, name);
  world_.Name(ped + kEntityPlacement, name + ".placement");
  Put<uint32_t>(ped, pedVtable_);
  Put<int16_t>(ped + kEntityModel, static_cast<int16_t>(model));
  Put<uint8_t>(ped + kEntityFlags51, kCollisionFlag);
  Put<uint8_t>(ped + kEntityFlags52, kVisibleFlag);
  Put<float>(ped + kEntityRight, 1.0f);
  Put<float>(ped + kEntityUp + 4, 1.0f);
  Put<float>(ped + kEntityAt + 8, 1.0f);
  // A body the drawing pass poses and draws (Draw).
  world_.PedBody(ped, name);
  Put<int32_t>(ped + kPedType, pedType);
  Put<int32_t>(ped + kPedState, kPedStateIdle);
  Put<int32_t>(ped + kPedMoveState, kMoveStateStill);
  Put<float>(ped + kPedHealthStock, 100.0f);
  motion_.erase(ped);
  return ped;
}

uint32_t ClubPiece::NewHierarchy(float length, const std::string& name) {
  const uint32_t h = world_.New(kHierarchySize, name + ".hierarchy");
  std::memcpy(P(h), name.data(), std::min<size_t>(name.size(), 0x1F));
  Put<float>(h + kHierarchyLength, length);
  return h;
}

void ClubPiece::Relink(uint32_t clump) {
  std::vector<uint32_t>& chain = chains_[clump];
  for (size_t i = 0; i < chain.size(); ++i)
    Put<uint32_t>(chain[i] + kAssocLink, i + 1 < chain.size() ? chain[i + 1] + kAssocLink : 0);
}

// An animation blended in again takes the new delta; a new one starts
// unblended and comes in at that delta a second (BlendIn).
uint32_t ClubPiece::Blend(uint32_t clump, int32_t group, int32_t anim, float delta) {
  std::vector<uint32_t>& chain = chains_[clump];
  for (uint32_t a : chain)
    if (Get<uint16_t>(a + kAssocGroup) == static_cast<uint16_t>(group) && Get<int16_t>(a + kAssocAnim) == anim) {
      Put<float>(a + kAssocBlendDelta, delta);
      return a;
    }
  const std::string name = group == kStripGroup ? "strip_" + std::to_string(anim) : "";
  const uint32_t a =
      world_.New(kAssocSize, world_.NameOf(clump) + ".anim" + std::to_string(group) + "." + std::to_string(anim));
  Put<uint32_t>(a, Image("data.CAnimBlendAssociation vtable"));
  Put<uint16_t>(a + kAssocGroup, static_cast<uint16_t>(group));
  Put<int16_t>(a + kAssocAnim, static_cast<int16_t>(anim));
  Put<float>(a + kAssocSpeed, 1.0f);
  Put<float>(a + kAssocBlendDelta, delta);
  Put<uint32_t>(a + kAssocHierarchy, NewHierarchy(kBlendLength, name));
  chain.push_back(a);
  Relink(clump);
  return a;
}

void ClubPiece::RequestModel(int32_t model) {
  if (ModelLoaded(model) || loading_.count(model)) return;
  loading_[model] = kLoadSteps;
}

void ClubPiece::LoadAnimBlock(int32_t block) {
  blockLoading_.erase(block);
  Put<uint8_t>(blocks_ + kAnimBlockSize * static_cast<uint32_t>(block) + kAnimBlockLoaded, 1);
  const int32_t group = block == kStripBlock ? kStripGroup : block == kRiotBlock ? kRiotGroup : -1;
  if (group >= 0)
    Put<uint32_t>(groups_ + kAssocGroupSize * static_cast<uint32_t>(group) + kAssocGroupAssociations, clap_);
}

void ClubPiece::SetTimeStep(float step) { WriteWord("data.CTimer::ms_fTimeStep", Bits(step)); }

uint32_t ClubPiece::VerticalLine(const uintptr_t* args) {
  const uintptr_t start = args[0], hit = args[2], entity = args[3];
  const float x = Get<float>(start), y = Get<float>(start + 4), z = Get<float>(start + 8);
  const bool buildings = args[4] & 0xFF, objects = args[7] & 0xFF, dummies = args[8] & 0xFF, see = args[9] & 0xFF;
  const ClubVerticalHit h = interior_.VerticalLine(x, y, z, FloatOf(args[1]), {buildings, objects || dummies, see});
  if (!h.hit) return 0;
  Put<float>(hit, x);
  Put<float>(hit + 4, y);
  Put<float>(hit + 8, h.z);
  for (uint32_t i = 0; i < 3; ++i) Put<float>(hit + kHitNormal + 4 * i, h.normal[i]);
  Put<uint32_t>(entity, entities_[static_cast<size_t>(interior_.Solids()[static_cast<size_t>(h.solid)].kind)]);
  return 1;
}

bool ClubPiece::AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) {
  if (name == "ground trace") {
    // The interior first; below it what the scenario's ground answers.
    result = VerticalLine(args);
    return result != 0;
  }
  if (name == "ped objective setter" && self && static_cast<uint32_t>(args[0]) == kObjectiveAttackOnFoot) {
    // A ped told to attack another goes for it (BeforeEvents); the stock
    // answer stands.
    attacks_[static_cast<uint32_t>(self)] = static_cast<uint32_t>(args[1]);
    return false;
  }
  if (name == "CMatrix::SetRotateZOnly" && self) {
    const double heading = FloatOf(args[0]);
    const auto c = static_cast<float>(Cosine(heading)), s = static_cast<float>(Sine(heading));
    Put<float>(self, c);
    Put<float>(self + 4, s);
    Put<float>(self + 8, 0.0f);
    Put<float>(self + 0x10, -s);
    Put<float>(self + 0x14, c);
    Put<float>(self + 0x18, 0.0f);
    Put<float>(self + 0x20, 0.0f);
    Put<float>(self + 0x24, 0.0f);
    Put<float>(self + 0x28, 1.0f);
    result = 0;
    return true;
  }
  return false;
}

uint32_t ClubPiece::Answer(int local, uintptr_t self, const uintptr_t* args) {
  const auto word = [&](int i) { return static_cast<uint32_t>(args[i]); };
  const auto ped = static_cast<uint32_t>(self);
  switch (local) {
    case kIdle1:
    case kIdle2:
    case kIdle3:
      motion_.erase(ped);
      attacks_.erase(ped);
      return 0;
    case kWorldRemove:
    case kWorldAdd: return 0;
    case kBlend: return Blend(word(0), static_cast<int32_t>(word(1)), static_cast<int32_t>(word(2)), FloatOf(args[3]));
    case kFirstAssociation: {
      auto it = chains_.find(word(0));
      return it == chains_.end() || it->second.empty() ? 0 : it->second.front();
    }
    case kAddPed: {
      const uint32_t made = NewPed(static_cast<int32_t>(word(1)), static_cast<int32_t>(word(0)));
      if (!made) return 0;
      world_.Name(Get<uint32_t>(made + kEntityRwObject), world_.NameOf(made) + ".clump");
      for (uint32_t i = 0; i < 3; ++i) Put<float>(made + kEntityPos + 4 * i, Get<float>(args[2] + 4 * i));
      return made;
    }
    case kVisible: return offScreen_.count(ped) ? 0 : 1;
    case kRequestModel: {
      const auto id = static_cast<int32_t>(word(0));
      if (id >= 0 && id < kModelInfoCount) {
        RequestModel(id);
      } else if (id >= kAnimStreamBase && id < kAnimStreamBase + kAnimBlockCount) {
        const int32_t block = id - kAnimStreamBase;
        const bool loaded = Get<uint8_t>(blocks_ + kAnimBlockSize * static_cast<uint32_t>(block) + kAnimBlockLoaded);
        if (!loaded && !blockLoading_.count(block)) blockLoading_[block] = kLoadSteps;
      }
      return 0;
    }
    case kRequestSpecialChar: RequestModel(kSpecialCharModel + static_cast<int32_t>(word(0))); return 0;
    case kBlockIndex: {
      const char* name = reinterpret_cast<const char*>(args[0]);
      const std::string n = name ? name : "";
      return static_cast<uint32_t>(n == "strip" ? kStripBlock : n == "riot" ? kRiotBlock : -1);
    }
    case kGroupAssociation:
      return static_cast<int32_t>(word(0)) == kRiotGroup && static_cast<int32_t>(word(1)) == kClapAnim ? clap_ : 0;
    case kSetObjective:
      // A ped has one objective: going somewhere ends an attack.
      attacks_.erase(ped);
      Put<int32_t>(ped + kPedState, kPedStateSeeking);
      return 0;
    case kSetSeek: {
      Motion& m = motion_[ped];
      for (int i = 0; i < 3; ++i) m.seek[i] = FloatOf(args[i]);
      m.within = FloatOf(args[3]);
      m.seeking = true;
      return 0;
    }
    case kSetMoveState: Put<int32_t>(ped + kPedMoveState, static_cast<int32_t>(word(0))); return 0;
    case kLineOfSight: {
      const float from[3] = {Get<float>(args[0]), Get<float>(args[0] + 4), Get<float>(args[0] + 8)};
      const float to[3] = {Get<float>(args[1]), Get<float>(args[1] + 4), Get<float>(args[1] + 8)};
      const bool buildings = args[2] & 0xFF, objects = args[5] & 0xFF, dummies = args[6] & 0xFF, see = args[7] & 0xFF;
      return interior_.IsLineBlocked(from, to, {buildings, objects || dummies, see}) ? 0 : 1;
    }
    case kAddComment: {
      // What the game's queue would play: the comment as the club filled it in.
      const uintptr_t c = args[0];
      world_.Line(std::to_string(world_.frame()) + "   ped comment sample=" + std::to_string(Get<int32_t>(c)) +
                  " entity=" + std::to_string(Get<int32_t>(c + 4)) + " at=(" + F(Get<float>(c + 8)) + "," +
                  F(Get<float>(c + 12)) + "," + F(Get<float>(c + 16)) + ") distance=" + F(Get<float>(c + 20)) +
                  " volume=" + std::to_string(Get<uint8_t>(c + 24)) + " kind=" + std::to_string(Get<uint8_t>(c + 25)) +
                  (static_cast<uint32_t>(self) == Image("data.ped-comment queue") ? "" : " (not the game's queue)"));
      return 0;
    }
    case kGroundZ: {
      const ClubVerticalHit h =
          interior_.VerticalLine(FloatOf(args[0]), FloatOf(args[1]), FloatOf(args[2]), -1000.0f, {true, false, false});
      if (args[3]) Put<uint8_t>(args[3], h.hit ? 1 : 0);
      return Bits(h.hit ? h.z : 0.0f);
    }
    case kDestructor: return ped;
    case kSetModel: Put<int16_t>(ped + kEntityModel, static_cast<int16_t>(word(0))); return 0;
    case kMove:
      for (uint32_t i = 0; i < 3; ++i) Put<uint32_t>(ped + kEntityPos + 4 * i, word(static_cast<int>(i)));
      motion_.erase(ped);
      return 0;
    case kModelRwObject: {
      const auto model = static_cast<int32_t>((static_cast<uint32_t>(self) - infos_) / kModelInfoStride);
      return ModelLoaded(model) ? someRwObject_ : 0;
    }
    case kCollisionLoaded: return 1;
    case kMatrixUpdate:
    case kFrameUpdate:
    case kAfterMove: return 0;
    case kBoothRwObject: return boothClump_;
    case kRasterLock:
      return static_cast<uint32_t>(args[0]) == raster_ && (word(1) & 0xFF) == 0 && word(2) == 3 ? pixels_ : 0;
    case kRasterUnlock: {
      // What the plug-in painted: a checksum of the deck screen's band.
      uint32_t hash = 2166136261u;
      const uint32_t from = pixels_ + kDeckBandFirstRow * static_cast<uint32_t>(kAtlasStride);
      for (uint32_t i = 0; i < kDeckBandRows * static_cast<uint32_t>(kAtlasStride); ++i)
        hash = (hash ^ Get<uint8_t>(from + i)) * 16777619u;
      char text[64];
      std::snprintf(text, sizeof text, "   deck band %08X", hash);
      world_.Line(std::to_string(world_.frame()) + text);
      return static_cast<uint32_t>(args[0]);
    }
    case kFindTexture: {
      const char* name = reinterpret_cast<const char*>(args[1]);
      return static_cast<uint32_t>(args[0]) == dictionary_ && name && std::strcmp(name, "djbooth") == 0 ? texture_ : 0;
    }
    case kPassBegin:
    case kPassFullFirst:
    case kPassFullSecond:
    case kPassLight:
    case kPassLast:
    case kPassEnd: return 0;
    case kBoneIndex: return static_cast<uint32_t>(PedSkeletonNode(static_cast<int32_t>(word(1))));
    case kWorldToScreen: return 0;
    case kDamage: {
      // The game's own damage: the health goes down by the damage, and a
      // ped the game steers that is still standing turns on its attacker.
      const float damage = FloatOf(args[2]), health = Get<float>(ped + kPedHealthStock);
      if (!(damage > 0.0f)) return 0;
      const float left = std::max(health - damage, 0.0f);
      Put<float>(ped + kPedHealthStock, left);
      const uint32_t attacker = word(0);
      if (left > 0.0f && ped != player_ && attacker && Get<uint32_t>(attacker) == pedVtable_ && !attacks_.count(ped))
        attacks_[ped] = attacker;
      return 1;
    }
    case kMeleeFire: return 1;
    case kRenderStateGet:
      if (args[1]) Put<uint32_t>(args[1], renderStates_[static_cast<int32_t>(word(0))]);
      return 1;
    case kRenderStateSet: renderStates_[static_cast<int32_t>(word(0))] = word(1); return 1;
    case kIm3DTransform: {
      // What the lines are drawn through: the first and the last vertex.
      const uintptr_t v = args[0];
      const auto count = static_cast<int32_t>(word(1));
      if (!v || count < 1) return 0;
      const auto vertex = [&](int32_t i) {
        const uintptr_t at = v + kIm3DVertexSize * static_cast<uint32_t>(i);
        char argb[16];
        std::snprintf(argb, sizeof argb, "%08X", Get<uint32_t>(at + kIm3DVertexArgb));
        std::string text("(");
        text += F(Get<float>(at)) + "," + F(Get<float>(at + 4)) + "," + F(Get<float>(at + 8)) + ")#" + argb;
        return text;
      };
      world_.Line(std::to_string(world_.frame()) + "   im3d " + std::to_string(count) + " vertices " + vertex(0) +
                  " .. " + vertex(count - 1));
      return static_cast<uint32_t>(v);
    }
    case kIm3DRenderLine:
    case kIm3DEnd: return 1;
    case kParticleAdd: return 0;
    case kPadQueryA:
    case kPadQueryB:
    case kJumpJustDown:
      // Held down: what the game's code gets unless the club's hook answers.
      padAsked_ |= 1u << (local - kPadQueryA);
      return 1;
    case kClumpAtomics: {
      // The callback for each atomic until one answers none; the clump.
      const uint32_t clump = word(0);
      if (clump != boothClump_) return clump;
      for (uint32_t atomic : {boothDesk_, boothAtomic_}) {
        // As wide as any call's words: the host copies as many as the form names.
        const uintptr_t words[16] = {atomic, args[2]};
        if (!world_.host().CallGameCodeWide(word(1), AtomicCallback(), 0, words)) break;
      }
      return clump;
    }
    default: return 0;
  }
}

void ClubPiece::Walk(float seconds) {
  for (auto& [ped, motion] : motion_) {
    if (!motion.seeking || Get<int32_t>(ped + kPedState) != kPedStateSeeking) continue;
    const int32_t move = Get<int32_t>(ped + kPedMoveState);
    if (move != kMoveStateWalk && move != kMoveStateRun) continue;
    float pos[3] = {Get<float>(ped + kEntityPos), Get<float>(ped + kEntityPos + 4), Get<float>(ped + kEntityPos + 8)};
    const float dx = motion.seek[0] - pos[0], dy = motion.seek[1] - pos[1];
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float step = (move == kMoveStateRun ? kRunPace : kWalkPace) * seconds;
    if (distance > 0.0f) {
      const float moved = std::min(step, distance);
      pos[0] += dx / distance * moved;
      pos[1] += dy / distance * moved;
      pos[2] += (motion.seek[2] - pos[2]) * (moved / distance);
      for (uint32_t i = 0; i < 3; ++i) Put<float>(ped + kEntityPos + 4 * i, pos[i]);
      // A walking ped turns to where it walks.
      Face(ped, dx, dy);
    }
    if (distance - step <= motion.within) {
      motion.seeking = false;
      Put<int32_t>(ped + kPedState, kPedStateIdle);
      Put<int32_t>(ped + kPedMoveState, kMoveStateStill);
    }
  }
}

void ClubPiece::WriteCall(uint32_t site, uint32_t target) {
  uint8_t call[5] = {0xE8};
  const uint32_t displacement = target - site - 5;
  std::memcpy(call + 1, &displacement, 4);
  world_.host().WriteImage(site, call, sizeof call);
}

// How RenderWare calls the callback of a walk over a clump's atomics: the
// atomic and the walk's data; the callback answers the atomic to go on.
const FakeSpec& ClubPiece::AtomicCallback() {
  static const FakeSpec f{"the walk's atomic callback", false, "oo"};
  return f;
}

// The game's code asks the pad at one of its calls of each query the club
// watches, every frame; the trace says, when it changes, what it got and
// whether the query itself was asked (the club's hook may answer first).
void ClubPiece::AskPad() {
  const struct {
    uint32_t site;
    const char* fake;
    const char* what;
  } queries[] = {{kJumpSite, "CPad::JumpJustDown", "jump"},
                 {kPadQueryASite, "pad query (true/false) of the club's lock A", "lock A"},
                 {kPadQueryBSite, "pad query (true/false) of the club's lock B", "lock B"}};
  const uint32_t bits[3] = {1u << (kJumpJustDown - kPadQueryA), 1u << 0, 1u << 1};
  std::string note = "club: the game's pad queries:";
  for (size_t i = 0; i < 3; ++i) {
    padAsked_ = 0;
    const bool on = RunCall(queries[i].site, queries[i].fake, world_.pad(), {}) & 0xFF;
    note += std::string(i ? ", " : " ") + queries[i].what + ((padAsked_ & bits[i]) ? " asked -> " : " held back -> ") +
            (on ? "true" : "false");
  }
  if (note == padNote_) return;
  padNote_ = note;
  world_.Note(note);
}

// The game's E8 call at the site, to whatever it calls now (the game's
// routine, or the plug-in's hook written over the call).
uint32_t ClubPiece::RunCall(uint32_t site, const char* fake, uint32_t self, const std::vector<uint32_t>& args) {
  if (Get<uint8_t>(site) != 0xE8) return 0;
  const uint32_t target = site + 5 + Get<uint32_t>(site + 1);
  return world_.host().CallGameCode(target, FakeSpecs()[static_cast<size_t>(FindFake(fake))], self, args.data());
}

void ClubPiece::Face(uint32_t ped, float dx, float dy) {
  const double heading = Atan2(-static_cast<double>(dx), static_cast<double>(dy));
  const auto c = static_cast<float>(Cosine(heading)), s = static_cast<float>(Sine(heading));
  Put<float>(ped + kPedRotationCur, static_cast<float>(heading));
  Put<float>(ped + kPedRotationDest, static_cast<float>(heading));
  Put<float>(ped + kEntityRight, c);
  Put<float>(ped + kEntityRight + 4, s);
  Put<float>(ped + kEntityUp, -s);
  Put<float>(ped + kEntityUp + 4, c);
}

// The peds of the pool that stand in the world with their collision on,
// but for the one asked about.
std::vector<uint32_t> ClubPiece::Bodies(uint32_t but) const {
  std::vector<uint32_t> bodies;
  if (!pools_) return bodies;
  for (int32_t i = 0; i < pools_->pedSlots(); ++i) {
    const uint32_t ped = pools_->PedAt(i);
    if (ped && ped != but && (Get<uint8_t>(ped + kEntityFlags51) & kCollisionFlag)) bodies.push_back(ped);
  }
  return bodies;
}

void ClubPiece::BeforeEvents(uint64_t frame, float seconds) {
  const std::vector<Input>& inputs = world_.scenario().inputs;
  for (; nextInput_ < inputs.size() && inputs[nextInput_].frame <= frame; ++nextInput_) {
    const Input& in = inputs[nextInput_];
    if (in.kind == InputKind::PlayerWalk) {
      walkTo_[0] = in.point[0];
      walkTo_[1] = in.point[1];
      if (!walking_) world_.host().SetKey(kForwardKey, InputKind::KeyDown);
      walking_ = true;
      world_.Line(std::to_string(frame) + "   player walks to (" + F(walkTo_[0]) + "," + F(walkTo_[1]) + ")");
    } else if (in.kind == InputKind::PlayerHit) {
      Punch(static_cast<float>(in.key));
    } else if (in.kind == InputKind::PlayerSwing) {
      Swing(player_, NearestInFront(player_));
    }
  }
  if (walking_) WalkPlayer(seconds);
  Attack(seconds);
  BlendIn(seconds);
}

// The blends move by their deltas, between unblended and whole; a faded
// animation stays on its clump.
void ClubPiece::BlendIn(float seconds) {
  for (const auto& [clump, chain] : chains_)
    for (uint32_t a : chain) {
      const float amount = Get<float>(a + kAssocBlendAmount) + Get<float>(a + kAssocBlendDelta) * seconds;
      Put<float>(a + kAssocBlendAmount, std::clamp(amount, 0.0f, 1.0f));
    }
}

// The guests as the game draws them after the scene's objects: each visible
// ped of the club's posed where it stands, then through the ped-render
// event, in the pool's order.
void ClubPiece::Draw() {
  if (!pools_) return;
  for (int32_t i = 0; i < pools_->pedSlots(); ++i) {
    const uint32_t ped = pools_->PedAt(i);
    if (!ped || Get<uint32_t>(ped) != pedVtable_ || !(Get<uint8_t>(ped + kEntityFlags52) & kVisibleFlag)) continue;
    world_.PoseStanding(ped);
    world_.host().FireEvent(Event::PedRender, ped);
  }
}

// The player walks on while the forward key is held; a body in his way
// stops him, and he goes on when it has made room.
void ClubPiece::WalkPlayer(float seconds) {
  const float pos[3] = {Get<float>(player_ + kEntityPos), Get<float>(player_ + kEntityPos + 4),
                        Get<float>(player_ + kEntityPos + 8)};
  const float dx = walkTo_[0] - pos[0], dy = walkTo_[1] - pos[1];
  const float distance = std::sqrt(dx * dx + dy * dy);
  const float step = kWalkPace * seconds;
  if (distance <= step) {
    Put<float>(player_ + kEntityPos, walkTo_[0]);
    Put<float>(player_ + kEntityPos + 4, walkTo_[1]);
    walking_ = false;
    world_.host().SetKey(kForwardKey, InputKind::KeyUp);
    world_.Line(std::to_string(world_.frame()) + "   player arrived at (" + F(walkTo_[0]) + "," + F(walkTo_[1]) + ")");
    return;
  }
  // While the game's controls are taken from him, the key moves nothing.
  if (world_.pad() && Get<uint16_t>(world_.pad() + kPadDisablePlayerControls)) return;
  const float ux = dx / distance, uy = dy / distance;
  Face(player_, ux, uy);
  const float next[2] = {pos[0] + ux * step, pos[1] + uy * step};
  for (uint32_t body : Bodies(player_)) {
    const float bx = Get<float>(body + kEntityPos), by = Get<float>(body + kEntityPos + 4),
                bz = Get<float>(body + kEntityPos + 8);
    const float gx = bx - next[0], gy = by - next[1];
    const bool ahead = (bx - pos[0]) * ux + (by - pos[1]) * uy > 0.0f;
    if (ahead && std::fabs(bz - pos[2]) < 1.0f && gx * gx + gy * gy < kBodyGap * kBodyGap) {
      if (blockedBy_ != body)
        world_.Line(std::to_string(world_.frame()) + "   player pushes against " + world_.NameOf(body));
      blockedBy_ = body;
      return;
    }
  }
  blockedBy_ = 0;
  Put<float>(player_ + kEntityPos, next[0]);
  Put<float>(player_ + kEntityPos + 4, next[1]);
}

// The bodies within reach in front of the ped, nearest first.
std::vector<uint32_t> ClubPiece::InFront(uint32_t ped) const {
  const float px = Get<float>(ped + kEntityPos), py = Get<float>(ped + kEntityPos + 4),
              pz = Get<float>(ped + kEntityPos + 8);
  const double heading = Get<float>(ped + kPedRotationCur);
  const auto fx = static_cast<float>(-Sine(heading)), fy = static_cast<float>(Cosine(heading));
  std::vector<std::pair<float, uint32_t>> near;
  for (uint32_t body : Bodies(ped)) {
    const float dx = Get<float>(body + kEntityPos) - px, dy = Get<float>(body + kEntityPos + 4) - py;
    if (std::fabs(Get<float>(body + kEntityPos + 8) - pz) >= 1.0f || dx * fx + dy * fy <= 0.0f) continue;
    if (dx * dx + dy * dy < kPunchReach * kPunchReach) near.push_back({dx * dx + dy * dy, body});
  }
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> bodies;
  for (const auto& n : near) bodies.push_back(n.second);
  return bodies;
}

uint32_t ClubPiece::NearestInFront(uint32_t ped) const {
  const std::vector<uint32_t> bodies = InFront(ped);
  return bodies.empty() ? 0 : bodies.front();
}

// The player's punch: the nearest body within reach in front of him takes
// it through the game's damage call.
void ClubPiece::Punch(float damage) {
  const uint32_t victim = NearestInFront(player_);
  const std::string at = std::to_string(world_.frame()) + "   player punches ";
  if (!victim) {
    world_.Line(at + "the air");
    return;
  }
  const uint32_t landed =
      RunCall(kDamageSites[0], "ped damage routine", victim, {player_, kWeaponUnarmed, Bits(damage), 0, 0}) & 0xFF;
  world_.Line(at + world_.NameOf(victim) + " damage=" + F(damage) + (landed ? " landed" : " refused") +
              " health=" + F(Get<float>(victim + kPedHealthStock)));
}

// Peds told to attack another go for it and swing at it once in reach,
// through the game's melee fire call.
void ClubPiece::Attack(float seconds) {
  // A copy: the plug-in's hook behind a swing may give orders that change
  // the attacks.
  const std::map<uint32_t, uint32_t> attacks = attacks_;
  for (const auto& [ped, target] : attacks) {
    if (!target || Get<float>(ped + kPedHealthStock) <= 0.0f) continue;
    auto m = motion_.find(ped);
    if (m != motion_.end() && m->second.seeking) continue;
    const float dx = Get<float>(target + kEntityPos) - Get<float>(ped + kEntityPos),
                dy = Get<float>(target + kEntityPos + 4) - Get<float>(ped + kEntityPos + 4);
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance > 0.0f) Face(ped, dx, dy);
    float& due = swingDue_[ped];
    if (distance > kPunchReach) {
      const float moved = std::min(kRunPace * seconds, distance - kBodyGap);
      if (moved > 0.0f) {
        Put<float>(ped + kEntityPos, Get<float>(ped + kEntityPos) + dx / distance * moved);
        Put<float>(ped + kEntityPos + 4, Get<float>(ped + kEntityPos + 4) + dy / distance * moved);
      }
      continue;
    }
    due -= seconds;
    if (due > 0.0f) continue;
    due = kSwingEvery;
    if (fists_)
      Strike(ped);
    else
      Swing(ped, target);
  }
}

// A swing through the game's melee fire call; a blow it lets go lands on
// the target, if any, through its damage call.
void ClubPiece::Swing(uint32_t ped, uint32_t target) {
  for (uint32_t i = 0; i < 3; ++i) Put<float>(blowFrom_ + 4 * i, Get<float>(ped + kEntityPos + 4 * i));
  const uint32_t fired = RunCall(kMeleeFireSites[0], "melee fire routine", weapon_, {ped, blowFrom_}) & 0xFF;
  std::string line = std::to_string(world_.frame()) + "   " + world_.NameOf(ped) + " swings at " +
                     (target ? world_.NameOf(target) : std::string("the air")) + (fired ? " fired" : " held");
  if (fired && target) {
    const uint32_t landed = RunCall(kDamageSites[0], "ped damage routine", target,
                                    {ped, kWeaponUnarmed, Bits(kBlowDamage), kBlowPiece, kBlowDirection}) &
                            0xFF;
    line += std::string(landed ? ", landed" : ", refused") + " health=" + F(Get<float>(target + kPedHealthStock));
  }
  world_.Line(line);
}

// A fist strike of the game's fight code: every body within reach in front
// of the striker takes it through the game's damage call, its target or
// not, without the melee fire.
void ClubPiece::Strike(uint32_t ped) {
  std::string line = std::to_string(world_.frame()) + "   " + world_.NameOf(ped) + " strikes";
  const std::vector<uint32_t> bodies = InFront(ped);
  if (bodies.empty()) line += " the air";
  for (size_t i = 0; i < bodies.size(); ++i) {
    const uint32_t body = bodies[i];
    const uint32_t landed = RunCall(kStrikeSite, "ped damage routine", body,
                                    {ped, kWeaponUnarmed, Bits(kBlowDamage), kBlowPiece, kBlowDirection}) &
                            0xFF;
    line += std::string(i ? ", " : " ") + world_.NameOf(body) + (landed ? " landed" : " refused") +
            " health=" + F(Get<float>(body + kPedHealthStock));
  }
  world_.Line(line);
}

void ClubPiece::AfterFrame(uint64_t, float seconds) {
  AskPad();
  for (auto it = loading_.begin(); it != loading_.end();) {
    if (--it->second > 0) {
      ++it;
      continue;
    }
    loaded_.insert(it->first);
    it = loading_.erase(it);
  }
  for (auto it = blockLoading_.begin(); it != blockLoading_.end();) {
    const int32_t block = it->first;
    if (--it->second > 0) {
      ++it;
      continue;
    }
    ++it;
    LoadAnimBlock(block);
  }
  Walk(seconds);
  SetTimeStep(seconds * 50.0f);
}

}  // namespace scenario
