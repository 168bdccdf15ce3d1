#pragma once
// The outside of a bridge session in a differential run: USER32's clipboard
// as a VC:MP client script uses it through vcmp-game.dll, and the bridge
// the token names, answering over loopback UDP.
//
//   bridge
//   at N clipboard TEXT               (and clipboard-unicode)
//   at N bridge reliable|latest TAG TEXT
//   at N bridge silent|answer|lose|replay|bad-tag|late|oversize|rng-fail|rng-ok
//   at N bridge heartbeat MS
//   at N bridge kind KIND
//
// Before the start-up the piece binds vcmp-game.dll's three clipboard
// imports (EmptyClipboard, SetClipboardData, CloseClipboard) to USER32's
// functions as it plays them (fakes that keep what reaches them), sets the
// system's random generator counting up from 0x10 on both hosts, and binds
// the bridge's socket to 127.0.0.1 on the runner's port (where OSC inputs
// would go too: a scenario plays the one or the other). A clipboard input
// is one transaction of the client, before the frame's events: empty, set
// the text in a block of global memory, close, each through whatever the
// import slot holds then. A text that is a session token ("QLNET1 ...",
// its fields apart by single blanks) tells the bridge the session id and
// key it issued.
//
// The bridge steps after the HUD of every frame, on a clock of its own that
// moves with the frames (1000/fps ms each): it takes in every datagram the
// plug-in sent it (the host counts them, so a late delivery of a busy
// machine is waited for, never missed), answers the latest client hello
// (server nonces counting up from 0x20, epoch 7, heartbeat 0 unless an
// input gives another), and
// otherwise sends what its data side has due: the scripted texts once the
// session is up, acknowledgements and keep-alives. It sends at most one
// datagram a step and waits until it has reached the plug-in's socket, so
// the plug-in reads it in the next frame on either host. Every datagram
// shows in the trace in full, with what the bridge made of it.
//
// Its link plays what a player's network does to a session, each at a
// frame of the inputs: silent, the bridge drops everything the plug-in
// sends unread and sends nothing (its scripted texts wait) until answer;
// lose, the next datagram of the plug-in is lost on the way; replay, the
// bridge sends its last data datagram again, byte for byte; bad-tag, its
// next data datagram leaves with the last byte of its tag flipped; late, it
// answers a hello only when the next one comes, and then with the nonce of
// the one before (the first goes unanswered), until answer, which has it
// answer the latest it heard at once. Its next step can send, ahead of what
// it has due, a datagram of any kind with an empty payload (kind), or one of
// 2049 bytes, too long for the plug-in's receive buffer (oversize): then the
// datagram behind it goes out in the same step, and the bridge's next step
// waits until that one can be read at the plug-in's socket. The system's
// random generator fails every draw from rng-fail until rng-ok, on both
// hosts (a failed draw hands out nothing, so the count goes on where it
// stood). Before
// each frame's events the trace notes QuorlatineNet.json whenever the
// plug-in has rewritten it with another text, so that the session's states
// show as an outside tool reads them.
//
// Plain C++ of the scenario world beside the session's wire format
// (net/datagram, net/session_channel, net/sha256), which the DLL host
// builds with it.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/scenario/bridge_peer.h"
#include "sim/scenario/world.h"

namespace scenario {

class BridgePiece : public Piece {
 public:
  BridgePiece(World& world, const std::vector<std::string>& options);
  ~BridgePiece() override;
  static const PieceKind& Kind();

  void Prepare() override;
  void BeforeEvents(uint64_t frame, float seconds) override;
  void AfterFrame(uint64_t frame, float seconds) override;
  // USER32's EmptyClipboard, SetClipboardData and CloseClipboard.
  uint32_t Answer(int local, uintptr_t self, const uintptr_t* args) override;

  // The client's calls through vcmp-game.dll's import slots, in the form
  // it makes them (the simulator picks their signatures by name).
  static const FakeSpec& EmptyCall();
  static const FakeSpec& SetCall();
  static const FakeSpec& CloseCall();

 private:
  void PutOnClipboard(const Input& in);
  void SetLink(const Input& in);
  void NoteStatusFile();
  void Hear(const std::vector<uint8_t>& datagram, uint64_t now);
  void Send(const std::vector<uint8_t>& datagram, const char* what);
  std::string Describe(const std::vector<uint8_t>& bytes) const;
  void Say(const std::string& text);
  uint64_t Now() const;

  int socket_ = -1;
  uint16_t clientPort_ = 0;  // where the plug-in's datagrams came from
  uint64_t heard_ = 0;
  uint64_t sentBefore_ = 0;  // sent to the port before the run
  // vcmp-game.dll's import slots and USER32's functions bound into them.
  uint32_t slots_[3] = {};
  uint32_t user32_[3] = {};
  bool clipboardBound_ = false;
  uint32_t held_ = 0;  // the clipboard's data since its last empty
  uint32_t transactions_ = 0;
  std::unique_ptr<BridgePeer> peer_;
  uint64_t shownDelivered_ = 0;      // of the texts the bridge was delivered, those in the trace
  std::vector<uint8_t> helloNonce_;  // of the latest client hello not yet answered
  uint8_t nextServerNonce_ = 0x20;
  size_t nextText_ = 0;  // the next scripted text of the inputs to queue
  std::deque<std::pair<std::vector<uint8_t>, const char*>> outbox_;
  // The link: silent until answer; one datagram each to lose, replay or
  // send with a wrong tag.
  bool silent_ = false;
  bool loseNext_ = false;
  bool replayNext_ = false;
  bool damageNext_ = false;
  bool late_ = false;
  std::vector<uint8_t> heldNonce_;  // late: the latest hello heard, not yet answered
  uint16_t heartbeatMs_ = 0;        // what its server hellos say
  std::vector<uint8_t> kindsNext_;  // datagrams of these kinds to send ahead
  bool oversizeNext_ = false;
  bool awaitBehind_ = false;  // a datagram went out behind an oversized one
  std::vector<uint8_t> lastData_;  // the last data datagram sent
  std::string status_;             // QuorlatineNet.json as last noted
};

}  // namespace scenario
