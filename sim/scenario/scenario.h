#pragma once
// A scenario: what one differential run plays, read from a small line-based
// file. Both synthetic games read it with this same code (the simulator on
// the host, the DLL host under qemu-i386), so it includes nothing of the
// project: plain C++ that builds for x86-64 and, with -m32, for i386.
//
//   build 1.0|steam|1.1       frames N        fps F
//   window front|back         network none|loopback     sound none|device
//   ini                       the plug-in's Quorlatine.ini, one line each,
//   ...                       written with CRLF; ${port} stands for the
//   end                       loopback port the runner picks
//   car|bike|boat|heli|plane NAME X Y Z
//   ped NAME X Y Z [model N] [player]
//   scenery NAME X Y Z MODEL MODELNAME LOX LOY LOZ HIX HIY HIZ
//   ground MODEL MODELNAME Z  what the ground trace hits
//   at N key down|up|tap VK   at N window front|back
//   at N osc ADDRESS TYPES VALUE...   (types i, f, s; no leading comma)
//   fail-protect NAME+OFFSET  the protection change touching that golden
//                             name's address plus the hexadecimal offset fails
//   callee-pops ADDRESS BYTES the game function of the golden list at that
//                             hexadecimal address removes BYTES (0..64, a
//                             multiple of 4) bytes of stack arguments when it
//                             returns, in place of the form its fake has: the
//                             other form of a routine that public references
//                             of the executable give two forms. Only the DLL
//                             host's game has a stack; the simulator's calls
//                             are the same either way
//   vcmp [model-table]        vcmp-game.dll of the analysed build is loaded;
//                             with model-table (1.0 EN), before frame 1's
//                             events it moves the game's model info pointer
//                             table into its module: a copy there, and the
//                             game's operands naming the table (the one at
//                             0x40B821 that the plug-in reads) pointed at it
//   screen WxH                the screen size in the game's RenderWare globals
//                             (default 1920x1080)
//   file NAME                 a file of the plug-in's folder written before
//   ...                       the start-up, its lines as given, each ended by
//   end                       LF (NAME: letters, digits, '.', '_', '-')
//   at N file NAME            the same file written anew at frame N, before
//   ...                       the frame's events
//   end
//   at N append NAME          lines appended to it at frame N
//   ...
//   end
//   at N file|append NAME unended
//   ...                       the same, its last line without its LF (a
//   end                       line another program is still writing)
//   at N remove NAME          the file removed at frame N
//                             (${port} in a file's lines stands for the
//                             loopback port, as in the ini block)
//   at N player X Y Z         the player stands there from frame N
//   at N player walk X Y      the player turns to the point and walks there
//                             at walking pace, the forward key (W) held down
//                             while he walks, as a player does; he stands
//                             while a ped is in his way (he keeps pushing)
//                             and while the game has taken his controls
//                             (played by the club)
//   at N player hit DAMAGE    the player's punch lands on the nearest ped
//                             within reach in front of him: the game's
//                             damage routine called from its call site with
//                             the player as the attacker (played by the club)
//   at N player swing         the player swings his fist through the game's
//                             melee fire routine; a blow it lets go lands on
//                             the nearest ped within reach in front of him
//                             through the game's damage routine (played by
//                             the club)
//   at N write ADDRESS BYTE...
//                             the bytes (two hexadecimal digits each, 1..16
//                             of them) written into the game image at the
//                             hexadecimal address at frame N, before the
//                             frame's events, through the image's
//                             protections: game code rewritten under the
//                             plug-in, as another program would
//   at N clipboard TEXT       a VC:MP client script puts the text (the rest
//   at N clipboard-unicode TEXT
//                             of the line, ${port} standing for the runner's
//                             port) on the clipboard through vcmp-game.dll's
//                             clipboard imports, as CF_TEXT or
//                             CF_UNICODETEXT, before the frame's events
//                             (played by the bridge)
//   at N bridge reliable|latest TAG TEXT
//                             the bridge sends the text (the rest of the
//                             line, possibly empty) on the session tag
//                             (0..255) with its next datagram, once the
//                             session is up (played by the bridge)
//   at N bridge silent|answer|lose|replay|bad-tag|late|oversize|rng-fail|rng-ok
//                             the bridge's link from frame N: silent, it
//                             drops every datagram the plug-in sends unread
//                             and sends nothing, until answer; lose, the next
//                             datagram the plug-in sends is lost on the way;
//                             replay, the bridge sends its last data datagram
//                             again; bad-tag, its next data datagram goes out
//                             with a wrong authentication tag; late, it
//                             answers each hello only when the next comes,
//                             with the nonce of the one before, until answer;
//                             oversize, its next step sends a datagram of
//                             2049 bytes ahead of what it has due; rng-fail,
//                             the system's random generator fails every draw
//                             until rng-ok (played by the bridge)
//   at N bridge heartbeat MS  the heartbeat its next server hellos carry
//   at N bridge kind KIND     its next step sends a datagram of that kind
//                             with an empty payload ahead of what it has due
//   KEYWORD [OPTION...]       a piece of the world (sim/scenario/pieces.cpp):
//                             pools, club, city, taxi, ... with the options
//                             it takes
//   display [game-widescreen] [cutscene]
//                             1.0 EN's screen, view code, video modes, game
//                             window and Direct3D device around the display
//                             features (sim/scenario/display_world.h)
//   camera [in-car] [fight]   the player under the game's mouse camera, on
//                             foot or driving, and the game's calls at the
//                             free camera's sites; with fight, on foot in
//                             the game's fight state during the second
//                             second (sim/scenario/camera_world.h)
//   club [bikes] [stock-riot] [txd-booth] [stranger]
//                             1.0 EN's club: the player on its dance floor,
//                             the crowd's game, the stage and the booth's
//                             screen, the interior's collision and the join
//                             fade's streaming routines; with bikes, bikes
//                             parked by the door; with stock-riot, a riot
//                             block whose clap is not the club's 2 s one;
//                             with txd-booth, the booth's screen texture in
//                             its model's dictionary only; with stranger, a
//                             ped of the game's own, not the club's, in
//                             front of the player
//                             (sim/scenario/club_world.h)
//   city [broken-link] [burn-out] [driver-knocked] [driver-shot] [blocked]
//        [early-clip] [parked-ahead] [parked-past-junction] [cab-at-wait]
//        [no-cab]
//                             1.0 EN's streets in front of the club with the
//                             city's game: path tables, zones, spawning
//                             calls, world tests and, under vcmp, VC:MP's
//                             vehicle control handler; the options set off
//                             the streets' rare events: a stretch of road
//                             cars fall through, a car shot into a burning
//                             wreck, a driver thrown from its seat and then
//                             knocked out of its car, a driver shot dead in
//                             a car off its rails, the parked car blocked in
//                             on both sides; early-clip and parked-ahead
//                             shape the clipped car's story: the clip while
//                             the car still drives, the parked car ahead
//                             of the player; parked-past-junction and
//                             cab-at-wait the cab's behind a waiting car;
//                             no-cab keeps the cab away
//                             (sim/scenario/city_world.h)
//   taxi [second-cab] [overtaking-car]
//                             1.0 EN's street of the private taxi: the cab,
//                             the player, traffic and the road grid, and the
//                             game's player code at the taxi's call sites;
//                             with second-cab, a second cab in the free lane
//                             12 m ahead of the first, facing the other way;
//                             with overtaking-car, a car from 35 m behind
//                             the cab at 15 m/s along the kerb side of its
//                             lane, brushing a cab in the middle of it
//                             (sim/scenario/taxi_world.h)
//   pools                     the game's ped, vehicle and two building pools,
//                             which club, city and taxi bring along; the
//                             scene's scenery stands in the first building
//                             pool (sim/scenario/pools_world.h)
//   frontend [replay]         the game's front end: the music volume setter
//                             and its audio object, the font state, the pad's
//                             Esc field and the pause menu, the pause flags
//                             and, with replay, a replay from frame 120 and
//                             the code pause from 150 to 179
//                             (sim/scenario/frontend_world.h)
//   lights                    the game's light and corona calls at every
//                             light call site the plug-in rewrites, made by
//                             the vehicles' render code and the scenery's
//                             stock PreRender, and a helicopter and a plane
//                             (sim/scenario/lights_world.h)
//   cutscene-objects          a cutscene whose objects the game draws and
//                             destroys through their vtable slots
//                             (sim/scenario/cutscene_world.h)
//   bridge                    the far end of the bridge session on the
//                             runner's loopback port, stepped between frames,
//                             USER32's clipboard behind vcmp-game.dll's
//                             imports and the system's random generator
//                             counting (sim/scenario/bridge_world.h)
// Blank lines and lines starting with '#' are skipped.
#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

enum class Build { En10, Steam, En11 };

enum class ObjectKind { Car, Bike, Boat, Ped, Scenery, Heli, Plane };

struct SceneObject {
  ObjectKind kind = ObjectKind::Car;
  std::string name;
  float x = 0, y = 0, z = 0;
  int32_t model = 0;
  bool player = false;           // peds: what FindPlayerPed answers
  std::string modelName;         // scenery
  float lo[3] = {}, hi[3] = {};  // scenery box, around its frame
};

struct Ground {
  bool present = false;
  int32_t model = 0;
  std::string modelName;
  float z = 0;
};

enum class InputKind {
  KeyDown,
  KeyUp,
  KeyTap,
  WindowFront,
  WindowBack,
  Osc,
  File,
  Player,
  Write,
  PlayerWalk,
  PlayerHit,
  PlayerSwing,
  Clipboard,
  BridgeReliable,
  BridgeLatest,
  BridgeLink,
};

// A file of the plug-in's folder the scenario writes (at frame 0 before the
// start-up, or at an input's frame).
struct ScenarioFile {
  enum Mode : uint8_t { Write, Append, Remove };
  std::string name;
  std::string text;
  Mode mode = Write;
};

struct Input {
  uint64_t frame = 0;
  InputKind kind = InputKind::KeyDown;
  int32_t key = 0;                // keys: the VK; PlayerHit: the damage; see text
  std::vector<uint8_t> datagram;  // Osc: the encoded message
  size_t file = 0;                // File: an index of Scenario::files
  float point[3] = {};            // Player: where he stands; PlayerWalk: x, y where he goes
  uint32_t address = 0;           // Write: where the bytes go
  std::vector<uint8_t> bytes;     // Write: what is written there
  // Clipboard: the text (key: its clipboard format); BridgeReliable,
  // BridgeLatest: the text (key: its session tag); BridgeLink: the word
  // (silent, answer, lose, replay, bad-tag, late, oversize, rng-fail,
  // rng-ok; heartbeat and kind with their number in key).
  std::string text;
};

// A piece of the world the scenario asks for, with its option words.
struct PieceRequest {
  std::string keyword;
  std::vector<std::string> options;
};

struct FailedProtection {
  std::string name;
  uint32_t offset = 0;
};

// A game function that removes another number of stack bytes than its fake
// declares.
struct CalleePops {
  uint32_t address = 0;
  uint32_t bytes = 0;
};

struct Scenario {
  Build build = Build::En10;
  uint64_t frames = 300;
  double fps = 30.0;
  bool windowFront = true;
  bool network = false;
  bool sound = false;
  bool hasIni = false;
  std::string ini;  // CRLF line ends
  std::vector<SceneObject> objects;
  Ground ground;
  std::vector<Input> inputs;  // in frame order
  std::vector<FailedProtection> failProtect;
  std::vector<CalleePops> calleePops;  // one per address
  bool vcmp = false;
  bool vcmpModelTable = false;  // VC:MP moves the model info table after the start-up
  int32_t screenWidth = 1920, screenHeight = 1080;
  std::vector<ScenarioFile> startFiles;  // written before the start-up
  std::vector<ScenarioFile> files;       // written by File inputs
  std::vector<PieceRequest> pieces;
  bool Has(const std::string& keyword) const;
  const PieceRequest* Piece(const std::string& keyword) const;
};

// A file name of the plug-in's folder: 1..64 of letters, digits, '.', '_'
// and '-', not starting with '.'.
bool IsFileName(const std::string& name);
// "WxH", each 1..16384.
bool ParseScreenSize(const std::string& text, int32_t& width, int32_t& height);

// False with "line N: reason" on the first malformed line; out is then
// unspecified.
bool ParseScenario(const std::string& text, Scenario& out, std::string& error);
bool ReadScenarioFile(const std::string& path, Scenario& out, std::string& error);

// What the simulator plays without --scenario: 1.0 EN, a car, a bike and a
// boat, two peds on foot and a palm, placed apart.
const char* DefaultScenarioText();

// An OSC message: the address, the type tags (i, f, s) and the values, each
// padded to four bytes, numbers big-endian. False when a value does not fit
// its type.
bool EncodeOsc(const std::string& address, const std::string& types, const std::vector<std::string>& values,
               std::vector<uint8_t>& out, std::string& error);

// Decimal digits only, at most 12 of them, up to the limit.
bool ParseCount(const std::string& text, uint64_t limit, uint64_t& out);

// The ini text with every ${port} replaced by the number.
std::string WithPort(const std::string& text, uint16_t port);

}  // namespace scenario
