/*
 * Turns a scenario's line-based text into a Scenario. ParseScenario splits the text into lines and
 * strips a trailing CR from each. While an ini or file block is open, lines go verbatim into that
 * block's text; every other line goes to LineReader::Line, which dispatches on the first word to a
 * setting, to Object for scene objects, to At for timed inputs, or to a world piece. The reader
 * shares the Scenario being filled and the caller's error string. A file block opened by Line or
 * At leaves openBlock pointing at the text that following lines fill until a line reading "end".
 * Parsing stops at the first bad line with "line N: reason".
 */
#include "sim/scenario/scenario.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "sim/scenario/piece_options.h"

namespace scenario {
namespace {

// Splits on runs of blanks and tabs, so an empty or all-blank line gives no words and no word is
// ever empty.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// strtoll with base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal, with an optional
// sign. The whole text must be consumed, so "12x" fails. errno is cleared first so that an
// out-of-range value is caught. The bounds are inclusive, and out is untouched on failure.
bool Int(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end != text.c_str() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The whole text must be consumed, and infinities and NaN are refused, so every accepted value is
// finite.
bool Float(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// A name is 1 to 31 characters, each a letter, a digit or '_'.
bool Name(const std::string& text) {
  if (text.empty() || text.size() > 31) return false;
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Always appends at least one zero byte, which gives OSC strings their terminating NUL. "/ab" (3
// bytes) grows to 4, but "/abc" (4 bytes) grows to 8.
void Pad4(std::vector<uint8_t>& out) {
  do out.push_back(0);
  while (out.size() % 4 != 0);
}

// Writes the value big-endian: 0x01020304 becomes the bytes 01 02 03 04.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// One parsed line's worth of state, so each rule reads as a few lines.
struct LineReader {
  // The scenario being filled and the caller's error text; number is the 1-based line just read,
  // counted by ParseScenario.
  Scenario& s;
  std::string& error;
  size_t number = 0;
  // The text a file block's lines go to until its end, and whether its last
  // line goes without its LF.
  std::string* openBlock = nullptr;
  bool openUnended = false;

  // Overwrites any earlier error and always returns false, so a rule can end with return
  // Fail(...).
  bool Fail(const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  }

  // Needs three words starting at `at`. x or y may already be written when a later word fails.
  bool Xyz(const std::vector<std::string>& w, size_t at, float& x, float& y, float& z) {
    return w.size() >= at + 3 && Float(w[at], x) && Float(w[at + 1], y) && Float(w[at + 2], z);
  }

  // Any word not listed falls to Scenery, so this relies on Line calling it only for the seven
  // object keywords. Vehicle kinds get fixed model numbers and exactly five words; peds take
  // trailing options; scenery needs exactly thirteen words.
  bool Object(const std::vector<std::string>& w) {
    SceneObject o;
    const std::string& k = w[0];
    o.kind = k == "car"     ? ObjectKind::Car
             : k == "bike"  ? ObjectKind::Bike
             : k == "boat"  ? ObjectKind::Boat
             : k == "heli"  ? ObjectKind::Heli
             : k == "plane" ? ObjectKind::Plane
             : k == "ped"   ? ObjectKind::Ped
                            : ObjectKind::Scenery;
    // The size is checked before w[1] is read. Names must be unique across all objects, found by a
    // linear search.
    if (w.size() < 5 || !Name(w[1])) return Fail(k + " needs a name (letters, digits, _) and X Y Z");
    for (const SceneObject& other : s.objects)
      if (other.name == w[1]) return Fail("a second object named " + w[1]);
    o.name = w[1];
    if (!Xyz(w, 2, o.x, o.y, o.z)) return Fail(k + " takes X Y Z as numbers");
    int64_t v = 0;
    switch (o.kind) {
      case ObjectKind::Car: o.model = 130; break;
      case ObjectKind::Bike: o.model = 131; break;
      case ObjectKind::Boat: o.model = 132; break;
      case ObjectKind::Heli: o.model = 133; break;
      case ObjectKind::Plane: o.model = 134; break;
      case ObjectKind::Ped:
        o.model = 7;
        // Options may repeat: a later "model N" overrides an earlier one, and "player" twice is
        // accepted.
        for (size_t i = 5; i < w.size(); ++i) {
          if (w[i] == "player") {
            o.player = true;
          } else if (w[i] == "model" && i + 1 < w.size() && Int(w[i + 1], 0, 32767, v)) {
            o.model = static_cast<int32_t>(v);
            ++i;
          } else {
            return Fail("ped takes only model N and player after X Y Z");
          }
        }
        s.objects.push_back(o);
        return true;
      case ObjectKind::Scenery:
        // Once the size is exactly 13, every index up to w[12] exists. MODELNAME is limited to 21
        // characters.
        if (w.size() != 13 || !Int(w[5], 0, 32767, v) || w[6].size() > 21 || !Xyz(w, 7, o.lo[0], o.lo[1], o.lo[2]) ||
            !Xyz(w, 10, o.hi[0], o.hi[1], o.hi[2]))
          return Fail("scenery takes NAME X Y Z MODEL MODELNAME LOX LOY LOZ HIX HIY HIZ");
        o.model = static_cast<int32_t>(v);
        o.modelName = w[6];
        s.objects.push_back(o);
        return true;
    }
    // Only the vehicle kinds reach here; they take exactly NAME X Y Z.
    if (w.size() != 5) return Fail(k + " takes only NAME X Y Z");
    s.objects.push_back(o);
    return true;
  }

  // The line after its first `words` words, from the next character that is
  // not blank: a text whose blanks count.
  static std::string Rest(const std::string& line, size_t words) {
    // Skips `words` words and then the blanks after them, keeping the rest, inner blanks included.
    // With words 3, "at 5 clipboard  hi there" gives "hi there". If the line has no more words,
    // "at 5 bridge reliable 3" with words 5 gives "".
    size_t at = 0;
    for (size_t i = 0; i < words; ++i) {
      at = line.find_first_not_of(" \t", at);
      at = at == std::string::npos ? line.size() : line.find_first_of(" \t", at);
      if (at == std::string::npos) return "";
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? "" : line.substr(at);
  }

  // The frame is decimal only, up to 100000000. Frames may repeat but never decrease, and equal
  // frames keep their order. Each branch fills one Input, which is pushed at the end.
  bool At(const std::vector<std::string>& w, const std::string& line) {
    Input in;
    if (w.size() < 3 || !ParseCount(w[1], 100000000, in.frame)) return Fail("at takes a frame number");
    if (!s.inputs.empty() && in.frame < s.inputs.back().frame) return Fail("inputs go in frame order");
    if (w[2] == "key") {
      int64_t vk = 0;
      if (w.size() != 5 || !Int(w[4], 1, 255, vk)) return Fail("at N key down|up|tap VK (1..255)");
      if (w[3] == "down")
        in.kind = InputKind::KeyDown;
      else if (w[3] == "up")
        in.kind = InputKind::KeyUp;
      else if (w[3] == "tap")
        in.kind = InputKind::KeyTap;
      else
        return Fail("a key goes down, up or tap");
      in.key = static_cast<int32_t>(vk);
    } else if (w[2] == "window") {
      if (w.size() != 4 || (w[3] != "front" && w[3] != "back")) return Fail("at N window front|back");
      in.kind = w[3] == "front" ? InputKind::WindowFront : InputKind::WindowBack;
    } else if (w[2] == "file" || w[2] == "append" || w[2] == "remove") {
      if (w.size() < 4 || !IsFileName(w[3])) return Fail("at N " + w[2] + " takes a file NAME");
      // "unended" is taken only as the fifth word, and never for remove.
      const bool unended = w.size() == 5 && w[4] == "unended" && w[2] != "remove";
      if (w.size() != 4 && !unended)
        return Fail(w[2] == "remove" ? "at N remove takes only a file NAME"
                                     : "at N " + w[2] + " NAME takes only the option unended");
      openUnended = unended;
      in.kind = InputKind::File;
      // The index of the file entry pushed just below.
      in.file = s.files.size();
      ScenarioFile f;
      f.name = w[3];
      f.mode = w[2] == "file" ? ScenarioFile::Write : w[2] == "append" ? ScenarioFile::Append : ScenarioFile::Remove;
      s.files.push_back(f);
      // openBlock points into s.files. While a block is open, every line goes into it until "end",
      // so no further push can move the vector under the pointer.
      if (f.mode != ScenarioFile::Remove) openBlock = &s.files.back().text;
    } else if (w[2] == "player" && w.size() > 3 && w[3] == "walk") {
      if (w.size() != 6 || !Float(w[4], in.point[0]) || !Float(w[5], in.point[1])) return Fail("at N player walk X Y");
      in.kind = InputKind::PlayerWalk;
    } else if (w[2] == "player" && w.size() > 3 && w[3] == "hit") {
      int64_t damage = 0;
      if (w.size() != 5 || !Int(w[4], 1, 1000, damage)) return Fail("at N player hit DAMAGE (1..1000)");
      in.key = static_cast<int32_t>(damage);
      in.kind = InputKind::PlayerHit;
    } else if (w[2] == "player" && w.size() > 3 && w[3] == "swing") {
      if (w.size() != 4) return Fail("at N player swing takes nothing more");
      in.kind = InputKind::PlayerSwing;
    } else if (w[2] == "player") {
      if (w.size() != 6 || !Xyz(w, 3, in.point[0], in.point[1], in.point[2])) return Fail("at N player X Y Z");
      in.kind = InputKind::Player;
    } else if (w[2] == "write") {
      int64_t address = 0;
      // The address must start with a lowercase "0x" so that Int's base 0 reads it as hex and
      // never as decimal or octal. Between 1 and 16 bytes follow, so there are 5 to 20 words.
      if (w.size() < 5 || w.size() > 20 || w[3].rfind("0x", 0) != 0 || !Int(w[3], 1, 0xFFFFFFFF, address))
        return Fail("at N write ADDRESS BYTE... (a hexadecimal address, 1..16 bytes)");
      in.kind = InputKind::Write;
      in.address = static_cast<uint32_t>(address);
      for (size_t i = 4; i < w.size(); ++i) {
        int64_t b = 0;
        // Each byte is exactly two hex digits read through a "0x" prefix: "ff" gives 255, while
        // "f" or "0ff" fails.
        if (w[i].size() != 2 || !std::isxdigit(static_cast<unsigned char>(w[i][0])) ||
            !std::isxdigit(static_cast<unsigned char>(w[i][1])) || !Int("0x" + w[i], 0, 255, b))
          return Fail("a byte to write is two hexadecimal digits");
        in.bytes.push_back(static_cast<uint8_t>(b));
      }
    } else if (w[2] == "osc") {
      // w[3] is the address, w[4] the type letters and the rest the values; EncodeOsc checks that
      // the counts match.
      if (w.size() < 5) return Fail("at N osc ADDRESS TYPES VALUE...");
      // Values are single words: a string with a blank is not needed by any scenario.
      const std::vector<std::string> values(w.begin() + 5, w.end());
      std::string why;
      in.kind = InputKind::Osc;
      if (!EncodeOsc(w[3], w[4], values, in.datagram, why)) return Fail(why);
    } else if (w[2] == "clipboard" || w[2] == "clipboard-unicode") {
      if (w.size() < 4) return Fail("at N " + w[2] + " takes a TEXT");
      in.kind = InputKind::Clipboard;
      in.key = w[2] == "clipboard" ? 1 : 13;  // CF_TEXT, CF_UNICODETEXT
      in.text = Rest(line, 3);
    } else if (w[2] == "bridge" && w.size() > 3 && (w[3] == "heartbeat" || w[3] == "kind")) {
      int64_t value = 0;
      if (w.size() != 5 || !Int(w[4], 0, w[3] == "kind" ? 255 : 65535, value))
        return Fail("at N bridge heartbeat MS (0..65535) | kind KIND (0..255)");
      in.kind = InputKind::BridgeLink;
      in.text = w[3];
      in.key = static_cast<int32_t>(value);
    } else if (w[2] == "bridge" && w.size() == 4 && w[3] != "reliable" && w[3] != "latest") {
      static const std::set<std::string> kLinks = {"silent", "answer", "lose",     "replay", "bad-tag",
                                                   "late",   "oversize", "rng-fail", "rng-ok"};
      if (!kLinks.count(w[3]))
        return Fail("at N bridge silent|answer|lose|replay|bad-tag|late|oversize|rng-fail|rng-ok");
      in.kind = InputKind::BridgeLink;
      in.text = w[3];
    } else if (w[2] == "bridge") {
      int64_t tag = 0;
      // The tag goes through Int, so 0x10 is accepted as 16. The text after it may be empty.
      if (w.size() < 5 || (w[3] != "reliable" && w[3] != "latest") || !Int(w[4], 0, 255, tag))
        return Fail("at N bridge reliable|latest TAG (0..255) TEXT");
      in.kind = w[3] == "reliable" ? InputKind::BridgeReliable : InputKind::BridgeLatest;
      in.key = static_cast<int32_t>(tag);
      in.text = Rest(line, 5);
    } else {
      return Fail("at N takes key, window, osc, file, append, remove, player, write, clipboard or bridge");
    }
    s.inputs.push_back(in);
    return true;
  }

  // Line is never called with an empty word, so w[0][0] is readable. A repeated setting such as
  // build or frames overwrites the earlier one; only object names, pieces and callee-pops
  // addresses refuse a second.
  bool Line(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') return true;
    const std::string& k = w[0];
    uint64_t n = 0;
    if (k == "build") {
      if (w.size() != 2) return Fail("build takes 1.0, steam or 1.1");
      if (w[1] == "1.0")
        s.build = Build::En10;
      else if (w[1] == "steam")
        s.build = Build::Steam;
      else if (w[1] == "1.1")
        s.build = Build::En11;
      else
        return Fail("build takes 1.0, steam or 1.1");
    } else if (k == "frames") {
      // ParseCount allows zero, so "frames 0" is accepted.
      if (w.size() != 2 || !ParseCount(w[1], 1000000, n)) return Fail("frames takes a count up to 1000000");
      s.frames = n;
    } else if (k == "fps") {
      float f = 0;
      if (w.size() != 2 || !Float(w[1], f) || f <= 0 || f > 1000) return Fail("fps takes a rate above 0, up to 1000");
      s.fps = f;
    } else if (k == "window") {
      if (w.size() != 2 || (w[1] != "front" && w[1] != "back")) return Fail("window takes front or back");
      s.windowFront = w[1] == "front";
    } else if (k == "network") {
      if (w.size() != 2 || (w[1] != "none" && w[1] != "loopback")) return Fail("network takes none or loopback");
      s.network = w[1] == "loopback";
    } else if (k == "sound") {
      if (w.size() != 2 || (w[1] != "none" && w[1] != "device")) return Fail("sound takes none or device");
      s.sound = w[1] == "device";
    } else if (k == "car" || k == "bike" || k == "boat" || k == "heli" || k == "plane" || k == "ped" ||
               k == "scenery") {
      return Object(w);
    } else if (k == "ground") {
      int64_t v = 0;
      if (w.size() != 4 || !Int(w[1], 0, 32767, v) || w[2].size() > 21 || !Float(w[3], s.ground.z))
        return Fail("ground takes MODEL MODELNAME Z");
      s.ground.present = true;
      s.ground.model = static_cast<int32_t>(v);
      s.ground.modelName = w[2];
    } else if (k == "at") {
      return At(w, line);
    } else if (k == "vcmp") {
      // Takes nothing or the single option model-table.
      if (w.size() > 2 || (w.size() == 2 && w[1] != "model-table")) return Fail("vcmp takes nothing or model-table");
      s.vcmp = true;
      s.vcmpModelTable = w.size() == 2;
    } else if (k == "screen") {
      if (w.size() != 2 || !ParseScreenSize(w[1], s.screenWidth, s.screenHeight))
        return Fail("screen takes WxH, each from 1 to 16384");
    } else if (k == "file") {
      if (w.size() != 2 || !IsFileName(w[1])) return Fail("file takes a NAME");
      // Same ownership as At's file blocks: while this block is open, nothing else is pushed to
      // startFiles, so the pointer into the vector stays put.
      s.startFiles.push_back({w[1], "", ScenarioFile::Write});
      openBlock = &s.startFiles.back().text;
    } else if (std::vector<std::string> allowed; PieceOptions(k, allowed)) {
      if (s.Has(k)) return Fail("a second " + k);
      for (size_t i = 1; i < w.size(); ++i) {
        bool known = false;
        for (const std::string& a : allowed) known = known || a == w[i];
        if (!known) return Fail(k + " takes no option " + w[i]);
      }
      s.pieces.push_back({k, std::vector<std::string>(w.begin() + 1, w.end())});
    } else if (k == "fail-protect") {
      // Splits at the last '+'; the name must be non-empty and is not otherwise checked. The
      // offset is hex without a prefix, up to 0xFFFFFF: "Foo+1a" gives name Foo and offset 0x1a.
      const size_t plus = w.size() == 2 ? w[1].rfind('+') : std::string::npos;
      int64_t offset = 0;
      if (plus == std::string::npos || plus == 0 || !Int("0x" + w[1].substr(plus + 1), 0, 0xFFFFFF, offset))
        return Fail("fail-protect takes NAME+OFFSET (hexadecimal)");
      s.failProtect.push_back({w[1].substr(0, plus), static_cast<uint32_t>(offset)});
    } else if (k == "callee-pops") {
      int64_t address = 0, bytes = 0;
      // The address is "0x" hex and nonzero. BYTES is 0..64 and a multiple of 4, and each address
      // may appear once.
      if (w.size() != 3 || w[1].rfind("0x", 0) != 0 || !Int(w[1], 1, 0xFFFFFFFF, address) || !Int(w[2], 0, 64, bytes) ||
          bytes % 4 != 0)
        return Fail("callee-pops takes ADDRESS BYTES (a hexadecimal address; 0..64 bytes, a multiple of 4)");
      for (const CalleePops& c : s.calleePops)
        if (c.address == address) return Fail("a second callee-pops for " + w[1]);
      s.calleePops.push_back({static_cast<uint32_t>(address), static_cast<uint32_t>(bytes)});
    } else {
      return Fail("unknown keyword " + k);
    }
    return true;
  }
};

}  // namespace

// No sign, prefix or blank is accepted. At most 12 digits keeps the value below 10^12, so v cannot
// overflow. The limit is inclusive.
bool ParseCount(const std::string& text, uint64_t limit, uint64_t& out) {
  if (text.empty() || text.size() > 12) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  out = v;
  return true;
}

// Resets out first, so nothing from an earlier parse survives. Blocks end only on a line that is
// exactly "end" once its CR is stripped; "end " with a trailing blank becomes block text.
bool ParseScenario(const std::string& text, Scenario& out, std::string& error) {
  out = Scenario{};
  LineReader reader{out, error};
  std::istringstream in(text);
  std::string line;
  bool inIni = false;
  size_t blockStart = 0;
  while (std::getline(in, line)) {
    ++reader.number;
    // Stripping the CR makes CRLF and LF files parse alike, including the "end" test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inIni) {
      if (line == "end") {
        inIni = false;
        continue;
      }
      // Ini lines are taken verbatim: no comment skipping, no keyword check, and each is ended
      // with CRLF.
      out.ini += line + "\r\n";
      continue;
    }
    if (reader.openBlock) {
      if (line == "end") {
        // Unended blocks drop the LF that their last line received; an empty block stays empty.
        if (reader.openUnended && !reader.openBlock->empty()) reader.openBlock->pop_back();
        reader.openBlock = nullptr;
        reader.openUnended = false;
        continue;
      }
      *reader.openBlock += line + "\n";
      continue;
    }
    // Only a line that is exactly "ini" opens the block; " ini" reaches Line and fails as an
    // unknown keyword.
    if (line == "ini") {
      if (out.hasIni) return reader.Fail("a second ini block");
      out.hasIni = inIni = true;
      continue;
    }
    if (!reader.Line(line)) return false;
    // Keeps the line that opened a block, so an unterminated block is reported there and not at
    // the end of the text.
    if (reader.openBlock) blockStart = reader.number;
  }
  if (inIni) return reader.Fail("the ini block has no end");
  if (reader.openBlock) {
    reader.number = blockStart;
    return reader.Fail("the file block has no end");
  }
  return true;
}

bool Scenario::Has(const std::string& keyword) const { return Piece(keyword) != nullptr; }

// Returns the first request with the keyword; Line allows only one request per keyword.
const PieceRequest* Scenario::Piece(const std::string& keyword) const {
  for (const PieceRequest& p : pieces)
    if (p.keyword == keyword) return &p;
  return nullptr;
}

// The allowed characters include no path separator, and a leading dot is refused, which excludes
// "." and "..".
bool IsFileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

// Splits at the first 'x': "1920x1080" gives 1920 and 1080. "0x5" fails because the width is zero,
// and a second 'x' falls into the height text and fails its digit check.
bool ParseScreenSize(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find('x');
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseCount(text.substr(0, x), 16384, w) || !ParseCount(text.substr(x + 1), 16384, h) ||
      w == 0 || h == 0)
    return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

bool ReadScenarioFile(const std::string& path, Scenario& out, std::string& error) {
  // Binary mode passes CRs through unchanged; ParseScenario strips them line by line.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ParseScenario(text, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

const char* DefaultScenarioText() {
  return "build 1.0\n"
         "frames 300\n"
         "fps 30\n"
         "network loopback\n"
         "sound device\n"
         "car car1 10 20 1\n"
         "bike bike1 20 20 1\n"
         "boat boat1 40 60 0\n"
         "ped ped1 12 24 1\n"
         "ped ped2 14 24 1 model 8\n"
         "scenery palm1 30 30 5 600 veg_palm01 -1 -1 -2 1 1 2\n";
}

// Clears out first; on failure out holds a partial message. The comma before the type letters is
// added here. Address "/a", types "i" and value "5" give "/a" plus 2 zeros, "," "i" plus 2 zeros,
// then 00 00 00 05: 12 bytes in all.
bool EncodeOsc(const std::string& address, const std::string& types, const std::vector<std::string>& values,
               std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (address.empty() || address[0] != '/') {
    error = "an OSC address starts with /";
    return false;
  }
  if (types.size() != values.size()) {
    error = "the OSC types and values differ in number";
    return false;
  }
  out.insert(out.end(), address.begin(), address.end());
  Pad4(out);
  out.push_back(',');
  out.insert(out.end(), types.begin(), types.end());
  Pad4(out);
  for (size_t i = 0; i < types.size(); ++i) {
    const std::string& v = values[i];
    if (types[i] == 'i') {
      int64_t n = 0;
      // Int uses base 0, so an OSC int may be written in hex; it must fit a signed 32-bit value.
      if (!Int(v, INT32_MIN, INT32_MAX, n)) {
        error = "OSC int " + v + " is not a 32-bit number";
        return false;
      }
      Put32(out, static_cast<uint32_t>(static_cast<int32_t>(n)));
    } else if (types[i] == 'f') {
      float f = 0;
      if (!Float(v, f)) {
        error = "OSC float " + v + " is not a number";
        return false;
      }
      uint32_t bits;
      // The float's bits are copied unchanged and written big-endian by Put32.
      std::memcpy(&bits, &f, 4);
      Put32(out, bits);
    } else if (types[i] == 's') {
      out.insert(out.end(), v.begin(), v.end());
      Pad4(out);
    } else {
      error = std::string("OSC type ") + types[i] + " is not i, f or s";
      return false;
    }
  }
  return true;
}

std::string WithPort(const std::string& text, uint16_t port) {
  std::string out = text;
  const std::string key = "${port}", number = std::to_string(port);
  // Each search resumes after the inserted number, so the number is never scanned again. With port
  // 7777, "${port}/${port}" becomes "7777/7777".
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + number.size()))
    out.replace(at, key.size(), number);
  return out;
}

}  // namespace scenario
