// scenario-variant FILE SEED: a variant of a differential scenario, printed
// to standard output. The scenario's own lines stay as they are; random
// inputs drawn from the seed are merged in frame order among its own: what a
// player and the outside programs do at any moment. Hotkeys and the menu's
// keys, the club's F12 keys, the game window sent behind and back,
// Quorlatine.ini rewritten (LF line ends, as an editor may leave it) and read
// again, the player put or walked elsewhere, club control lines (appended,
// and now and then a panel that starts counting again), taxi steps and the
// game's enter key; where the scenario's world has them, lines a program is
// still writing (a half line completed later, a file removed), the game's
// pause menu, a DJ tool's OSC messages, and the bridge session's texts and
// client scripts' clipboard texts. The same file and seed give the same
// variant on every machine (the generator is its own, no library
// distribution), so a seed that finds a difference between the hosts
// reproduces it. C++ leaves the order of a call's arguments and of an
// operator's operands open, and compilers take them in other orders: each
// draw is a statement of its own, into a named value, and the text is made
// from those values afterwards.
//
// Both hosts must play any variant alike, as they play the scenario: the
// differential test plays a few fixed seeds, and many seeds played in the
// background find what no hand-written scenario shows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sim/patched_sites.h"
#include "sim/scenario/scenario.h"

namespace {

// splitmix64: a fixed sequence for a seed on every compiler and library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return n ? Next() % n : 0; }
  int64_t Between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(Below(static_cast<uint64_t>(hi - lo + 1)));
  }
  // A number of hundredths, so that the text reads back the same everywhere.
  double Uniform(double lo, double hi) {
    const auto steps = static_cast<int64_t>(std::llround((hi - lo) * 100.0));
    return lo + static_cast<double>(Between(0, steps)) / 100.0;
  }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& from) {
    return from[Below(from.size())];
  }

 private:
  uint64_t state_;
};

std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  std::string s = b;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// One input at a frame: its lines (a block's lines and its "end" included).
struct Entry {
  uint64_t frame = 0;
  std::string text;
};

// Where the scenario's ini block stood in what precedes the inputs.
constexpr const char* kIniPlace = "\x01";

// The scenario's text cut into what precedes the inputs (its ini block
// replaced by kIniPlace) and its inputs. A block (file, at N file, at N
// append) goes whole with its head line.
void Split(const std::string& text, std::string& head, std::vector<Entry>& inputs) {
  std::istringstream in(text);
  std::string line;
  std::string* block = nullptr;
  std::string ini;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (block) {
      *block += line + "\n";
      if (line == "end") block = nullptr;
      continue;
    }
    std::istringstream words(line);
    std::string first, second, third;
    words >> first >> second >> third;
    if (first == "at") {
      inputs.push_back({std::strtoull(second.c_str(), nullptr, 10), line + "\n"});
      if (third == "file" || third == "append") block = &inputs.back().text;
    } else if (first == "ini") {
      head += kIniPlace;  // the variant writes its own there
      block = &ini;
    } else {
      head += line + "\n";
      if (first == "file") block = &head;
    }
  }
}

constexpr int kF2 = 0x71, kF7 = 0x76, kF11 = 0x7A, kF12 = 0x7B, kEscape = 0x1B, kShift = 0x10, kControl = 0x11;
constexpr int kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kEnterCar = 0x46;
// Every key of both layouts but F11 and F12, which have inputs of their own.
const std::vector<int> kHotkeys = {kF2, 0x72, 0x73, 0x74, 0x75, kF7, 0x77, 0x78, 0x79, 0x21, 0x22, 0x23, 0x24};

// An INI as sections of lines, edited by key as a player edits the file.
struct Ini {
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };
  std::vector<Section> sections{{"", {}}};

  explicit Ini(const std::string& crlfText) {
    std::istringstream in(crlfText);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[' && line.find(']') != std::string::npos)
        sections.push_back({line.substr(1, line.find(']') - 1), {}});
      else
        sections.back().lines.push_back(line);
    }
  }
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = nullptr;
    for (Section& each : sections)
      if (!s && each.name == section) s = &each;  // the first of the name, which the plug-in reads
    if (!s) {
      sections.push_back({section, {}});
      s = &sections.back();
    }
    for (std::string& line : s->lines)
      if (line.compare(0, key.size() + 1, key + "=") == 0) {
        line = key + "=" + value;
        return;
      }
    s->lines.push_back(key + "=" + value);
  }
  std::string Text() const {
    std::string out;
    for (const Section& s : sections) {
      if (!s.name.empty()) out += "[" + s.name + "]\n";
      for (const std::string& line : s.lines) out += line + "\n";
    }
    return out;
  }
};

class Variant {
 public:
  Variant(const scenario::Scenario& s, uint64_t seed) : s_(s), random_(seed), ini_(s.ini) {
    // A DJ clock switched on by a key, the menu or a rewritten INI listens on
    // the run's own port, never on the default one that another run may hold.
    // (A scenario's ini block is kept but for that line.)
    ini_.Set("DJClock", "Port", "${port}");
    club_ = s.Has("club");
    city_ = s.Has("city");
    taxi_ = s.Has("taxi");
    frontend_ = s.Has("frontend");
    camera_ = s.Has("camera");
    display_ = s.Has("display");
    bridge_ = s.Has("bridge");
    // OSC goes to the run's port, where the bridge listens when there is one.
    osc_ = s.network && !bridge_;
    // A session's texts and tokens need frames to be carried in: a short
    // run of the bridge goes on for a while.
    frames_ = bridge_ ? std::max<uint64_t>(s.frames, kBridgeFrames) : s.frames;
    en10_ = s.build == scenario::Build::En10;
    hooked_ = s.build != scenario::Build::En11;
  }

  static constexpr uint64_t kBridgeFrames = 90;
  // The run's length: the scenario's, or longer (above).
  uint64_t Frames() const { return frames_; }

  // The scenario's INI block with the port.
  std::string IniBlock() const { return "ini\n" + ini_.Text() + "end\n"; }

  std::vector<Entry> Inputs() {
    const uint64_t count = std::min<uint64_t>(16, std::max<uint64_t>(4, frames_ / 40));
    for (uint64_t i = 0; i < count; ++i) OneInput(Frame());
    return out_;
  }

 private:
  uint64_t Frame() { return 1 + random_.Below(frames_ > 3 ? frames_ - 3 : 1); }
  uint64_t Later(uint64_t frame, int64_t lo, int64_t hi) {
    return std::min<uint64_t>(frames_ - 1, frame + static_cast<uint64_t>(random_.Between(lo, hi)));
  }
  void Add(uint64_t frame, const std::string& text) { out_.push_back({frame, text}); }
  void Key(uint64_t frame, const char* how, int vk) {
    Add(frame, "at " + std::to_string(frame) + " key " + how + " " + std::to_string(vk) + "\n");
  }
  bool Peopled() const { return en10_ && (club_ || city_ || taxi_); }

  void OneInput(uint64_t frame) {
    // Each kind with its weight where the scenario's world can answer it.
    struct Kind {
      void (Variant::*make)(uint64_t);
      unsigned weight;
    };
    const std::vector<Kind> kinds = {
        {&Variant::Hotkey, 4},
        {&Variant::Menu, hooked_ ? 2u : 0u},
        {&Variant::Window, 1},
        {&Variant::IniReload, 2},
        {&Variant::ClubKeys, club_ ? 1u : 0u},
        {&Variant::PlayerMove, Peopled() ? 3u : 0u},
        {&Variant::ClubControl, Peopled() ? 3u : 0u},
        {&Variant::TaxiStep, (en10_ && taxi_) ? 4u : (Peopled() ? 1u : 0u)},
        {&Variant::EnterKey, (en10_ && taxi_) ? 1u : 0u},
        // Kinds added later come last, each weighing nothing where it does
        // not apply: a scenario without their worlds keeps its variants.
        {&Variant::HalfWritten, (en10_ && club_) ? 2u : 0u},
        {&Variant::PauseMenu, frontend_ ? 3u : 0u},
        {&Variant::Osc, osc_ ? 2u : 0u},
        {&Variant::Bridge, bridge_ ? 8u : 0u},
        {&Variant::IniShape, (club_ || !(city_ || taxi_)) ? 3u : 0u},
        {&Variant::Rewrite, (en10_ && (camera_ || display_)) ? 2u : 0u},
    };
    unsigned total = 0;
    for (const Kind& k : kinds) total += k.weight;
    uint64_t pick = random_.Below(total);
    for (const Kind& k : kinds) {
      if (pick < k.weight) return (this->*k.make)(frame);
      pick -= k.weight;
    }
  }

  void Hotkey(uint64_t frame) {
    int vk = random_.Pick(kHotkeys);
    // Without an INI of the scenario's, DJ mode would listen on the default
    // port, which another run may hold.
    if (vk == kF2 && !s_.hasIni) vk = kF7;
    if (random_.Chance(75)) return Key(frame, "tap", vk);
    Key(frame, "down", vk);
    Key(Later(frame, 1, 20), "up", vk);
  }

  // The menu opened, a few rows changed, and closed (or left open).
  void Menu(uint64_t frame) {
    Key(frame, "tap", kF11);
    uint64_t at = frame;
    const int64_t presses = random_.Between(1, 6);
    for (int64_t i = 0; i < presses; ++i) {
      at = Later(at, 1, 6);
      const int vk = random_.Pick(std::vector<int>{kUp, kDown, kDown, kLeft, kRight});
      if (random_.Chance(80)) {
        Key(at, "tap", vk);
      } else {  // held: the arrows repeat
        Key(at, "down", vk);
        at = Later(at, 10, 40);
        Key(at, "up", vk);
      }
    }
    if (random_.Chance(70)) {
      const int close = random_.Chance(50) ? kF11 : kEscape;
      Key(Later(at, 1, 10), "tap", close);
    }
  }

  void Window(uint64_t frame) {
    Add(frame, "at " + std::to_string(frame) + " window back\n");
    const uint64_t back = Later(frame, 1, 60);
    Add(back, "at " + std::to_string(back) + " window front\n");
  }

  // Quorlatine.ini rewritten by hand (LF line ends) and read again: by F7,
  // or by the menu's reload row where the keys may be malibu's.
  void IniReload(uint64_t frame) {
    Ini ini = ini_;
    const int64_t changes = random_.Between(1, 4);
    for (int64_t i = 0; i < changes; ++i) {
      switch (random_.Below(11)) {
        case 0: {
          const std::string key = random_.Pick(std::vector<std::string>{"Enabled", "OtherVehicles", "AllPeople",
                                                                        "Vegetation", "Buildings", "StreetObjects"});
          ini.Set("Quorlatine", key, random_.Chance(50) ? "1" : "0");
          break;
        }
        case 1: ini.Set("Quorlatine", "Amplitude", Number(random_.Uniform(0, 0.75))); break;
        case 2: ini.Set("Quorlatine", "BPM", Number(random_.Uniform(20, 300))); break;
        case 3: ini.Set("Quorlatine", "Easing", std::to_string(random_.Between(0, 3))); break;
        case 4: ini.Set("Club", "LocalCrowd", random_.Chance(50) ? "1" : "0"); break;
        case 5: {
          const std::string key =
              random_.Pick(std::vector<std::string>{"SyncDances", "VideoDance", "DebugDanceLabels"});
          ini.Set("Club", key, random_.Chance(50) ? "1" : "0");
          break;
        }
        case 6: ini.Set("City", "ExperimentalLocalTraffic", random_.Chance(50) ? "1" : "0"); break;
        case 7:
          ini.Set("Controls", "Layout", random_.Pick(std::vector<std::string>{"classic", "malibu", "auto"}));
          break;
        case 8: ini.Set("DJClock", "Enabled", random_.Chance(30) ? "1" : "0"); break;
        case 9: ini.Set("Quorlatine", "MusicEnabled", random_.Chance(50) ? "1" : "0"); break;
        default: ini.Set("Quorlatine", "VegetationStrength", Number(random_.Uniform(0, 1))); break;
      }
    }
    Add(frame, "at " + std::to_string(frame) + " file Quorlatine.ini\n" + ini.Text() + "end\n");
    const uint64_t reload = Later(frame, 1, 10);
    if (!hooked_ || random_.Chance(60)) return Key(reload, "tap", kF7);
    // The menu opens on its first row: up twice is the reload row.
    Key(reload, "tap", kF11);
    Key(Later(reload, 1, 1), "tap", kUp);
    Key(Later(reload, 2, 2), "tap", kUp);
    Key(Later(reload, 3, 3), "tap", kRight);
    Key(Later(reload, 4, 4), "tap", kEscape);
  }

  void ClubKeys(uint64_t frame) {
    const int modifier = random_.Pick(std::vector<int>{0, 0, kShift, kControl});
    if (!modifier) return Key(frame, "tap", kF12);
    Key(frame, "down", modifier);
    Key(Later(frame, 1, 1), "tap", kF12);
    Key(Later(frame, 2, 4), "up", modifier);
  }

  // Somewhere the world has something to show: near where its scene lies,
  // near a scene object, or far from all of it.
  void PlayerMove(uint64_t frame) {
    struct Point {
      double x, y, z;
    };
    std::vector<Point> near;
    if (club_) near.insert(near.end(), {{481.1, -61.4, 9.94}, {490, -72.3, 11.44}, {495, -90, 10.9}});
    if (city_) near.insert(near.end(), {{520, -102, 10}, {500, -118, 10}, {400, -112, 10}});
    if (taxi_) near.insert(near.end(), {{0, -6, 0}, {60, -6, 0}, {150, 3.5, 0}});
    for (const scenario::SceneObject& o : s_.objects) near.push_back({o.x, o.y, o.z});
    const std::string at = "at " + std::to_string(frame) + " player ";
    if (club_ && random_.Chance(30)) {
      const Point p = random_.Pick(near);
      if (random_.Chance(70)) {
        const double x = p.x + random_.Uniform(-4, 4);
        const double y = p.y + random_.Uniform(-4, 4);
        return Add(frame, at + "walk " + Number(x) + " " + Number(y) + "\n");
      }
      const int64_t damage = random_.Between(1, 12);
      return Add(frame, at + "hit " + std::to_string(damage) + "\n");
    }
    if (random_.Chance(10)) return Add(frame, at + "1500 1500 10\n");
    const Point p = random_.Pick(near);
    const double x = p.x + random_.Uniform(-6, 6);
    const double y = p.y + random_.Uniform(-6, 6);
    Add(frame, at + Number(x) + " " + Number(y) + " " + Number(p.z) + "\n");
  }

  // The panel's lines, appended after the last; now and then a new session
  // that rewrites the file from sequence 1.
  void ClubControl(uint64_t frame) {
    const bool restart = random_.Chance(15);
    if (restart) controlSequence_ = 0;
    std::string lines;
    const int64_t n = random_.Between(1, 3);
    for (int64_t i = 0; i < n; ++i) {
      const std::string line = ControlLine();
      lines += std::to_string(++controlSequence_) + " " + line + "\n";
    }
    Add(frame, "at " + std::to_string(frame) + (restart ? " file" : " append") + " QuorlatineClubControl.txt\n" +
                   lines + "end\n");
  }

  // A step of the controller: a route ahead along the street, a board or
  // leave request, a speed and a passing window, or a malformed line.
  void TaxiStep(uint64_t frame) {
    const std::string step = StepText();
    Add(frame, "at " + std::to_string(frame) + " file QuorlatineTaxiStep.txt\n" + step + "\nend\n");
  }

  std::string StepText() {
    std::string step = "QLTW2 " + std::to_string(++stepId_) + " ";
    if (random_.Chance(60)) {
      const int64_t points = random_.Between(2, 4);
      step += std::to_string(points);
      double x = random_.Uniform(-10, 200);
      const double y = random_.Chance(80) ? 0 : 3.5;
      for (int64_t i = 0; i < points; ++i) {
        step += " " + Number(x) + " " + Number(y) + " 0";
        x += random_.Uniform(5, 45);
      }
      step += " E";
    } else {
      step += "0";
    }
    if (random_.Chance(40)) {
      const int64_t board = random_.Between(1, 3);
      step += " B " + std::to_string(board);
    }
    if (random_.Chance(15)) {
      const int64_t leave = random_.Between(1, 3);
      step += " L " + std::to_string(leave);
    }
    if (random_.Chance(60)) {
      const double speed = random_.Uniform(0, 30);
      step += " D " + Number(speed);
    }
    if (random_.Chance(30)) {
      const double offset = random_.Uniform(2, 8);
      const double to = random_.Uniform(10, 100);
      step += " P " + Number(offset) + " 0 " + Number(to);
    }
    if (random_.Chance(5)) step += " junk";
    return step;
  }

  std::string ControlLine() {
    const int64_t action = random_.Between(0, 18);
    int64_t value = random_.Chance(50) ? 1 : 0;
    if (action == 1) value = random_.Between(225, 233);
    return std::to_string(action) + " " + std::to_string(value);
  }

  // A line another program is still writing when the plug-in looks: the
  // club's control line or a taxi step cut short, completed some frames
  // later (or never, the file rewritten or removed in the meantime).
  void HalfWritten(uint64_t frame) {
    const std::string at = "at " + std::to_string(frame) + " ";
    const uint64_t later = Later(frame, 1, 15);
    const std::string then = "at " + std::to_string(later) + " ";
    switch (random_.Below(4)) {
      case 0: {  // the control line cut at a blank, within a number or whole without its end
        const bool restart = random_.Chance(20);
        if (restart) controlSequence_ = 0;
        const std::string command = ControlLine();
        const std::string line = std::to_string(++controlSequence_) + " " + command;
        const size_t cut = random_.Below(line.size() + 1);
        Add(frame, at + (restart ? "file" : "append") + " QuorlatineClubControl.txt unended\n" + line.substr(0, cut) +
                       "\nend\n");
        if (random_.Chance(80))
          Add(later, then + "append QuorlatineClubControl.txt\n" + line.substr(cut) + "\nend\n");
        return;
      }
      case 1: {  // a taxi step cut short, then written whole
        const std::string step = StepText();
        const size_t cut = random_.Below(step.size() + 1);
        Add(frame, at + "file QuorlatineTaxiStep.txt unended\n" + step.substr(0, cut) + "\nend\n");
        if (random_.Chance(70)) Add(later, then + "file QuorlatineTaxiStep.txt\n" + step + "\nend\n");
        return;
      }
      case 2: Add(frame, at + "remove QuorlatineClubControl.txt\n"); return;
      default: Add(frame, at + "remove QuorlatineTaxiStep.txt\n"); return;
    }
  }

  // Esc as the game reads it: its pause menu opens, and (mostly) closes
  // again some frames later; the Esc key held now and then.
  void PauseMenu(uint64_t frame) {
    if (random_.Chance(75)) {
      Key(frame, "tap", kEscape);
    } else {
      Key(frame, "down", kEscape);
      Key(Later(frame, 1, 8), "up", kEscape);
    }
    if (random_.Chance(65)) Key(Later(frame, 10, 90), "tap", kEscape);
  }

  // A DJ tool's message to the run's port, which a DJ clock switched on
  // (by the scenario, a key or a rewritten INI) reads: tempo, beat
  // positions, the deck's play state, sometimes out of range or of the
  // wrong type, or an address the clock skips.
  void Osc(uint64_t frame) {
    const std::string at = "at " + std::to_string(frame) + " osc ";
    switch (random_.Below(7)) {
      case 0: {
        const double bpm = random_.Uniform(10, 320);
        return Add(frame, at + "/bpm f " + Number(bpm) + "\n");
      }
      case 1: {
        const double beat = random_.Uniform(-0.25, 1.25);
        return Add(frame, at + "/beat f " + Number(beat) + "\n");
      }
      case 2: {
        const double bpm = random_.Uniform(60, 200);
        return Add(frame, at + "/master/bpm/current f " + Number(bpm) + "\n");
      }
      case 3: {
        const int64_t playing = random_.Between(0, 2);
        return Add(frame, at + "/master/playing i " + std::to_string(playing) + "\n");
      }
      case 4: {
        const std::string division = random_.Pick(std::vector<std::string>{"4", "0.5", "32"});
        const double position = random_.Uniform(0, 1);
        return Add(frame, at + "/master/beat/subdiv/" + division + " f " + Number(position) + "\n");
      }
      case 5: return Add(frame, at + "/bpm s fast\n");
      default: {
        const int64_t value = random_.Between(-5, 5);
        return Add(frame, at + "/some/other i " + std::to_string(value) + "\n");
      }
    }
  }

  // The session's outside: the bridge's texts on its tags (the club's
  // control and a taxi step, or a tag or delivery the plug-in drops), and
  // the client script's clipboard: the session's token again, a new token
  // that opens another session, a token that does not read, plain text.
  void Bridge(uint64_t frame) {
    const std::string at = "at " + std::to_string(frame) + " ";
    switch (random_.Below(8)) {
      case 0:
      case 1: {
        const std::string command = ControlLine();
        return Add(frame, at + "bridge reliable 1 " + command + "\n");
      }
      case 2:
      case 3: {
        const std::string step = StepText();
        return Add(frame, at + "bridge latest 2 " + step + "\n");
      }
      case 4: {
        const bool reliable = random_.Chance(50);
        const int64_t tag = random_.Pick(std::vector<int64_t>{0, 1, 2, 3, 8, 9, 255});
        const std::string text = random_.Pick(std::vector<std::string>{"", "12 1", "hello", "QLTW2 9 0"});
        return Add(frame,
                   at + "bridge " + (reliable ? "reliable " : "latest ") + std::to_string(tag) + " " + text + "\n");
      }
      default: {
        std::string token;
        switch (random_.Below(4)) {
          case 0: token = sessionToken_.empty() ? NewToken() : sessionToken_; break;
          case 1: token = NewToken(); break;
          case 2: {  // a key too short
            const std::string id = Hex(4);
            const std::string key = Hex(31);
            token = "QLNET1 " + id + " " + key + " 127.0.0.1 ${port}";
            break;
          }
          default: {
            const int64_t number = random_.Between(0, 999);
            token = "an ordinary text " + std::to_string(number);
            break;
          }
        }
        const char* how = random_.Chance(70) ? "clipboard " : "clipboard-unicode ";
        return Add(frame, at + how + token + "\n");
      }
    }
  }

  // Quorlatine.ini as a player's editor may leave it, read again: keys and
  // sections in another case, blanks and quotes around values, comments, a
  // key or a section twice, a byte order mark, a line that is no key, a
  // section header cut short, a value of odd text or out of its range, a
  // key the other draws never set. The private-profile rules decide what
  // each line means; both hosts must read it alike, and write a key back
  // into it alike.
  void IniShape(uint64_t frame) {
    Ini ini = ini_;
    std::string prefix;
    const int64_t changes = random_.Between(1, 4);
    for (int64_t i = 0; i < changes; ++i) {
      const Ini::Section* some = &ini.sections[random_.Below(ini.sections.size())];
      auto& section = ini.sections[static_cast<size_t>(some - ini.sections.data())];
      switch (random_.Below(12)) {
        case 0:  // another case
          if (!section.name.empty()) section.name = Cased(section.name);
          for (std::string& line : section.lines) {
            const size_t eq = line.find('=');
            const std::string name = Cased(line.substr(0, eq));
            line = name + (eq == std::string::npos ? "" : line.substr(eq));
          }
          break;
        case 1:  // blanks around the name and the value, tabs and the rarer blanks included
          for (std::string& line : section.lines) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos || !random_.Chance(50)) continue;
            const std::string beforeName = random_.Pick(kBlanks);
            const std::string afterName = random_.Pick(kBlanks);
            const std::string beforeValue = random_.Pick(kBlanks);
            const std::string afterValue = random_.Pick(kBlanks);
            line = beforeName + line.substr(0, eq) + afterName + "=" + beforeValue + line.substr(eq + 1) + afterValue;
          }
          break;
        case 2:  // quoted values
          for (std::string& line : section.lines) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos || !random_.Chance(50)) continue;
            const std::string quote = random_.Pick(std::vector<std::string>{"\"", "'", "\"'"});
            line = line.substr(0, eq + 1) + quote.substr(0, 1) + line.substr(eq + 1) + quote.substr(quote.size() - 1);
          }
          break;
        case 3: {  // comments and a line that is no key
          const auto place = static_cast<long>(random_.Below(section.lines.size() + 1));
          const std::string line = random_.Pick(
              std::vector<std::string>{"; a note", "# BPM=60", "no key here", "=5", "[broken", " [Quorlatine] x"});
          section.lines.insert(section.lines.begin() + place, line);
          break;
        }
        case 4:  // a key twice: the first counts
          if (!section.lines.empty()) {
            const std::string& line = section.lines[random_.Below(section.lines.size())];
            const size_t eq = line.find('=');
            if (eq != std::string::npos) {
              const std::string value = OddValue();
              section.lines.push_back(line.substr(0, eq) + "=" + value);
            }
          }
          break;
        case 5: {  // a section twice: the first counts
          const std::string name = random_.Pick(kSections);
          const std::string key = random_.Pick(kNumberKeys);
          const std::string value = OddValue();
          ini.sections.push_back({name, {key + "=" + value}});
          break;
        }
        case 6: prefix = "\xEF\xBB\xBF"; break;  // a byte order mark
        case 7:  // a header with blanks or more after its bracket
          if (!section.name.empty())
            section.name = random_.Pick(std::vector<std::string>{" " + section.name + " ", section.name + "] x",
                                                                 section.name + "]]"});
          break;
        case 8: {
          const std::string name = random_.Pick(kSections);
          const std::string key = random_.Pick(kNumberKeys);
          const std::string value = OddValue();
          ini.Set(name, key, value);
          break;
        }
        case 9: {
          const std::string key = random_.Pick(kScaleKeys);
          const double value = random_.Uniform(-1, 12);
          ini.Set("Quorlatine", key, Number(value));
          break;
        }
        case 10: {
          const std::string key =
              random_.Pick(std::vector<std::string>{"Deck", "BindAddress", "AllowedSender", "TimeoutMs", "OffsetMs"});
          const std::string value = random_.Pick(std::vector<std::string>{
              "master", "Master", "deck2", "127.0.0.1", "127.0.0.01", "0.0.0.0", "", "50", "99999", "-12.5", "1e3"});
          ini.Set("DJClock", key, value);
          break;
        }
        default: {
          const int64_t length = random_.Between(1, 300);
          ini.Set("Quorlatine", "MusicFile", std::string(static_cast<size_t>(length), 'm') + ".mp3");
          break;
        }
      }
    }
    std::string text = prefix + ini.Text();
    // A line "end" would close the scenario's file block.
    for (size_t at = text.find("\nend\n"); at != std::string::npos; at = text.find("\nend\n")) text.insert(at + 1, " ");
    Add(frame, "at " + std::to_string(frame) + " file Quorlatine.ini\n" + text + "end\n");
    Key(Later(frame, 1, 10), "tap", kF7);
  }

  // Another program rewrites game code the plug-in has patched, as a mod
  // loaded late does: a call the free camera or the widescreen correction
  // took over put back to the game's own function, or an operand the free
  // camera reads moved. The plug-in's re-checks must notice it alike.
  void Rewrite(uint64_t frame) {
    std::vector<sim::TakenOverCall> calls;
    if (camera_) calls = sim::FreeCameraTakenOverCalls();
    if (display_)
      for (const sim::TakenOverCall& c : sim::WidescreenTakenOverCalls()) calls.push_back(c);
    const std::string at = "at " + std::to_string(frame) + " write ";
    if (camera_ && random_.Chance(30)) {
      const sim::WatchedOperand o = random_.Pick(sim::FreeCameraOperands());
      return Add(frame, at + HexAddress(o.address) + Bytes(o.stockValue + 0x10) + "\n");
    }
    const sim::TakenOverCall c = random_.Pick(calls);
    Add(frame, at + HexAddress(c.site) + " E8" + Bytes(c.stockTarget - (c.site + 5)) + "\n");
  }

  static std::string HexAddress(uint32_t address) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", address);
    return b;
  }
  // A 32-bit value as the four bytes of its little-endian form.
  static std::string Bytes(uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
      char b[8];
      std::snprintf(b, sizeof b, " %02X", (value >> (8 * i)) & 0xFF);
      out += b;
    }
    return out;
  }

  std::string Cased(const std::string& name) {
    std::string out = name;
    const bool upper = random_.Chance(50);
    for (char& c : out)
      if (c >= 'a' && c <= 'z' && upper) c = static_cast<char>(c - 32);
      else if (c >= 'A' && c <= 'Z' && !upper) c = static_cast<char>(c + 32);
    return out;
  }

  std::string OddValue() {
    return random_.Pick(std::vector<std::string>{"", "abc", "1e9", "-5", " 0.5", "0x10", "0b11", "nan", "inf", "-0",
                                                 "1e-3", "00012", "+3", ".5", "5.", "1,5", "2.5e1", "0.30000000000000001",
                                                 "99999999999999999999", "4294967297", "1 2", "\"7\""});
  }

  inline static const std::vector<std::string> kBlanks = {"", " ", "\t", "  ", "\v", "\f", "\x1a"};
  inline static const std::vector<std::string> kSections = {"Quorlatine", "quorlatine", "Club", "DJClock", "Controls",
                                                             "City", "Net", "Display"};
  inline static const std::vector<std::string> kNumberKeys = {
      "Enabled", "OtherVehicles", "AllPeople", "Vegetation", "Buildings", "StreetObjects", "BPM", "Amplitude",
      "Easing", "VegetationStrength", "BuildingStrength", "StreetStrength", "LocalCrowd", "SyncDances",
      "VideoDance", "DebugDanceLabels", "MusicEnabled", "MusicFirstBeatMs", "MusicSyncOffsetMs", "MusicUseBeatMap",
      "ExperimentalLocalTraffic", "Layout"};
  inline static const std::vector<std::string> kScaleKeys = {
      "VegetationMaxDisplacement", "BuildingStrength", "BuildingMaxDisplacement", "StreetStrength", "MusicFirstBeatMs",
      "MusicSyncOffsetMs"};

  std::string Hex(size_t bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < 2 * bytes; ++i) out += kDigits[random_.Below(16)];
    return out;
  }
  std::string NewToken() {
    const std::string id = Hex(4);
    const std::string key = Hex(32);
    sessionToken_ = "QLNET1 " + id + " " + key + " 127.0.0.1 ${port}";
    return sessionToken_;
  }

  void EnterKey(uint64_t frame) { Key(frame, "tap", kEnterCar); }

  const scenario::Scenario& s_;
  Random random_;
  Ini ini_;
  bool club_ = false, city_ = false, taxi_ = false, frontend_ = false, bridge_ = false, osc_ = false, camera_ = false,
       display_ = false, en10_ = false, hooked_ = false;
  std::string sessionToken_;  // the last token a variant put on the clipboard
  uint64_t frames_ = 0;
  std::vector<Entry> out_;
  uint64_t controlSequence_ = 1000;
  uint64_t stepId_ = 100000;
};

// The scenario's inputs and the variant's merged in frame order; at one
// frame the scenario's own come first, then the variant's in their order.
std::string Merge(const std::string& head, const std::vector<Entry>& own, std::vector<Entry> added) {
  std::stable_sort(added.begin(), added.end(), [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
  std::string out = head;
  size_t a = 0;
  for (const Entry& e : own) {
    while (a < added.size() && added[a].frame < e.frame) out += added[a++].text;
    out += e.text;
  }
  while (a < added.size()) out += added[a++].text;
  return out;
}

}  // namespace

constexpr const char* kUsage =
    "usage: scenario-variant FILE SEED\n"
    "  prints the scenario FILE with random inputs from SEED (a decimal number)\n"
    "  merged among its own, for a differential run of both hosts\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "scenario-variant: cannot read %s\n", argv[1]);
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char* end = nullptr;
  const uint64_t seed = std::strtoull(argv[2], &end, 10);
  if (!*argv[2] || *end) {
    std::fprintf(stderr, "scenario-variant: the seed is a decimal number\n");
    return 2;
  }
  scenario::Scenario s;
  std::string error;
  if (!scenario::ParseScenario(text, s, error)) {
    std::fprintf(stderr, "scenario-variant: %s: %s\n", argv[1], error.c_str());
    return 2;
  }
  std::string head;
  std::vector<Entry> own;
  Split(text, head, own);
  std::string name = argv[1];
  name = name.substr(name.find_last_of('/') + 1);
  Variant variant(s, seed);
  const std::vector<Entry> added = variant.Inputs();
  const size_t place = head.find(kIniPlace);
  if (place != std::string::npos) head.replace(place, 1, variant.IniBlock());
  if (variant.Frames() != s.frames) {
    const std::string line = "frames " + std::to_string(variant.Frames()) + "\n";
    const size_t frames = head.rfind("\nframes ");
    if (frames == std::string::npos)
      head = line + head;
    else
      head.replace(frames + 1, head.find('\n', frames + 1) - frames, line);
  }
  const std::string out = "# " + name + ", seed " + argv[2] + "\n" + Merge(head, own, added);
  // What comes out must read as a scenario, or the generator is wrong.
  scenario::Scenario check;
  if (!scenario::ParseScenario(out, check, error)) {
    std::fprintf(stderr, "scenario-variant: the variant does not read: %s\n", error.c_str());
    return 1;
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}
