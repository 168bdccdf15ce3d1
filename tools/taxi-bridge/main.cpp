// quorlatine-taxi-bridge: an outside controller of the private taxi for the
// simulator's taxi street (the cab's lane along +x at y = 0, a free lane to
// its left). It asks the player into the cab, drives it down the street past
// the slow car, lets it stop and asks the player out, printing every answer
// and exit request it gets.
//
// Usage: quorlatine-taxi-bridge [--files DIR] [--board-only] [--seconds N]
// Without --files it is the bridge end of a session on loopback: it prints
// its token ("token: QLNET1 ...", for quorlatine-sim --token), answers the
// plug-in's hellos, and sends steps as tag 2; answers arrive as tag 3, exit
// requests as tag 4. With --files it writes QuorlatineTaxiStep.txt in DIR and
// reads the answer and exit files there instead.
//
// The steps, one every 200 ms: "B" with a route from the cab until an answer
// shows the player in the cab; then routes 95 m ahead of the last pos= with
// "D 12" and a window of the free lane ("P 3.5 0 100") until an answer shows
// a pass done; then routes without D, and once the cab has stood still for a
// second, one with "L". The ride is over when an answer shows that leave
// request carried out and the player out of the cab (with --board-only, once
// he is in it). Each phase ends on what the answers say, never on the clock,
// so a slow game only makes the ride take longer; --seconds N (300) is the
// bound after which it gives up.
// Besides the answers and exit requests it prints the id of the first step
// without D, the id of the step with "L", and at the end "done" when the ride
// is over (exit code 0) or "gave up after N s" (exit code 1).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_platform.h"
#include "sim/bridge_end.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string folder;  // empty: the session
  bool boardOnly = false;
  double seconds = 300;
};

bool ParseOptions(int argc, char** argv, Options& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--files" && i + 1 < argc) {
      out.folder = argv[++i];
      if (!out.folder.empty() && out.folder.back() != '/') out.folder += '/';
    } else if (a == "--board-only") {
      out.boardOnly = true;
    } else if (a == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      out.seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(out.seconds > 0) || out.seconds > 3600) return false;
    } else {
      return false;
    }
  }
  return true;
}

// What the controller reads back from an answer line.
struct Answer {
  bool inCab = false;
  std::optional<float> x;  // pos= of the cab
  float cabSpeed = -1;     // game units per 1/50 s
  unsigned passesDone = 0;
  std::string leave;  // "<id>,<result>" of leave=
};

// The first `parts` comma-separated parts of an answer's field " name=",
// empty when the answer has no such field.
std::string Field(const std::string& line, const char* name, int parts) {
  size_t at = line.find(std::string(" ") + name + "=");
  if (at == std::string::npos) return "";
  at += std::strlen(name) + 2;
  size_t end = at;
  for (int commas = 0; end < line.size() && line[end] != ' ' && line[end] != '\n'; ++end)
    if (line[end] == ',' && ++commas == parts) break;
  return line.substr(at, end - at);
}

std::optional<Answer> ReadAnswer(const std::string& line) {
  std::istringstream in(line);
  std::string magic, id, metres, verdict;
  float speed = 0;
  int inCab = 0;
  if (!(in >> magic >> id >> metres >> verdict >> speed >> inCab) || magic != "QLTA3") return std::nullopt;
  Answer a;
  a.inCab = inCab == 1;
  a.cabSpeed = speed;
  const size_t pos = line.find(" pos=");
  if (pos != std::string::npos) a.x = std::strtof(line.c_str() + pos + 5, nullptr);
  // pass=<state>,<starts>,<aborts>,<dones>,...
  const std::string pass = Field(line, "pass", 4);
  const size_t dones = pass.rfind(',');
  if (dones != std::string::npos)
    a.passesDone = static_cast<unsigned>(std::strtoul(pass.c_str() + dones + 1, nullptr, 10));
  a.leave = Field(line, "leave", 2);
  return a;
}

// A route along the street's centre line from x, 5 m apart, 95 m long.
std::string RouteFrom(float x) {
  std::string text = "20";
  char point[64];
  for (int i = 0; i < 20; ++i) {
    std::snprintf(point, sizeof(point), " %.2f 0 0", static_cast<double>(x + 5.0f * static_cast<float>(i)));
    text += point;
  }
  return text + " E";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class Controller {
 public:
  explicit Controller(bool boardOnly) : boardOnly_(boardOnly) {}

  // The next step for what the answers said so far.
  std::string NextStep(double now) {
    const float x = last_.x.value_or(0.0f);
    std::string step = "QLTW2 " + std::to_string(++id_) + " " + RouteFrom(x);
    switch (phase_) {
      case Phase::Board:
        if (!last_.inCab) return step + " B 1";
        phase_ = Phase::Drive;
        [[fallthrough]];
      case Phase::Drive:
        if (last_.passesDone == 0) return step + " D 12 P 3.5 0 100";
        phase_ = Phase::Stop;
        std::printf("steps without D from %llu\n", static_cast<unsigned long long>(id_));
        [[fallthrough]];
      case Phase::Stop:
        if (last_.cabSpeed == 0.0f) {
          if (stillSince_ < 0) stillSince_ = now;
          if (now - stillSince_ >= 1.0) {
            phase_ = Phase::Leave;
            std::printf("leave request in %llu\n", static_cast<unsigned long long>(id_));
            return step + " L 2";
          }
        } else {
          stillSince_ = -1;
        }
        return step;
      case Phase::Leave: return step;
    }
    return step;
  }
  void Heard(const std::string& answer) {
    if (const std::optional<Answer> a = ReadAnswer(answer)) last_ = *a;
  }
  // The player in the cab (--board-only), or out of it again by the leave
  // request.
  bool RideOver() const {
    if (boardOnly_) return last_.inCab;
    return phase_ == Phase::Leave && last_.leave == "2,1" && !last_.inCab;
  }

 private:
  enum class Phase { Board, Drive, Stop, Leave };
  bool boardOnly_;
  Phase phase_ = Phase::Board;
  uint64_t id_ = 0;
  Answer last_;
  double stillSince_ = -1;
};

void Print(const char* what, const std::string& text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::printf("%s: %s\n", what, line.c_str());
  std::fflush(stdout);
}

// Both ways return 0 once the ride is over, 1 when the bound ran out first.
int RunFiles(const Options& o) {
  Controller controller(o.boardOnly);
  const Clock::time_point start = Clock::now();
  std::string lastAnswer, lastExit;
  double nextStep = 0;
  for (;;) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    if (now >= o.seconds) return 1;
    const std::string answer = ReadFile(o.folder + "QuorlatineTaxiStepAck.txt");
    if (!answer.empty() && answer != lastAnswer) {
      lastAnswer = answer;
      Print("answer", answer);
      controller.Heard(answer);
    }
    const std::string exitRequest = ReadFile(o.folder + "QuorlatineTaxiExit.txt");
    if (!exitRequest.empty() && exitRequest != lastExit) {
      lastExit = exitRequest;
      Print("exit", exitRequest);
    }
    if (controller.RideOver()) return 0;
    if (now >= nextStep) {
      nextStep = now + 0.2;
      WriteFile(o.folder + "QuorlatineTaxiStep.txt", controller.NextStep(now) + "\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int RunSession(const Options& o) {
  net::SessionKey key{};
  std::srand(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  for (uint8_t& b : key) b = static_cast<uint8_t>(std::rand());
  const auto sessionId = static_cast<uint32_t>(std::rand()) | 1u;
  sim::BridgeEnd bridge(sessionId, key);
  Print("token", bridge.Token());
  Controller controller(o.boardOnly);
  const Clock::time_point start = Clock::now();
  size_t hellos = 0;
  uint64_t delivered = 0;
  bool up = false;
  double nextStep = 0;
  for (;;) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    if (now >= o.seconds) return 1;
    platform::host::SetTickMs(1000 + static_cast<uint64_t>(now * 1000.0));
    bridge.Receive(0, 0);
    const size_t heard = bridge.Hellos().size();
    if (heard > hellos) {
      hellos = heard;
      up = bridge.AnswerLatestHello();
    }
    bridge.TakeDeliveredSince(delivered, [&](const net::InboundMessage& m) {
      if (m.tag == 3) {
        Print("answer", m.text);
        controller.Heard(m.text);
      } else if (m.tag == 4) {
        Print("exit", m.text);
      }
    });
    if (controller.RideOver()) return 0;
    if (up && now >= nextStep) {
      nextStep = now + 0.2;
      bridge.channel.QueueSessionMessage(2, controller.NextStep(now), false);
    }
    if (up) bridge.Flush(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

constexpr const char* kUsage =
    "usage: quorlatine-taxi-bridge [--files DIR] [--board-only] [--seconds N]\n"
    "Drives the private taxi of the simulator's taxi street: boards the player, passes the slow car, stops\n"
    "and lets the player out, printing every answer and exit request. Without --files it is the bridge of a\n"
    "session on loopback and prints its token for quorlatine-sim --token; with --files it exchanges the\n"
    "taxi's files in DIR. --board-only ends once the player is in the cab; --seconds N (300) is the bound\n"
    "after which it gives up. Exit code: 0 done, 1 gave up, 2 usage.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const int code = o.folder.empty() ? RunSession(o) : RunFiles(o);
  if (code == 0)
    std::printf("done\n");
  else
    std::printf("gave up after %g s\n", o.seconds);
  return code;
}
