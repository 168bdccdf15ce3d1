#pragma once
// The game's entities as the render-time bounce sees them: the entity base,
// vehicles (automobile and bike wheel frames), peds, cutscene objects, and the
// model info entries. Only the fields the plug-in uses, each offset pinned.
//
// The classes do not derive from each other: each holds its base as its first
// member, so that every one stays standard-layout and its offsets can be
// checked.
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"
#include "game/rw_types.h"

struct CEntity {
  uint32_t vtable;
  game::RwMatrix placement;  // forward in "up", vertical in "at"
  uint8_t unused44[0x08];
  game::Ptr32<game::RwObjectHeader> rwObject;
  uint8_t typeAndStatus;  // entity type in the low 3 bits
  uint8_t flags51;        // bit 0x01: collision
  uint8_t flags52;        // bit 0x04: visible
  uint8_t flags53;
  uint8_t unused54[0x06];
  uint16_t randomSeed;  // the entity's own random-seed word
  int16_t modelIndex;
  uint8_t unused5E;
  uint8_t area;  // the interior the entity belongs to
};
static_assert(offsetof(CEntity, placement) == 0x04);
static_assert(offsetof(CEntity, placement) + offsetof(game::RwMatrix, up) == 0x14);
static_assert(offsetof(CEntity, placement) + offsetof(game::RwMatrix, at) == 0x24);
static_assert(offsetof(CEntity, placement) + offsetof(game::RwMatrix, pos) == 0x34);
static_assert(offsetof(CEntity, rwObject) == 0x4C);
static_assert(offsetof(CEntity, typeAndStatus) == 0x50);
static_assert(offsetof(CEntity, flags51) == 0x51);
static_assert(offsetof(CEntity, flags52) == 0x52);
static_assert(offsetof(CEntity, flags53) == 0x53);
static_assert(offsetof(CEntity, randomSeed) == 0x5A);
static_assert(offsetof(CEntity, modelIndex) == 0x5C);
static_assert(offsetof(CEntity, area) == 0x5F);

constexpr uint8_t kEntityCollisionFlag = 0x01;  // of flags51
constexpr uint8_t kEntityVisibleFlag = 0x04;    // of flags52
constexpr uint8_t kEntityRemoveFlag = 0x80;     // of flags53: the game deletes the entity soon
constexpr uint8_t kVehicleEngineOnFlag = 0x10;  // of CVehicle::flags1F9
constexpr uint8_t kVehicleHandbrakeFlag = 0x20;  // of CVehicle::flags1F9
constexpr uint8_t kVehicleJackedFlag = 0x10;    // of CVehicle::flags1FB

// The entity's status: the high five bits of its type and status byte.
constexpr uint8_t kEntityStatusSimple = 2;  // on its rails
constexpr uint8_t kEntityStatusPhysics = 3;
constexpr uint8_t kEntityStatusWrecked = 5;
inline uint8_t EntityStatus(const CEntity* entity) { return entity->typeAndStatus >> 3; }

// The slot of an entity's vtable that sets its model index (thiscall, the
// model as its argument).
constexpr uint32_t kEntitySetModelIndexSlot = 3;

// The entity types the scenery code tells apart.
constexpr uint8_t kEntityTypeMask = 0x07;
constexpr uint8_t kEntityBuilding = 1;
constexpr uint8_t kEntityObject = 4;

inline uint8_t EntityType(const CEntity* entity) { return entity->typeAndStatus & kEntityTypeMask; }

// The game's vehicle class numbers (the vehicle's type field and the vehicle
// model info's type).
enum VehicleClass : int32_t {
  kVehicleAutomobile = 0,
  kVehicleBoat = 1,
  kVehicleTrain = 2,
  kVehicleHeli = 3,
  kVehiclePlane = 4,
  kVehicleBike = 5,
};

struct CPed;
struct CFire;

struct CVehicle {
  CEntity entity;
  uint8_t unused60[0x70 - sizeof(CEntity)];
  game::RwV3d moveSpeed;  // per 1/50 s
  game::RwV3d turnSpeed;
  uint8_t unused88[0xE6 - 0x88];
  // What the physics found the vehicle touching in its last step: the
  // number of collision records and the entity of each of the first six.
  uint8_t collisionCount;
  uint8_t unusedE7;
  game::Ptr32<CEntity> touched[6];
  uint8_t unused100[0x128 - 0x100];
  // The autopilot: its route nodes, the curve it drives (entered and to
  // spend, game ms), its links, directions (+1 or -1) and lanes.
  int32_t currentNode;
  int32_t nextNode;
  int32_t previousNode;
  int32_t curveEntered;
  int32_t curveTime;
  int32_t currentLink;
  int32_t nextLink;
  uint8_t unused144[0x148 - 0x144];
  uint32_t antiReverseTimer;  // game ms; the stock AI backs up when it is long past
  uint8_t unused14C[0x151 - 0x14C];
  int8_t currentDirection;
  int8_t nextDirection;
  int8_t currentLane;
  int8_t nextLane;
  int8_t drivingStyle;
  int8_t carMission;
  int8_t tempAction;
  uint32_t tempActionEnd;  // game ms
  float curveSpeed;     // what the curve timing divides by
  uint8_t cruiseSpeed;  // of the autopilot
  uint8_t unused161[0x1A8 - 0x161];
  game::Ptr32<CPed> driver;  // null without a driver
  game::Ptr32<CPed> passengers[8];
  uint8_t passengerCount;
  uint8_t pedsGettingIn;    // how many are on their way in
  uint8_t gettingInFlags;   // a bit per door
  uint8_t gettingOutFlags;  // a bit per door
  uint8_t unused1D0[0x1D2 - 0x1D0];
  uint16_t word1D2;  // 0 for a vehicle the burn-out explosion may take
  uint8_t unused1D4[0x1E8 - 0x1D4];
  // The fire and health fields move with some builds of the multiplayer
  // client's patches; read them only once the game's code shows them here.
  game::Ptr32<CFire> fire;
  float steerAngle;
  float gasPedal;
  float brakePedal;
  uint8_t unused1F8;
  uint8_t flags1F9;  // bit 0x10: engine on; bit 0x20: handbrake
  uint8_t unused1FA;
  uint8_t flags1FB;  // bit 0x10: being car-jacked
  uint8_t unused1FC[0x204 - 0x1FC];
  float health;
  uint8_t unused208[0x230 - 0x208];
  int32_t doorLock;  // 3: locked for everyone but its occupants
  uint8_t unused234[0x238 - 0x234];
  // What the car last hit (a collision too); the game leaves it pointing at
  // entities long gone, so it is read only after a readable-memory test.
  game::Ptr32<CEntity> lastHitEntity;
  uint8_t unused23C[0x29C - 0x23C];
  int32_t vehicleType;
};
static_assert(offsetof(CVehicle, moveSpeed) == 0x70);
static_assert(offsetof(CVehicle, turnSpeed) == 0x7C);
static_assert(offsetof(CVehicle, collisionCount) == 0xE6);
static_assert(offsetof(CVehicle, touched) == 0xE8);
static_assert(offsetof(CVehicle, currentNode) == 0x128);
static_assert(offsetof(CVehicle, curveEntered) == 0x134);
static_assert(offsetof(CVehicle, curveTime) == 0x138);
static_assert(offsetof(CVehicle, currentLink) == 0x13C);
static_assert(offsetof(CVehicle, nextLink) == 0x140);
static_assert(offsetof(CVehicle, currentDirection) == 0x151);
static_assert(offsetof(CVehicle, nextLane) == 0x154);
static_assert(offsetof(CVehicle, antiReverseTimer) == 0x148);
static_assert(offsetof(CVehicle, tempAction) == 0x157);
static_assert(offsetof(CVehicle, tempActionEnd) == 0x158);
static_assert(offsetof(CVehicle, curveSpeed) == 0x15C);
static_assert(offsetof(CVehicle, cruiseSpeed) == 0x160);
static_assert(offsetof(CVehicle, driver) == 0x1A8);
static_assert(offsetof(CVehicle, passengers) == 0x1AC);
static_assert(offsetof(CVehicle, passengerCount) == 0x1CC);
static_assert(offsetof(CVehicle, pedsGettingIn) == 0x1CD);
static_assert(offsetof(CVehicle, gettingOutFlags) == 0x1CF);
static_assert(offsetof(CVehicle, word1D2) == 0x1D2);
static_assert(offsetof(CVehicle, fire) == 0x1E8);
static_assert(offsetof(CVehicle, steerAngle) == 0x1EC);
static_assert(offsetof(CVehicle, gasPedal) == 0x1F0);
static_assert(offsetof(CVehicle, brakePedal) == 0x1F4);
static_assert(offsetof(CVehicle, flags1F9) == 0x1F9);
static_assert(offsetof(CVehicle, flags1FB) == 0x1FB);
static_assert(offsetof(CVehicle, health) == 0x204);
static_assert(offsetof(CVehicle, doorLock) == 0x230);
static_assert(offsetof(CVehicle, lastHitEntity) == 0x238);
static_assert(offsetof(CVehicle, vehicleType) == 0x29C);
static_assert(sizeof(CVehicle) == 0x2A0);

constexpr int32_t kDoorLockCityCar = 3;
// The entity status of a vehicle driven by a player and of one its driver
// left.
constexpr uint8_t kEntityStatusPlayer = 0;
constexpr uint8_t kEntityStatusAbandoned = 4;
constexpr uint8_t kEntityVehicle = 2;

// The slot of every vehicle class's vtable that holds its BlowUpCar
// (thiscall, the culprit entity as its argument): slot 32, byte offset 0x80,
// in 1.0 EN and Steam alike.
constexpr uint32_t kBlowUpCarSlot = 32;

// Wheel frames 1..6 of an automobile (entry 0 is another part).
struct CAutomobile {
  CVehicle vehicle;
  uint8_t unused2A0[0x394 - sizeof(CVehicle)];
  game::Ptr32<game::RwFrame> frames[7];
  uint8_t unused3B0[0x560 - 0x3B0];
  float blowUpTimer;  // ms a burning car has burnt
  uint8_t unused564[0x5A4 - 0x564];
  game::Ptr32<CEntity> fireCulprit;  // what set the car on fire
  uint8_t unused5A8[0x5C4 - 0x5A8];
  uint8_t wheelsOnGround;
};
static_assert(offsetof(CAutomobile, frames) + 4 * 1 == 0x398);
static_assert(offsetof(CAutomobile, frames) + 4 * 6 == 0x3AC);
static_assert(offsetof(CAutomobile, blowUpTimer) == 0x560);
static_assert(offsetof(CAutomobile, fireCulprit) == 0x5A4);
static_assert(offsetof(CAutomobile, wheelsOnGround) == 0x5C4);
static_assert(sizeof(CAutomobile) <= 1500);  // one slot of the vehicle pool

// Frames 4 and 5 of a bike are its front and rear wheels.
struct CBike {
  CVehicle vehicle;
  game::Ptr32<game::RwFrame> frames[6];
};
static_assert(offsetof(CBike, frames) + 4 * 4 == 0x2B0);
static_assert(offsetof(CBike, frames) + 4 * 5 == 0x2B4);

// An animation's keyframes; only its length is read.
struct CAnimBlendHierarchy {
  uint8_t unused00[0x20];
  float totalLength;  // seconds
};
static_assert(offsetof(CAnimBlendHierarchy, totalLength) == 0x20);

// A running animation of a ped. A clump's associations form a list: link
// holds the address of the next association's own link field (so the next
// association starts 4 bytes before it), 0 at the end.
struct CAnimBlendAssociation {
  uint32_t vtable;
  uint32_t link;
  uint8_t unused08[0x0E - 0x08];
  uint16_t groupId;
  uint8_t unused10[0x14 - 0x10];
  game::Ptr32<CAnimBlendHierarchy> hierarchy;
  float blendAmount;
  float blendDelta;
  float currentTime;
  float speed;
  uint8_t unused28[0x2C - 0x28];
  int16_t animId;
  uint16_t flags;
};
static_assert(offsetof(CAnimBlendAssociation, link) == 0x04);
static_assert(offsetof(CAnimBlendAssociation, groupId) == 0x0E);
static_assert(offsetof(CAnimBlendAssociation, hierarchy) == 0x14);
static_assert(offsetof(CAnimBlendAssociation, blendAmount) == 0x18);
static_assert(offsetof(CAnimBlendAssociation, blendDelta) == 0x1C);
static_assert(offsetof(CAnimBlendAssociation, currentTime) == 0x20);
static_assert(offsetof(CAnimBlendAssociation, speed) == 0x24);
static_assert(offsetof(CAnimBlendAssociation, animId) == 0x2C);
static_assert(offsetof(CAnimBlendAssociation, flags) == 0x2E);

constexpr uint32_t kAnimLinkOffset = offsetof(CAnimBlendAssociation, link);

// The game's fire object; only the entity it burns is read.
struct CFire {
  uint8_t unused00[0x10];
  game::Ptr32<CEntity> entity;
};
static_assert(offsetof(CFire, entity) == 0x10);

// One of a ped's ten weapon slots; only the weapon type is read.
struct CWeaponSlot {
  int32_t type;  // 0 unarmed
  uint8_t unused04[0x18 - 0x04];
};
static_assert(sizeof(CWeaponSlot) == 0x18);
constexpr int32_t kPedWeaponSlots = 10;

struct CPed {
  CEntity entity;
  uint8_t unused60[0x64 - sizeof(CEntity)];
  int32_t audioEntity;  // the ped's entity index in the audio manager; negative: none
  uint8_t unused68[0x70 - 0x68];
  game::RwV3d moveSpeed;
  uint8_t unused7C[0x14E - 0x7C];
  // Flag bytes the club sets on its peds: 0x02 of flags14E and 0x01 of
  // flags150 (see the club's ped code for what each one keeps away).
  uint8_t flags14E;
  uint8_t unused14F;
  uint8_t flags150;
  uint8_t unused151[0x160 - 0x151];
  uint8_t byte160;
  uint8_t unused161[0x164 - 0x161];
  // Two state words (the ped's objective among them) that stopping a ped
  // where it stands clears.
  uint32_t word164;
  uint32_t word168;
  uint8_t unused16C[0x170 - 0x16C];
  game::Ptr32<CVehicle> otherVehicle;  // used when vehicle is null
  uint8_t unused174[0x18C - 0x174];
  uint32_t word18C;
  uint8_t unused190[0x1F8 - 0x190];
  game::Ptr32<CAnimBlendAssociation> animation;
  uint8_t unused1FC[0x244 - 0x1FC];
  int32_t pedState;
  int32_t previousState;
  int32_t moveState;  // 1 still
  // The stock health field lies at 0x354, just before the armour; the
  // multiplayer client moves it (see kPedHealthOffsetStock).
  uint8_t unused250[0x358 - 0x250];
  float armour;
  uint8_t unused35C[0x374 - 0x35C];
  float rotationCur;   // heading, radians
  float rotationDest;  // the heading it turns to
  uint8_t unused37C[0x3A8 - 0x37C];
  game::Ptr32<CVehicle> vehicle;
  uint8_t inVehicle;
  uint8_t unused3AD[0x3D4 - 0x3AD];
  int32_t pedType;  // 0 for the player
  uint8_t unused3D8[0x408 - 0x3D8];
  CWeaponSlot weapons[kPedWeaponSlots];
  uint8_t unused4F8[0x504 - 0x4F8];
  uint8_t activeWeaponSlot;
  uint8_t unused505[0x5BC - 0x505];
  uint32_t word5BC;
  uint8_t unused5C0[0x5DC - 0x5C0];
  uint8_t byte5DC;
};
static_assert(offsetof(CPed, audioEntity) == 0x64);
static_assert(offsetof(CPed, moveSpeed) == 0x70);
static_assert(offsetof(CPed, flags14E) == 0x14E);
static_assert(offsetof(CPed, flags150) == 0x150);
static_assert(offsetof(CPed, byte160) == 0x160);
static_assert(offsetof(CPed, word164) == 0x164);
static_assert(offsetof(CPed, word168) == 0x168);
static_assert(offsetof(CPed, otherVehicle) == 0x170);
static_assert(offsetof(CPed, word18C) == 0x18C);
static_assert(offsetof(CPed, animation) == 0x1F8);
static_assert(offsetof(CPed, pedState) == 0x244);
static_assert(offsetof(CPed, previousState) == 0x248);
static_assert(offsetof(CPed, moveState) == 0x24C);
static_assert(offsetof(CPed, armour) == 0x358);
static_assert(offsetof(CPed, rotationCur) == 0x374);
static_assert(offsetof(CPed, rotationDest) == 0x378);
static_assert(offsetof(CPed, vehicle) == 0x3A8);
static_assert(offsetof(CPed, inVehicle) == 0x3AC);
static_assert(offsetof(CPed, pedType) == 0x3D4);
static_assert(offsetof(CPed, weapons) == 0x408);
static_assert(offsetof(CPed, activeWeaponSlot) == 0x504);
static_assert(offsetof(CPed, word5BC) == 0x5BC);
static_assert(offsetof(CPed, byte5DC) == 0x5DC);
static_assert(sizeof(CPed) <= 1752);  // one slot of the ped pool

// One player of the game's player table (CWorld::Players); only its ped and
// its state byte are used.
struct CPlayerInfo {
  game::Ptr32<CPed> ped;
  uint8_t unused04[0xCC - 0x04];
  uint8_t state;  // 0 playing
};
static_assert(offsetof(CPlayerInfo, state) == 0xCC);

// The game's animation blocks (the .ifp files) as its block table holds them.
struct CAnimBlock {
  uint8_t unused00[0x14];  // the name
  uint8_t loaded;
  uint8_t unused15[0x20 - 0x15];
};
static_assert(offsetof(CAnimBlock, loaded) == 0x14);
static_assert(sizeof(CAnimBlock) == 0x20);

// One animation group of the game's association group table; a group whose
// associations word is 0 has not been created yet.
struct CAnimBlendAssocGroup {
  uint32_t unused00;
  uint32_t associations;
  uint8_t unused08[0x14 - 0x08];
};
static_assert(sizeof(CAnimBlendAssocGroup) == 0x14);

// The health (f32) and fire (CFire pointer) fields are not members: the
// multiplayer client moves them, so the club reads their offsets out of the
// game's code. These are the game's own places; the client swaps the two.
constexpr int32_t kPedHealthOffsetStock = 0x354;  // 852
constexpr int32_t kPedFireOffsetStock = 0x524;    // 1316
// Bytes from a ped's start that hold either field in either layout.
constexpr uint32_t kPedLayoutFieldReach = kPedFireOffsetStock + 4;

// The ped state of a ped standing idle and the move state of one standing still.
constexpr int32_t kPedStateIdle = 1;
constexpr int32_t kPedMoveStateStill = 1;

// The slot of every entity's vtable that holds its deleting destructor
// (thiscall, one argument: 1 frees the memory).
constexpr uint32_t kDeletingDestructorSlot = 2;

// The two ped states the game counts as dead.
constexpr int32_t kPedStateDie = 54;
constexpr int32_t kPedStateDead = 55;

struct CCutsceneObject {
  CEntity entity;
  uint8_t unused60[0x198 - sizeof(CEntity)];
  game::Ptr32<game::RwFrame> attachFrame;
  game::Ptr32<CCutsceneObject> attachment;
};
static_assert(offsetof(CCutsceneObject, attachFrame) == 0x198);
static_assert(offsetof(CCutsceneObject, attachment) == 0x19C);

struct CColModel {
  uint8_t unused00[0x10];
  game::RwV3d boxMin;
  game::RwV3d boxMax;
};
static_assert(offsetof(CColModel, boxMin) == 0x10);
static_assert(offsetof(CColModel, boxMax) == 0x1C);

// A model info entry; vehicleType is valid only when type is kModelInfoVehicle.
// The name is read at most 21 characters long.
struct CModelInfo {
  uint32_t vtable;
  char name[21];  // not necessarily terminated
  uint8_t type;
  uint8_t unused1A[0x02];
  game::Ptr32<CColModel> colModel;
  uint8_t unused20[0x3C - 0x20];
  int32_t vehicleType;
  uint8_t unused40[0x02];
  uint8_t flags42;  // bit 0x04: see IsModelInfoFlagged
};
static_assert(offsetof(CModelInfo, name) == 0x04);
static_assert(offsetof(CModelInfo, type) == 0x19);
static_assert(offsetof(CModelInfo, colModel) == 0x1C);
static_assert(offsetof(CModelInfo, vehicleType) == 0x3C);
static_assert(offsetof(CModelInfo, flags42) == 0x42);

// The slot of a model info entry's vtable that answers its RW object
// (thiscall, no argument); null until the model is loaded.
constexpr uint32_t kModelInfoRwObjectSlot = 5;

constexpr uint8_t kModelInfoVehicle = 6;
constexpr int32_t kModelInfoCount = 6500;
