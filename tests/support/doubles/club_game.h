#pragma once
// The game as the club's crowd meets it on 1.0 EN, laid out in the synthetic
// game at the addresses the plug-in reads:
// - the ped pool (1752-byte slots, flag bytes, handles), peds with clumps,
//   their health and fire fields at either layout and the three code
//   operands that name those fields;
// - recording fakes of the ped routines the club calls: the idle stop, world
//   add and removal, the deleting destructor in vtable slot 2 and the model
//   setter in slot 3, the objective, seek, move state and heading, the
//   visibility test, ped creation and the streaming requests;
// - a model info table (behind its code operand) whose models load some
//   frames after their request; the animation block table with "strip" and
//   "riot", their streaming base in the code, and the association group
//   table; animation association chains behind the blend fakes;
// - pad 0, the local player in the ped pool and the player table, and a
//   line-of-sight test over wall segments;
// - the game's ped-comment code as the chatter checks it, the queue (a fake
//   of its add routine recording each comment), its hold byte, the audio
//   manager's ready byte and the listener position;
// - a frame step that loads what was requested and walks every ped that was
//   sent somewhere towards its seek point.
// The values the game itself would hold there (the streaming base, block
// numbers, load delays) are made up: it is a stand-in, not the game. Shared
// by the club's tests and the simulator; one at a time per process.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/entity.h"
#include "game/pad.h"
#include "game/ped_comment.h"
#include "game/pool.h"
#include "game/rw_types.h"
#include "platform/diagnostics.h"
#include "sim/scenario/club_interior.h"
#include "sim/synthetic_game.h"

namespace sim {

// One blend the club asked the game for.
struct BlendCall {
  const game::RwObjectHeader* clump;
  int32_t group;
  int32_t anim;
  float blendSpeed;
};

// One order the club gave a ped, in the order given.
struct PedOrder {
  enum Kind : uint8_t { Objective, Seek, MoveState, Heading };
  const CPed* ped = nullptr;
  Kind kind = Objective;
  int32_t value = 0;  // the objective or the move state
  game::RwV3d point{};
  float number = 0.0f;  // the seek's arrival distance or the heading
};

// One line-of-sight question.
struct SightCall {
  game::RwV3d from;
  game::RwV3d to;
  bool flags[7];  // buildings, vehicles, peds, objects, dummies, ignore see-through, ignore some objects
  bool clear;
};

// One ped creation the club asked for.
struct AddPedCall {
  int32_t pedType;
  int32_t model;
  game::RwV3d position;
  int32_t flags;
  CPed* made;
};

// A ped the game is walking somewhere: the objective fake puts it in this
// state, arrival or the idle stop take it out again.
constexpr int32_t kSimPedStateSeeking = 12;

class ClubGame {
 public:
  // A 1.0 EN game laid out in `game` (which outlives this), with an empty
  // ped pool of `slots` slots and the stock layout in its code.
  explicit ClubGame(SyntheticGame& game, int32_t slots = 8);
  ~ClubGame();
  ClubGame(const ClubGame&) = delete;
  ClubGame& operator=(const ClubGame&) = delete;

  SyntheticGame& game() { return game_; }

  // ---- the ped pool
  // A ped in the first free slot, whose flag byte counts one more reuse: a
  // clump, the model, health 100 at the world's layout, no fire, the
  // world's vtable, in the world and on screen. Null when the pool is full.
  CPed* AddPed(int16_t model = 7);
  int32_t HandleOf(const CPed* ped) const;
  int32_t IndexOf(const CPed* ped) const;
  CPed* PedAt(int32_t index) const;
  // The slot becomes free; its ped's handle no longer resolves.
  void FreeSlot(const CPed* ped);
  // The slot is taken again by a new ped (the old handle goes stale).
  void ReuseSlot(const CPed* ped);
  game::Pool& pool() { return *pool_; }
  // The game's pool pointer is null.
  void RemovePool();
  // Peds the game's creation made, in order.
  std::vector<CPed*> CreatedPeds() const;

  // ---- the local player
  // A player-type ped at the position, answered by FindPlayerPed and held
  // by the player table. One per world; a second call moves it.
  CPed* AddPlayer(game::RwV3d position);
  CPed* player() const { return player_; }
  CPlayerInfo& playerInfo() { return *playerInfo_; }
  // FindPlayerPed answers null (the pool still holds the player).
  bool findPlayerAnswersNull = false;
  CPad& pad() { return *pad_; }
  // CPad::GetPad answers null.
  bool padMissing = false;

  // ---- the layout
  // Writes the three operands of the game's code.
  void SetOperands(int32_t health, int32_t fire, int32_t fire2);
  // The operands and the field offsets the world writes health and fire at:
  // the stock (852, 1316) or the multiplayer client's (1316, 852).
  void UseMovedLayout(bool moved);
  // vcmp-game.dll is loaded (or not).
  void LoadVcmp(bool loaded);
  int32_t healthOffset() const { return healthOffset_; }
  int32_t fireOffset() const { return fireOffset_; }
  void SetHealth(CPed* ped, float health);
  float Health(const CPed* ped) const;
  void SetFire(CPed* ped, uint32_t fire);
  uint32_t Fire(const CPed* ped) const;
  // A fire object burning the entity.
  CFire* AddFire(const void* burning);
  // The page of the game image holding the address becomes reserved, not
  // committed (the image is laid out afresh for the next world).
  void MakeUnreadable(uintptr_t address);

  // ---- game calls
  // "idle 1", "idle 2", "idle 3", "remove", "add", "delete <flags>",
  // "model <id>", in order.
  const std::vector<std::string>& Calls() const { return calls_; }
  // Runs inside each recorded call, with its name and object.
  std::function<void(const std::string& call, const void* object)> onCall;
  // The next world removal or destructor call faults with these facts.
  void FailWorldRemoval(const platform::ExceptionFacts& facts) { removalFault_ = facts; }
  void FailDestructor(const platform::ExceptionFacts& facts) { destructorFault_ = facts; }
  game::GameAddr DestructorAddress() const { return destructor_; }
  uint32_t PedVtable() const { return game::AddrOf(vtable_); }
  // In the game world: made by AddPed or the creation and not removed since,
  // or added back.
  bool InWorld(const CPed* ped) const { return inWorld_.count(ped) != 0; }
  // The game's visibility test; every ped is seen until told otherwise.
  void SetOnScreen(const CPed* ped, bool seen);

  // ---- ped creation and streaming
  const std::vector<AddPedCall>& AddPedCalls() const { return addPedCalls_; }
  // The creation answers null.
  bool addPedAnswersNull = false;
  // (streaming id, flags) of each model request, and (slot, name, flags) of
  // each special character request.
  const std::vector<std::pair<int32_t, int32_t>>& ModelRequests() const { return modelRequests_; }
  struct SpecialRequest {
    int32_t slot;
    std::string name;
    int32_t flags;
  };
  const std::vector<SpecialRequest>& SpecialRequests() const { return specialRequests_; }
  // Frame steps from a request to the model (or animation block) being in
  // memory; 0 loads at the request.
  int32_t loadSteps = 3;
  void LoadModel(int32_t model, bool loaded = true);
  bool IsModelLoaded(int32_t model) const;
  // The model's entry is missing from the model info table.
  void DropModelInfo(int32_t model);

  // ---- animations
  // The block table holds kAnimBlockCount blocks; "strip" and "riot" are
  // two of them, streamed as the base in the code plus their index.
  static constexpr int32_t kAnimBlockCount = 8;
  static constexpr int32_t kStripBlock = 3;
  static constexpr int32_t kRiotBlock = 5;
  static constexpr int32_t kAnimStreamBase = 7000;
  // Loads (or unloads) a block at once; loading also creates its group
  // (28 for "strip", 27 for "riot").
  void LoadAnimBlock(int32_t block, bool loaded = true);
  // The length of the "riot" clap (group 27, animation 225) in seconds.
  float clapLength = 2.0f;
  // Appends an association to the ped's clump's chain.
  CAnimBlendAssociation* AddAssociation(CPed* ped, uint16_t group, int16_t anim, uint16_t flags = 0,
                                        float blendAmount = 0.0f, float blendDelta = 0.0f);
  std::vector<CAnimBlendAssociation*> Chain(const CPed* ped) const;
  // A hierarchy of the given length, for an association to point at, under
  // the animation's name.
  CAnimBlendHierarchy* AddHierarchy(float length, const char* name = "");
  // The length new associations made by the blend fake get; nothing by
  // default. A "strip" dance's hierarchy is named "strip_<id>".
  std::optional<float> blendLength;
  // The node of each bone id of a skin hierarchy, in node order, for the
  // game's bone lookup; a hierarchy it was not told of has no bones.
  void SetBoneIds(const game::SkinHierarchy* hierarchy, std::vector<int32_t> ids);
  // The 24 bone ids of the game's ped skeleton, in an order of their own.
  static std::vector<int32_t> PedSkeletonBoneIds();
  // The blend fake answers null.
  bool blendAnswersNull = false;
  const std::vector<BlendCall>& Blends() const { return blends_; }

  // ---- the ped-comment queue
  // The game's ped-comment code holds the runs the chatter checks; each
  // comment added to the queue is recorded. The audio manager is ready and
  // the queue not held until told otherwise; the listener position (named
  // by the operand of the listener push) starts where the player is put.
  const std::vector<game::PedComment>& PedComments() const { return comments_; }
  void SetAudioReady(bool ready);
  void SetCommentHold(bool held);
  bool CommentHold() const;
  void SetListener(game::RwV3d position);
  game::RwV3d* listener() const { return listener_; }
  // ---- security: the game's calls the club rewrites, and what they reach
  // Every call site of the club's tables as an E8 call to its game
  // function (what the 1.0 EN image holds), and the two taxi objective
  // calls with their exact bytes.
  void WriteClubCallSites();
  // The game's functions behind those calls record each call here: their
  // name ("pad A", "pad B", "weapon", "jump", "exit press", "exit state",
  // "damage", "melee", "objective") and object, and answer what is set below.
  struct GameCall {
    std::string name;
    const void* object = nullptr;
    uint32_t args[4] = {};
    float damage = 0.0f;
  };
  const std::vector<GameCall>& GameCalls() const { return gameCalls_; }
  void ClearGameCalls() { gameCalls_.clear(); }
  uint32_t padAnswer = 1;
  bool damageAnswer = true;
  bool meleeAnswer = true;
  uint32_t objectiveAnswer = 0;
  // Attack orders (objective 8 with a target) and the follow-up calls: (ped,
  // target) in order.
  const std::vector<std::pair<const CPed*, const void*>>& AttackOrders() const { return attackOrders_; }
  const std::vector<std::pair<const CPed*, const CPed*>>& TargetCalls() const { return targetCalls_; }
  // Moves through an entity's vtable slot 11: (entity, point) in order.
  const std::vector<std::pair<const CEntity*, game::RwV3d>>& Teleports() const { return teleports_; }
  // The ground-height probe answers this height when set, else the
  // interior's floor below the point (buildings only) once it is in, else no
  // ground.
  std::optional<float> groundZ;

  // ---- orders and motion
  const std::vector<PedOrder>& Orders() const { return orders_; }
  // Walls for the line of sight: a vertical strip over the segment from
  // (x1, y1) to (x2, y2) between two heights.
  void AddWall(float x1, float y1, float x2, float y2, float zLow = -1000.0f, float zHigh = 1000.0f);
  void ClearWalls() { walls_.clear(); }
  const std::vector<SightCall>& SightCalls() const { return sightCalls_; }

  // ---- the club's collision
  // From now on the made-up interior (sim/scenario/club_interior.h) is the
  // game's collision in and around the club: the vertical line test meets
  // its solids, and whatever answered that test before answers where none
  // is met; the line of sight meets them as it meets the walls. Building
  // solids are hit as a building, the others as objects, the booth's desk as
  // the club's DJ booth (model 6000).
  void UseClubInterior(scenario::ClubInterior interior = scenario::ClubInterior::Malibu());
  // Null until then; a test may take solids out.
  scenario::ClubInterior* interior() { return interior_.get(); }
  // The entity a hit on a solid of that kind reports.
  CEntity* InteriorEntity(scenario::ClubSolidKind kind) const;
  // Vertical line tests answered since the last ClearRecords.
  int32_t lineTests = 0;
  // With the interior in, the player walks in each Step while a movement key
  // is held, as the game's own player control moves him: forward (W or up)
  // or back (S or down) along his heading at 1.5 m/s, over the interior's
  // floor. He stops short of a wall, of a step higher than 60 cm, of the
  // floor's end and of another ped (0.5 m). He turns as his heading is set;
  // the other peds turn to where they walk.
  // One frame of `seconds`: requested models and blocks count down to
  // loaded; every seeking ped walks (1.5 m/s, running 4 m/s) straight
  // towards its seek point and stops within its arrival distance; the
  // game's time step becomes seconds * 50.
  void Step(float seconds);
  void SetTimeStep(float step);
  // Forgets the recorded calls, orders, blends and questions (a long run
  // keeps its memory flat).
  void ClearRecords();

  // ---- the join fade (tests/support/doubles/club_game_fade.cpp)
  // The six streaming routines, the collision test and the instruction that
  // names the current-area variable carry their 1.0 EN first bytes; the
  // routines record "begin", "full 1 X Y Z", "full 2 X Y Z", "light 0",
  // "last X Y Z" and "end" (positions to 0.1 m).
  const std::vector<std::string>& SceneCalls() const { return sceneCalls_; }
  // The game's collision test answers this.
  bool collisionTestAnswer = true;
  // A collision store slot (1..30) over the rectangle, its collision loaded
  // or not; the other slots are free.
  void SetCollisionSlot(int32_t slot, float x1, float y1, float x2, float y2, bool loaded);
  void SetCurrentArea(uint8_t area);
  // The routine's first byte no longer matches (nor is a jump).
  void BreakCode(game::Sym routine);
  // Every font and rectangle call, as text: "DrawRect L B R T (r,g,b,a)",
  // "SetFontStyle N", "SetScale X Y", "CentreOn", "SetCentreSize W",
  // "SetColor (r,g,b,a)", "SetDropColor (r,g,b,a)", "SetDropShadowPosition
  // N", "PrintString X Y TEXT", the argument-free calls by name. The
  // SetColor fake writes the font state as the game's does.
  const std::vector<std::string>& HudCalls() const { return hudCalls_; }
  void ClearHudCalls() { hudCalls_.clear(); }
  void SetScreen(int32_t width, int32_t height);

  // ---- the smoking props
  void SetWeapon(CPed* ped, int32_t slot, int32_t type, uint8_t activeSlot);
  // The ped's clump gets a skin hierarchy of these bone matrices (a bone id
  // is its node index) with the flags.
  void SetSkin(const CPed* ped, const std::vector<game::RwMatrix>& bones, uint32_t flags = 0);
  // "state get 1", "state set 1 V", "transform N F", "line A B", "end".
  const std::vector<std::string>& RenderCalls() const { return renderCalls_; }
  // The vertices of the latest transform.
  const std::vector<game::RwIm3DVertex>& Im3DVertices() const { return im3dVertices_; }
  struct ParticleCall {
    int32_t type;
    game::RwV3d position;
    game::RwV3d velocity;
    float size;
    int32_t lifespanMs;
  };
  const std::vector<ParticleCall>& Particles() const { return particles_; }
  // The texture raster the render state holds.
  uint32_t textureRaster = 0x1234;

 private:
  struct Motion {
    game::RwV3d seek{};
    float arriveWithin = 0.0f;
    bool seeking = false;
  };
  void Record(const std::string& call, const void* object);
  void Relink(const game::RwObjectHeader* clump);
  CAnimBlendAssociation* Blend(game::RwObjectHeader* clump, int32_t group, int32_t anim, float blendSpeed);
  CPed* NewPedInPool(int16_t model, int32_t pedType);
  void RequestLoad(int32_t model);
  bool LineOfSight(const game::RwV3d& from, const game::RwV3d& to, const scenario::ClubSolidFilter& filter) const;
  void RegisterCrowdFakes();
  void LayOutPedCommentQueue();

  SyntheticGame& game_;
  game::Pool* pool_ = nullptr;
  uint8_t* entries_ = nullptr;
  uint8_t* flags_ = nullptr;
  int32_t slots_ = 0;
  uint32_t* vtable_ = nullptr;
  game::GameAddr destructor_ = 0;
  int32_t healthOffset_ = kPedHealthOffsetStock;
  int32_t fireOffset_ = kPedFireOffsetStock;
  std::vector<std::string> calls_;
  std::optional<platform::ExceptionFacts> removalFault_;
  std::optional<platform::ExceptionFacts> destructorFault_;
  std::map<const game::RwObjectHeader*, std::vector<CAnimBlendAssociation*>> chains_;
  std::map<const game::SkinHierarchy*, std::vector<int32_t>> boneIds_;
  std::vector<BlendCall> blends_;
  std::set<const CPed*> inWorld_;
  std::set<const CPed*> offScreen_;
  std::vector<AddPedCall> addPedCalls_;
  std::vector<CPed*> created_;
  std::vector<std::pair<int32_t, int32_t>> modelRequests_;
  std::vector<SpecialRequest> specialRequests_;
  uint32_t* modelTable_ = nullptr;       // one entry pointer per model id
  uint32_t* modelInfoVtable_ = nullptr;  // slot 5 answers the entry's RW object
  std::map<int32_t, int32_t> loading_;   // model -> steps left
  std::set<int32_t> loaded_;
  std::map<int32_t, int32_t> blockLoading_;  // block -> steps left
  CAnimBlock* blocks_ = nullptr;
  CAnimBlendAssocGroup* groups_ = nullptr;
  CAnimBlendAssociation* clap_ = nullptr;
  CPed* player_ = nullptr;
  CPlayerInfo* playerInfo_ = nullptr;
  CPad* pad_ = nullptr;
  std::map<const CPed*, Motion> motion_;
  std::vector<PedOrder> orders_;
  struct Wall {
    float x1, y1, x2, y2, zLow, zHigh;
  };
  std::vector<Wall> walls_;
  std::vector<SightCall> sightCalls_;
  std::unique_ptr<scenario::ClubInterior> interior_;
  CEntity* interiorEntities_[3] = {};  // building, furniture, the booth
  std::vector<game::PedComment> comments_;
  game::RwV3d* listener_ = nullptr;
  std::vector<GameCall> gameCalls_;
  std::vector<std::pair<const CPed*, const void*>> attackOrders_;
  std::vector<std::pair<const CPed*, const CPed*>> targetCalls_;
  std::vector<std::pair<const CEntity*, game::RwV3d>> teleports_;
  void RegisterSecurityFakes();
  void WalkPlayer(float seconds);
  void RegisterFadeFakes();
  void RegisterPropFakes();
  std::vector<std::string> sceneCalls_;
  std::vector<std::string> hudCalls_;
  std::vector<std::string> renderCalls_;
  std::vector<game::RwIm3DVertex> im3dVertices_;
  std::vector<ParticleCall> particles_;
  uint8_t* collisionFlags_ = nullptr;
  uint8_t* collisionEntries_ = nullptr;
  uint32_t* currentArea_ = nullptr;
  std::map<const game::RwObjectHeader*, game::SkinHierarchy*> skinOf_;
};

}  // namespace sim
