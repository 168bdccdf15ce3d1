/*
 * Plays, in a scenario run, the client's clipboard and the bridge its token names. Prepare binds a
 * loopback UDP socket and writes functions made by the world into vcmp-game.dll's three clipboard
 * import slots. BeforeEvents applies the frame's link and clipboard inputs, and a token text there
 * creates a fresh BridgePeer. AfterFrame drains every datagram the plug-in sent and hands each to
 * Hear, then queues scripted texts and sends one datagram from outbox_, with any scripted extras
 * ahead of it. Nothing is answered until a token has gone through the clipboard.
 */
#include "sim/scenario/bridge_world.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/scenario/memory.h"

namespace scenario {
namespace {

// Both hosts make vcmp-game.dll at VC:MP's preferred base.
constexpr uint32_t kVcmpBase = 0x10000000;
// Index k names the same function here, in slots_, in user32_ and in every loop over the three.
constexpr const char* kClipboardNames[3] = {"EmptyClipboard", "SetClipboardData", "CloseClipboard"};
constexpr uint32_t kEpoch = 7;
// Longer than the plug-in's receive buffer of 2048 bytes.
constexpr size_t kOversize = 2049;
constexpr uint8_t kFirstRandomByte = 0x10;
// How long a datagram in flight on loopback is waited for. It is there at
// once unless the machine is very busy; the bound only ends a broken run.
constexpr int kFlightWaitMs = 20000;

std::vector<std::string> NoOptions() { return {}; }

// Entries follow kClipboardNames' order, which Answer's cases also follow: local 0 empties, local
// 1 sets.
const std::vector<FakeSpec>& Fakes() {
  static const std::vector<FakeSpec> fakes = {
      {"EmptyClipboard", false, "", 'i', true},
      {"SetClipboardData", false, "io", 'w', true},
      {"CloseClipboard", false, "", 'i', true},
  };
  return fakes;
}

Piece* Make(World& world, const std::vector<std::string>& options) { return new BridgePiece(world, options); }

// ORing 0x20 folds ASCII upper-case letters onto lower case; the strings match only if both end
// together.
bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
}

// The import address table entries of USER32's three clipboard functions in
// the module at base: where the loader bound them, and what the client's
// calls go through.
bool FindClipboardSlots(uint32_t base, uint32_t (&slots)[3]) {
  // Checks the DOS and PE signatures, then reads the import directory RVA. It sits 24 bytes past
  // the signature (signature and file header), 96 into a PE32 optional header, and 8 more for data
  // directory entry one.
  if (Get<uint16_t>(base) != 0x5A4D) return false;
  const uint32_t pe = base + Get<uint32_t>(base + 0x3C);
  if (Get<uint32_t>(pe) != 0x4550) return false;
  const uint32_t imports = Get<uint32_t>(pe + 24 + 96 + 8);
  if (!imports) return false;
  // Walks 20-byte import descriptors until one has a zero name RVA. For a USER32 one it reads
  // names from the lookup table at offset 0 and records the entry at the same index in the bound
  // table at offset 16.
  for (uint32_t d = base + imports; Get<uint32_t>(d + 12) != 0; d += 20) {
    const auto* dll = reinterpret_cast<const char*>(P(base + Get<uint32_t>(d + 12)));
    if (!SameIgnoringCase(dll, "USER32.dll") || !Get<uint32_t>(d)) continue;
    const uint32_t names = base + Get<uint32_t>(d), table = base + Get<uint32_t>(d + 16);
    for (uint32_t i = 0; Get<uint32_t>(names + 4 * i) != 0; ++i) {
      const uint32_t entry = Get<uint32_t>(names + 4 * i);
      // A set high bit is an import by ordinal, which has no name; otherwise the name follows a
      // 2-byte hint.
      if (entry & 0x80000000u) continue;
      const auto* name = reinterpret_cast<const char*>(P(base + entry + 2));
      for (int k = 0; k < 3; ++k)
        if (std::strcmp(name, kClipboardNames[k]) == 0) slots[k] = table + 4 * i;
    }
  }
  // slots starts zeroed, so this is true only if all three names were found; a later duplicate
  // overwrites an earlier slot.
  return slots[0] && slots[1] && slots[2];
}

// Packs hex digit pairs high nibble first: "1a2B" gives 0x1a, 0x2b. Any other character fails,
// possibly after earlier bytes were written.
bool HexDigits(const std::string& text, uint8_t* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (v < 0) return false;
    if (i % 2 == 0)
      out[i / 2] = static_cast<uint8_t>(v << 4);
    else
      out[i / 2] |= static_cast<uint8_t>(v);
  }
  return true;
}

// The session id and key of a token text, its fields apart by single
// blanks as the bridge issues it; false for any other text. The host and
// port are the plug-in's to check.
bool TokenOf(const std::string& text, uint32_t& id, net::SessionKey& key) {
  uint8_t idBytes[4];
  // "QLNET1 " fills 0-6, the id digits 7-14, a blank 15, the key's 64 digits 16-79, a blank 80,
  // and at least one host character follows, hence 82 at the least.
  if (text.size() < 82 || text.compare(0, 7, "QLNET1 ") != 0 || text[15] != ' ' || text[80] != ' ' ||
      !HexDigits(text.substr(7, 8), idBytes) || !HexDigits(text.substr(16, 64), key.data()))
    return false;
  // The id digits read big-endian: "00001a2b" gives 0x00001a2b.
  id = uint32_t(idBytes[0]) << 24 | uint32_t(idBytes[1]) << 16 | uint32_t(idBytes[2]) << 8 | idBytes[3];
  return true;
}

std::string KindName(uint8_t kind) {
  switch (kind) {
    case net::kClientHello: return "client hello";
    case net::kServerHello: return "server hello";
    case net::kDataDatagram: return "data";
    default: return "kind " + std::to_string(kind);
  }
}

}  // namespace

const PieceKind& BridgePiece::Kind() {
  static const PieceKind kind{"bridge", NoOptions, Fakes, Make};
  return kind;
}

const FakeSpec& BridgePiece::EmptyCall() {
  static const FakeSpec f{"the client's EmptyClipboard call", false, "", 'i', true};
  return f;
}
const FakeSpec& BridgePiece::SetCall() {
  static const FakeSpec f{"the client's SetClipboardData call", false, "io", 'w', true};
  return f;
}
const FakeSpec& BridgePiece::CloseCall() {
  static const FakeSpec f{"the client's CloseClipboard call", false, "", 'i', true};
  return f;
}

BridgePiece::BridgePiece(World& world, const std::vector<std::string>&) : Piece(world) {}

BridgePiece::~BridgePiece() {
  if (socket_ >= 0) ::close(socket_);
}

void BridgePiece::Say(const std::string& text) { world_.Line(std::to_string(world_.frame()) + " bridge " + text); }

uint64_t BridgePiece::Now() const {
  // Milliseconds of the frames played: frame 90 at 60 fps gives llround(1500.0) = 1500,
  // independent of wall time.
  return static_cast<uint64_t>(std::llround(static_cast<double>(world_.frame()) * 1000.0 / world_.scenario().fps));
}

void BridgePiece::Prepare() {
  // The count runs for the process; a run before this one may have used the port.
  sentBefore_ = world_.host().DatagramsSentTo(world_.port());
  world_.host().CountRandomBytesFrom(kFirstRandomByte);
  world_.Note("system random bytes count up from 0x10");

  // Non-blocking, so AfterFrame's recvfrom returns at once when nothing waits. If socket or bind
  // fails, socket_ stays -1 and AfterFrame does nothing for the whole run.
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(world_.port());
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    Say("cannot listen on 127.0.0.1:" + std::to_string(world_.port()));
  } else {
    Say("listens on 127.0.0.1:" + std::to_string(world_.port()));
  }

  if (!world_.scenario().vcmp || !FindClipboardSlots(kVcmpBase, slots_)) {
    world_.Note("clipboard: no vcmp-game.dll with USER32's clipboard imports");
    return;
  }
  // PutOnClipboard later compares each slot against user32_ to tell whether it still holds the
  // function written here.
  for (int k = 0; k < 3; ++k) {
    user32_[k] = world_.NewFunction(kClipboardNames[k]);
    world_.host().WriteImage(slots_[k], &user32_[k], 4);
  }
  clipboardBound_ = true;
  world_.Note("clipboard: vcmp-game.dll's clipboard imports bound to USER32");
}

void BridgePiece::BeforeEvents(uint64_t frame, float) {
  NoteStatusFile();
  // Every input is scanned each frame and only this frame's act; several at one frame take effect
  // in input order.
  for (const Input& in : world_.scenario().inputs) {
    if (in.frame != frame) continue;
    if (in.kind == InputKind::BridgeLink) SetLink(in);
    if (in.kind == InputKind::Clipboard) PutOnClipboard(in);
  }
}

void BridgePiece::NoteStatusFile() {
  std::FILE* f = std::fopen((world_.folder() + "/QuorlatineNet.json").c_str(), "rb");
  if (!f) return;
  std::string text;
  char buffer[512];
  // A missing file notes nothing and leaves status_ as it was.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  if (text == status_) return;
  status_ = text;
  world_.Note("QuorlatineNet.json: " + text);
}

void BridgePiece::SetLink(const Input& in) {
  const std::string& word = in.text;
  if (word == "silent" || word == "answer") {
    // answer also ends late mode and, if a late hello is held, makes it the one AfterFrame answers
    // next; otherwise an unanswered hello stays pending.
    silent_ = word == "silent";
    if (!silent_) {
      late_ = false;
      helloNonce_ = heldNonce_.empty() ? helloNonce_ : heldNonce_;
      heldNonce_.clear();
    }
    Say(silent_ ? "goes silent: it drops what it hears and sends nothing" : "answers again");
  } else if (word == "late") {
    late_ = true;
    Say("answers each hello late: when the next comes, with the nonce of the one before");
  } else if (word == "heartbeat") {
    heartbeatMs_ = static_cast<uint16_t>(in.key);
    Say("will say heartbeat " + std::to_string(in.key) + " ms in its server hellos");
  } else if (word == "kind") {
    // Several kind inputs before one step accumulate and all go out ahead of what is due.
    kindsNext_.push_back(static_cast<uint8_t>(in.key));
    Say("will send a datagram of kind " + std::to_string(in.key) + " ahead of what it has due");
  } else if (word == "oversize") {
    oversizeNext_ = true;
    Say("will send a datagram of " + std::to_string(kOversize) + " bytes ahead of what it has due");
  } else if (word == "rng-fail" || word == "rng-ok") {
    world_.host().FailRandomDraws(word == "rng-fail");
    world_.Note(word == "rng-fail" ? "the system's random generator fails every draw"
                                   : "the system's random generator draws again");
  } else if (word == "lose") {
    loseNext_ = true;
    Say("will lose the next datagram of the plug-in");
  } else if (word == "replay") {
    replayNext_ = true;
    Say("will send its last data datagram again");
  } else if (word == "bad-tag") {
    damageNext_ = true;
    Say("will send its next data datagram with a wrong tag");
  }
}

void BridgePiece::PutOnClipboard(const Input& in) {
  if (!clipboardBound_) {
    world_.Note("clipboard: no vcmp-game.dll to put the text through");
    return;
  }
  const std::string text = WithPort(in.text, world_.port());
  // Key 13 is taken as CF_UNICODETEXT, each character then followed by a zero byte: "ab" gives 61
  // 00 62 00 00 00, and 61 62 00 under any other key.
  const bool unicode = in.key == 13;
  // Each character of the line one byte, or one 16-bit unit; then the zero.
  std::vector<uint8_t> bytes;
  for (char c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    if (unicode) bytes.push_back(0);
  }
  bytes.insert(bytes.end(), unicode ? 2 : 1, 0);
  const uint32_t memory = world_.host().NewGlobalMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
  const std::string name = "clipboard" + std::to_string(++transactions_);
  world_.Name(memory, name);

  std::string through;
  for (int k = 0; k < 3; ++k)
    through += std::string(k ? ", " : "") + kClipboardNames[k] +
               (Get<uint32_t>(slots_[k]) == user32_[k] ? " USER32's" : " replaced");
  world_.Note("clipboard: " + std::string(unicode ? "CF_UNICODETEXT" : "CF_TEXT") + " text of " +
              std::to_string(text.size()) + " characters as " + name + ", through " + through);
  Host& host = world_.host();
  // Each call goes through whatever its slot holds now. The set passes the input's key as the
  // format and the memory block as the handle.
  const uint32_t emptied = host.CallGameCode(Get<uint32_t>(slots_[0]), EmptyCall(), 0, nullptr);
  const uint32_t args[2] = {static_cast<uint32_t>(in.key), memory};
  const uint32_t set = host.CallGameCode(Get<uint32_t>(slots_[1]), SetCall(), 0, args);
  const uint32_t closed = host.CallGameCode(Get<uint32_t>(slots_[2]), CloseCall(), 0, nullptr);
  world_.Note("clipboard: EmptyClipboard -> " + std::to_string(emptied) + ", SetClipboardData -> " +
              world_.NameOf(set) + ", CloseClipboard -> " + std::to_string(closed) + "; " + name + " " +
              (host.GlobalMemoryLive(memory) ? "allocated" : "freed") + ", the clipboard holds " +
              (held_ ? world_.NameOf(held_) : std::string("nothing")));

  uint32_t id = 0;
  net::SessionKey key;
  // Only a text in token form goes on, and one naming the current peer's id and key keeps that
  // peer and its state.
  if (!TokenOf(text, id, key)) return;
  if (peer_ && peer_->SessionId() == id && peer_->TokenKey() == key) return;
  // A new session: what was due for the old one is dropped with it.
  peer_ = std::make_unique<BridgePeer>(id, key);
  shownDelivered_ = 0;
  helloNonce_.clear();
  outbox_.clear();
  lastData_.clear();
  char sid[16];
  std::snprintf(sid, sizeof sid, "%08x", id);
  Say(std::string("issued the token of session ") + sid);
}

// EmptyClipboard clears held_. SetClipboardData keeps args[1], the memory handle, and returns it.
// CloseClipboard returns 1.
uint32_t BridgePiece::Answer(int local, uintptr_t, const uintptr_t* args) {
  switch (local) {
    case 0: held_ = 0; return 1;
    case 1: held_ = static_cast<uint32_t>(args[1]); return held_;
    default: return 1;
  }
}

std::string BridgePiece::Describe(const std::vector<uint8_t>& bytes) const {
  net::DatagramHeader h;
  // A datagram longer than any bridge datagram shows only its header bytes in hex, which keeps the
  // 2049-byte one short in the trace.
  if (bytes.size() > static_cast<size_t>(net::kMaxDatagramSize))
    return std::to_string(bytes.size()) +
           " bytes, longer than a bridge datagram: " + HexBytes(bytes.data(), net::kDatagramHeaderSize) + " ...";
  if (!net::ParseDatagramHeader(bytes.data(), static_cast<int32_t>(bytes.size()), h))
    return std::to_string(bytes.size()) + " bytes, no bridge datagram: " + HexBytes(bytes.data(), bytes.size());
  return KindName(h.kind) + " seq=" + std::to_string(h.sequence) + " ack=" + std::to_string(h.ack) + " (" +
         std::to_string(bytes.size()) + " bytes) " + HexBytes(bytes.data(), bytes.size());
}

void BridgePiece::Hear(const std::vector<uint8_t>& datagram, uint64_t now) {
  const uint8_t* bytes = datagram.data();
  const size_t n = datagram.size();
  Say("heard " + Describe(datagram));
  net::DatagramHeader h;
  bool accepted = false;
  if (!peer_ || !peer_->Take(bytes, n, now, h, accepted)) {
    Say("ignored it: " + std::string(peer_ ? "no bridge datagram" : "no token issued yet"));
    return;
  }
  if (h.kind == net::kClientHello) {
    // Ours only with a matching session id, exactly 52 bytes and a tag that verifies under the
    // token key. Its 16-byte client nonce follows the header.
    const bool ours = h.sessionId == peer_->SessionId() && n == 52 &&
                      net::VerifyPacketTag(bytes, static_cast<int32_t>(n), peer_->TokenKey());
    if (!ours) {
      Say("ignored it: not a client hello of its session");
      return;
    }
    const std::vector<uint8_t> nonce(bytes + net::kDatagramHeaderSize, bytes + net::kDatagramHeaderSize + 16);
    // The latest hello replaces any unanswered one, so several in one step get a single answer
    // carrying the last nonce.
    if (!late_) {
      helloNonce_ = nonce;
      return;
    }
    // Late mode, hellos A then B: A is held; B's arrival releases A's nonce to be answered and
    // holds B in its place.
    if (heldNonce_.empty()) {
      Say("holds it unanswered until the next");
    } else {
      Say("answers the hello before it now, and holds this one");
      helloNonce_ = heldNonce_;
    }
    heldNonce_ = nonce;
    return;
  }
  if (h.kind != net::kDataDatagram) {
    Say("ignored it");
    return;
  }
  if (!accepted) {
    Say("refused it");
    return;
  }
  // Shows only the texts newly delivered by this datagram, named by their session tag where it is
  // known.
  peer_->TakeDeliveredSince(shownDelivered_, [&](const net::InboundMessage& m) {
    const net::SessionTagInfo* info = net::FindSessionTag(m.tag);
    Say(std::string("delivered ") + (info ? info->name : "tag " + std::to_string(m.tag)) +
        (m.reliable ? " (reliable) \"" : " (latest) \"") + m.text + "\"");
  });
}

void BridgePiece::Send(const std::vector<uint8_t>& datagram, const char* what) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(clientPort_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool sent = ::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to) == static_cast<ssize_t>(datagram.size());
  Say(std::string(sent ? "sent " : "could not send ") + what + ": " + Describe(datagram));
  // Read in the plug-in's next frame on either host only when it is there.
  if (sent && !world_.host().AwaitDatagramFrom(world_.port(), kFlightWaitMs))
    Say("sent it, but it never reached the plug-in's socket");
}

void BridgePiece::AfterFrame(uint64_t frame, float) {
  if (socket_ < 0) return;
  const uint64_t now = Now();
  // Every datagram the plug-in sent it so far, however late a busy machine
  // delivers it.
  const uint64_t sent = world_.host().DatagramsSentTo(world_.port()) - sentBefore_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlightWaitMs);
  while (true) {
    uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // Drains the socket first. Each datagram read counts in heard_, even one that silent mode or
    // lose then drops without reaching Hear.
    const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n >= 0) {
      ++heard_;
      const std::vector<uint8_t> datagram(buffer, buffer + n);
      if (silent_) {
        Say("silent, dropped " + Describe(datagram));
        continue;
      }
      if (loseNext_) {
        loseNext_ = false;
        Say("lost on the way: " + Describe(datagram));
        continue;
      }
      clientPort_ = ntohs(from.sin_port);
      Hear(datagram, now);
      continue;
    }
    // Reached once the socket is empty: done if heard_ has caught up with the host's count of
    // sends, else poll for the rest of the deadline.
    if (heard_ >= sent) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{socket_, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
    // On timeout or a poll error other than EINTR, the missing datagrams are written off so later
    // steps do not wait for them.
    if (ready == 0 || (ready < 0 && errno != EINTR)) {
      Say(std::to_string(sent - heard_) + " datagram(s) the plug-in sent never arrived");
      heard_ = sent;
      break;
    }
  }
  // The datagram behind an oversized one, which the plug-in reads a frame
  // later: there before the plug-in's next frame on either host.
  if (awaitBehind_) {
    awaitBehind_ = false;
    if (!world_.host().AwaitDatagramFrom(world_.port(), kFlightWaitMs))
      Say("the datagram behind the oversized one never waited at the plug-in's socket");
  }
  if (!peer_) return;
  // The scripted texts due, once the bridge knows its session.
  const std::vector<Input>& inputs = world_.scenario().inputs;
  // Stops at the first input of a later frame. Before a token no peer exists and returns above, so
  // texts wait here and all due ones are queued in the first step after.
  for (; nextText_ < inputs.size() && inputs[nextText_].frame <= frame; ++nextText_) {
    const Input& in = inputs[nextText_];
    if (in.kind != InputKind::BridgeReliable && in.kind != InputKind::BridgeLatest) continue;
    const bool reliable = in.kind == InputKind::BridgeReliable;
    const bool queued = peer_->channel.QueueSessionMessage(static_cast<uint8_t>(in.key), in.text, reliable);
    Say(std::string(queued ? "queued " : "could not queue ") + (reliable ? "reliable" : "latest") + " tag " +
        std::to_string(in.key) + " \"" + in.text + "\"");
  }
  // Silent still queues the texts above but sends nothing, not even a pending answer.
  if (silent_) return;
  if (replayNext_) {
    replayNext_ = false;
    if (lastData_.empty())
      Say("has no data datagram to send again");
    else
      outbox_.push_front({lastData_, "data again"});
  }
  // The answer to a hello, else what the data side has due; sent one a step.
  if (!helloNonce_.empty()) {
    // Each answer gets a fresh server nonce: the first bytes 0x20 to 0x2f, the next 0x30 to 0x3f.
    // It must be set before Answer reads it.
    for (uint8_t& b : peer_->serverNonce) b = nextServerNonce_++;
    outbox_.push_back({peer_->Answer(helloNonce_.data(), kEpoch, heartbeatMs_, now), "server hello"});
    helloNonce_.clear();
    Say("keys client-to-bridge " + HexBytes(peer_->toBridgeKey.data(), 32) + " bridge-to-client " +
        HexBytes(peer_->toClientKey.data(), 32));
  } else if (outbox_.empty()) {
    for (std::vector<uint8_t>& d : peer_->channel.PackOutgoing(now, false)) outbox_.push_back({std::move(d), "data"});
  }
  // Pushing in reverse at the front keeps the kinds in input order ahead of everything else.
  for (auto k = kindsNext_.rbegin(); k != kindsNext_.rend(); ++k)
    outbox_.push_front(
        {net::BuildDatagram(*k, peer_->TokenKey(), peer_->SessionId(), 0, 0, {}), "a datagram of its kind"});
  kindsNext_.clear();
  if (oversizeNext_) {
    // The header of a data datagram of the session; the rest only makes it long.
    oversizeNext_ = false;
    // Sent at once outside outbox_, so this step still sends the next queued datagram behind it.
    std::vector<uint8_t> big = net::BuildDatagram(net::kDataDatagram, peer_->TokenKey(), peer_->SessionId(), 0, 0, {});
    big.resize(kOversize, 0x5A);
    Send(big, "an oversized datagram");
    // The next step waits only if a datagram really went out behind this one.
    awaitBehind_ = !outbox_.empty();
  }
  if (outbox_.empty()) return;
  std::vector<uint8_t> datagram = std::move(outbox_.front().first);
  const char* what = outbox_.front().second;
  outbox_.pop_front();
  // Byte 3 holds the kind. Only data datagrams are damaged or kept for replay.
  const bool data = datagram.size() > 3 && datagram[3] == net::kDataDatagram;
  if (data && damageNext_) {
    damageNext_ = false;
    // The header stays intact, so the plug-in sees a session data datagram whose tag fails.
    datagram.back() ^= 0x01;
    what = "data with a wrong tag";
  }
  // Kept after any damage, so a replay sends the damaged bytes again.
  if (data) lastData_ = datagram;
  Send(datagram, what);
}

}  // namespace scenario
