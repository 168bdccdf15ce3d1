// quorlatine-taxi-bridge: an outside controller of the private taxi for the
// simulator's taxi street (the cab's lane along +x at y = 0, a free lane to
// its left). It asks the player into the cab, drives it down the street,
// lets it stop and asks the player out, printing every answer and exit
// request it gets.
//
// Usage: quorlatine-taxi-bridge [--files DIR] [--seconds N]
// Without --files it is the bridge end of a session on loopback: it prints
// its token ("token: QLNET1 ...", for quorlatine-sim --token), answers the
// plug-in's hellos, and sends steps as tag 2; answers arrive as tag 3, exit
// requests as tag 4. With --files it writes QuorlatineTaxiStep.txt in DIR and
// reads the answer and exit files there instead.
//
// The steps, one every 200 ms: "B" with a route from the cab until an answer
// shows the player in the cab; then 20 s of routes 95 m ahead of the last
// pos= with "D 12" and a window of the free lane ("P 3.5 0 100"); then routes
// without D, and once the cab has stood still for a second, one with "L".
// Besides the answers and exit requests it prints the id of the first step
// without D, the id of the step with "L", and "done" at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
  double seconds = 30;
};

bool ParseOptions(int argc, char** argv, Options& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--files" && i + 1 < argc) {
      out.folder = argv[++i];
      if (!out.folder.empty() && out.folder.back() != '/') out.folder += '/';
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
};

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
  // The next step for what the answers said so far; empty once done.
  std::string NextStep(double now) {
    const float x = last_.x.value_or(0.0f);
    std::string step = "QLTW2 " + std::to_string(++id_) + " " + RouteFrom(x);
    switch (phase_) {
      case Phase::Board:
        if (last_.inCab) {
          phase_ = Phase::Drive;
          driveStart_ = now;
        } else {
          return step + " B 1";
        }
        [[fallthrough]];
      case Phase::Drive:
        if (now - driveStart_ < 20.0) return step + " D 12 P 3.5 0 100";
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

 private:
  enum class Phase { Board, Drive, Stop, Leave };
  Phase phase_ = Phase::Board;
  uint64_t id_ = 0;
  Answer last_;
  double driveStart_ = 0;
  double stillSince_ = -1;
};

void Print(const char* what, const std::string& text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::printf("%s: %s\n", what, line.c_str());
  std::fflush(stdout);
}

int RunFiles(const Options& o) {
  Controller controller;
  const Clock::time_point start = Clock::now();
  std::string lastAnswer, lastExit;
  double nextStep = 0;
  for (;;) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    if (now >= o.seconds) return 0;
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
  Controller controller;
  const Clock::time_point start = Clock::now();
  size_t hellos = 0;
  size_t delivered = 0;
  bool up = false;
  double nextStep = 0;
  for (;;) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    if (now >= o.seconds) return 0;
    platform::host::SetTickMs(1000 + static_cast<uint64_t>(now * 1000.0));
    bridge.Receive(0, 0);
    const size_t heard = bridge.Hellos().size();
    if (heard > hellos) {
      hellos = heard;
      up = bridge.AnswerLatestHello();
    }
    for (; delivered < bridge.delivered.size(); ++delivered) {
      const net::InboundMessage& m = bridge.delivered[delivered];
      if (m.tag == 3) {
        Print("answer", m.text);
        controller.Heard(m.text);
      } else if (m.tag == 4) {
        Print("exit", m.text);
      }
    }
    if (up && now >= nextStep) {
      nextStep = now + 0.2;
      bridge.channel.QueueSessionMessage(2, controller.NextStep(now), false);
    }
    if (up) bridge.Flush(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr, "usage: quorlatine-taxi-bridge [--files DIR] [--seconds N]\n");
    return 2;
  }
  const int code = o.folder.empty() ? RunSession(o) : RunFiles(o);
  std::printf("done\n");
  return code;
}
