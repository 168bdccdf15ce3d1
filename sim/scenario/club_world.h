#pragma once
// The club's world on 1.0 EN as the crowd, the chatter, the dance sync, the
// floor survey and security meet it (scenario keyword `club`, beside the
// shared pools):
// - the local player standing on the dance floor, a player-type ped of the
//   ped pool with a clump, held by the player table that the local-player
//   test's operand names, answered by FindPlayerPed;
// - the three operands of the ped's health and fire fields at the stock
//   layout, and peds made with health 100 there;
// - a model table behind the streaming code's operand whose entries answer
//   their RW object through vtable slot 5 once loaded, some frames after
//   the request; the animation block table with "strip" and "riot", their
//   streaming base in the code, and the association group table;
// - the ped routines the club calls: idle stop, world add and removal, the
//   deleting destructor, model setter and move in the ped's vtable, the
//   objective, seek, move state and heading, the visibility test, ped
//   creation and the streaming requests, the blends and the first
//   association of a clump; a blend moves by its delta a second;
// - every ped it makes with the world's ped body (World::PedBody), posed
//   standing where the ped is and drawn through the ped-render event in the
//   drawing pass while it is visible; the skin's bone-id lookup answers the
//   body's skeleton (PedSkeletonNode);
// - what a ped-render hook draws with: RenderWare's render states, its
//   immediate-mode lines (the trace shows the first and last vertex of each
//   batch, and a batch's lines on one line) and the particle spawner;
// - the game's ped-comment code as the chatter checks it and the queue's add
//   routine, the audio manager's ready byte, the hold byte and the listener;
// - the made-up interior (club_interior.h) as the collision the vertical
//   line test, the line of sight and the ground-height probe meet, loaded
//   as the collision-loaded test and the collision store say; the room's
//   building in the game's second building pool in two parts that touch,
//   the stage end ("cl_stage", what a test meeting a wall or a floor
//   reports) and the dance floor end;
// - the stage in the object pool: the DJ booth (model 6000) between two
//   speaker stacks (6001) with a light rig (6002) above, each an object on
//   its own frame with a box mesh, the booth and the stacks in the
//   renderer's visible entity list and the rig in its invisible one; the
//   booth's model info answering a clump, whose atomics the game's walk
//   visits (a desk without a material, then the booth's atomic, whose
//   materials hold the "djbooth" texture), that texture also in a
//   dictionary of the texture-dictionary pool at the model's slot, and its
//   1024 x 1024 x 32 raster behind the raster lock and unlock (the unlock
//   shows a checksum of the band the deck screen lies in); with the option
//   `txd-booth` the booth's material holds no texture, so only the
//   dictionary has it;
// - the streaming routines of a scene pass with the first bytes the join
//   fade checks, and the instruction naming the current area;
// - with the option `bikes`, bikes parked around the door in the vehicle
//   pool: two upright in the street, one rolling past, a car, and the
//   club's moped lying at its spot by the door; and the three routines the
//   game runs after a vehicle's placement changed;
// - the game's ped damage routine (the health goes down) and its melee fire
//   routine behind the call sites the club rewrites; every frame, the
//   game's code asking its pad at one call site of the jump query and of
//   each lock query the club rewrites (the pad holds them all down), the
//   trace saying when it changes what each call got and whether the query
//   was asked;
// - the player's walk of the scenario (`at N player walk X Y`): he faces
//   the point and walks at walking pace with the forward key held, stopped
//   by a body in his way while he keeps pushing and by the pad's disabled
//   controls; his punch (`at N player hit DAMAGE`) on the nearest body
//   within reach in front of him, through the first damage call site; a ped told to attack another runs at it
//   and swings at it every second through the first melee call site;
// - with the option `stock-riot`, a riot block whose clap animation is not
//   the club's 2 s one;
// - with the option `stranger`, a ped of the game's own, not the club's,
//   facing the player from a step in front of him on the dance floor; the
//   game's damage routine turns a ped it hurts but leaves standing on its
//   attacker, and a swing the game's melee fire routine lets go lands
//   through the first damage call site;
// - a frame step that loads what was requested and walks every ped that was
//   sent somewhere towards its seek point.
// The streaming base, block numbers, load delays, paces and reach are made
// up: it is a
// stand-in, not the game.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/scenario/club_interior.h"
#include "sim/scenario/world.h"

namespace scenario {

class PoolsPiece;

class ClubPiece : public Piece {
 public:
  static constexpr int32_t kAnimBlockCount = 8;
  static constexpr int32_t kStripBlock = 3;
  static constexpr int32_t kRiotBlock = 5;
  static constexpr int32_t kAnimStreamBase = 7000;
  static constexpr int32_t kLoadSteps = 3;
  static constexpr int32_t kModelEntries = 200;

  ClubPiece(World& world, const std::vector<std::string>& options);
  void Prepare() override;
  void Build() override;
  void BeforeEvents(uint64_t frame, float seconds) override;
  void Draw() override;
  void AfterFrame(uint64_t frame, float seconds) override;
  uint32_t Answer(int local, uintptr_t self, const uintptr_t* args) override;
  bool AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) override;

  uint32_t player() const { return player_; }

 private:
  struct Motion {
    float seek[3] = {};
    float within = 0.0f;
    bool seeking = false;
  };
  uint32_t Image(const char* name) const;
  void WriteImage(const char* name, const std::vector<uint8_t>& bytes, uint32_t offset = 0);
  void WriteWord(const char* name, uint32_t value, uint32_t offset = 0);
  uint32_t NewPed(int32_t model, int32_t pedType);
  uint32_t Blend(uint32_t clump, int32_t group, int32_t anim, float speed);
  void Relink(uint32_t clump);
  void BlendIn(float seconds);
  uint32_t NewHierarchy(float length, const std::string& name);
  void RequestModel(int32_t id);
  void LoadAnimBlock(int32_t block);
  bool ModelLoaded(int32_t model) const { return loaded_.count(model) != 0; }
  uint32_t VerticalLine(const uintptr_t* args);
  void SetTimeStep(float step);
  void Walk(float seconds);
  void ParkBikes();
  void PlaceStranger();
  void BuildStage();
  uint32_t AddObject(const std::string& name, int16_t model, const float (&at)[3], const float (&lo)[3],
                     const float (&hi)[3]);
  uint32_t ParkVehicle(const std::string& name, int16_t model, const float (&at)[3], bool bike);
  void WriteCall(uint32_t site, uint32_t target);
  uint32_t RunCall(uint32_t site, const char* fake, uint32_t self, const std::vector<uint32_t>& args);
  static const FakeSpec& AtomicCallback();
  void AskPad();
  void Face(uint32_t ped, float dx, float dy);
  std::vector<uint32_t> Bodies(uint32_t but) const;
  void WalkPlayer(float seconds);
  std::vector<uint32_t> InFront(uint32_t ped) const;
  uint32_t NearestInFront(uint32_t ped) const;
  void Punch(float damage);
  void Attack(float seconds);
  void Swing(uint32_t ped, uint32_t target);
  void Strike(uint32_t ped);

  PoolsPiece* pools_ = nullptr;
  bool bikes_ = false;
  bool stockRiot_ = false;
  bool txdBooth_ = false;
  bool stranger_ = false;
  bool fists_ = false;
  size_t nextInput_ = 0;
  bool walking_ = false;
  float walkTo_[2] = {};
  uint32_t blockedBy_ = 0;
  uint32_t weapon_ = 0, blowFrom_ = 0;
  std::map<uint32_t, uint32_t> attacks_;  // ped -> the ped it was told to attack
  std::map<uint32_t, float> swingDue_;    // ped -> seconds to its next swing
  ClubInterior interior_;
  uint32_t pedVtable_ = 0;
  uint32_t modelVtable_ = 0;
  uint32_t modelTable_ = 0;
  uint32_t infos_ = 0;  // kModelEntries model infos of the club's own
  uint32_t someRwObject_ = 0;
  uint32_t blocks_ = 0;
  uint32_t groups_ = 0;
  uint32_t clap_ = 0;
  uint32_t players_ = 0;
  uint32_t listener_ = 0;
  uint32_t player_ = 0;
  uint32_t entities_[3] = {};
  uint32_t objectEntries_ = 0, objectFlags_ = 0;
  int32_t objects_ = 0;
  uint32_t boothClump_ = 0, boothDesk_ = 0;  // the booth model's clump and its first atomic
  uint32_t padAsked_ = 0;                    // the pad queries asked, a bit each
  std::string padNote_;
  uint32_t booth_ = 0, boothAtomic_ = 0, raster_ = 0, pixels_ = 0, dictionary_ = 0,
           texture_ = 0;  // a building, a piece of furniture, the DJ booth
  int32_t peds_ = 0;
  std::map<int32_t, int32_t> loading_;       // model -> steps left
  std::map<int32_t, int32_t> blockLoading_;  // block -> steps left
  std::set<int32_t> loaded_;
  std::map<uint32_t, std::vector<uint32_t>> chains_;  // clump -> associations
  std::map<uint32_t, Motion> motion_;
  std::set<uint32_t> offScreen_;
  std::map<int32_t, uint32_t> renderStates_;  // RenderWare's render states as last set
};

const std::vector<FakeSpec>& ClubFakes();
std::vector<std::string> ClubOptions();
// The game's data the club lays out, by the address table's names.
std::vector<std::string> ClubData();
Piece* MakeClub(World& world, const std::vector<std::string>& options);

}  // namespace scenario
