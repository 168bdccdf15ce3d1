#include "taxi/step_protocol.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/ini_number.h"

namespace taxi {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next whitespace-separated token; empty at the end of the text.
  std::string_view Next() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    const size_t start = at_;
    while (at_ < text_.size() && !IsBlank(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// Decimal digits only, within 64 bits.
bool ReadId(std::string_view token, uint64_t& out) {
  if (token.empty() || token.size() > 20) return false;
  uint64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  out = v;
  return true;
}

// An optional sign and decimal digits, within 32 bits.
bool ReadCount(std::string_view token, int32_t& out) {
  bool negative = false;
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty() || token.size() > 10) return false;
  int64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// A whole token in decimal notation. Too large for a float gives an infinity
// of its sign, which every later test refuses.
bool ReadFloat(std::string_view token, float& out) {
  double v = 0;
  size_t used = 0;
  if (token.empty() || !core::ParseLeadingDecimal(token, v, used) || used != token.size()) return false;
  if (std::isinf(v) || std::fabs(v) > FLT_MAX)
    out = v < 0 ? -INFINITY : INFINITY;
  else
    out = static_cast<float>(v);
  return true;
}

bool IsFinite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Numbers as the stream's default prints them (printf's %g), the same on
// every C runtime, non-finite values included.
void AppendNumber(std::string& out, float value, const char* format = "%g") {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char text[64];
  std::snprintf(text, sizeof(text), format, static_cast<double>(value));
  out += text;
}

void AppendInt(std::string& out, int64_t value) { out += std::to_string(value); }

const char* BackStateName(int32_t state) {
  switch (state) {
    case 1: return "reverse";
    case 2: return "hold";
    default: return "none";
  }
}

}  // namespace

bool ParseTaxiStep(std::string_view payload, TaxiStep& out) {
  out.stepId = 0;
  out.boardRequestId = 0;
  out.leaveRequestId = 0;
  out.route.clear();
  out.drive = false;
  out.driveSpeed = 0.0f;
  out.offsets.clear();

  Tokens tokens(payload);
  const std::string_view magic = tokens.Next();
  uint64_t id = 0;
  int32_t count = 0;
  if (!ReadId(tokens.Next(), id) || !ReadCount(tokens.Next(), count)) return false;
  if (magic != kTaxiStepMagic || id == 0) return false;
  out.stepId = id;

  if (count >= 2 && count <= static_cast<int32_t>(kTaxiStepMaxPoints)) {
    for (int32_t i = 0; i < count; ++i) {
      Vec3 p;
      if (!ReadFloat(tokens.Next(), p.x) || !ReadFloat(tokens.Next(), p.y) || !ReadFloat(tokens.Next(), p.z))
        return false;
      out.route.push_back(p);
    }
  }
  if (out.route.size() >= 2 && tokens.Next() != "E") return false;

  for (;;) {
    const std::string_view token = tokens.Next();
    if (token == "B" || token == "L") {
      uint64_t request = 0;
      if (!ReadId(tokens.Next(), request)) break;
      (token == "B" ? out.boardRequestId : out.leaveRequestId) = request;
    } else if (token == "D") {
      float speed = 0.0f;
      if (!ReadFloat(tokens.Next(), speed)) break;
      if (std::isfinite(speed) && speed >= 0.0f && speed <= kTaxiStepMaxDriveSpeed) {
        out.drive = true;
        out.driveSpeed = speed;
      }
    } else if (token == "P") {
      float offset = 0.0f, from = 0.0f, to = 0.0f;
      if (!ReadFloat(tokens.Next(), offset) || !ReadFloat(tokens.Next(), from) || !ReadFloat(tokens.Next(), to)) break;
      const bool finite = std::isfinite(offset) && std::isfinite(from) && std::isfinite(to);
      const float width = std::fabs(offset);
      if (finite && width >= 2.0f && width <= 8.0f && from >= 0.0f && from < to && to <= kTaxiRouteMaxLength &&
          out.offsets.size() < kTaxiStepMaxOffsets)
        out.offsets.push_back({from, to, offset});
    } else {
      break;
    }
  }
  return true;
}

bool IsTaxiRouteValid(std::span<const Vec3> route) {
  if (route.size() < 2 || !IsFinite(route[0])) return false;
  float total = 0.0f;
  for (size_t i = 1; i < route.size(); ++i) {
    if (!IsFinite(route[i])) return false;
    const float dx = route[i].x - route[i - 1].x;
    const float dy = route[i].y - route[i - 1].y;
    const float h = std::sqrt(dx * dx + dy * dy);
    const float dz = std::fabs(route[i].z - route[i - 1].z);
    if (!(h <= kTaxiRouteMaxLength) || !(dz <= std::max(1.5f, 0.25f * h))) return false;
    total += h;
    if (!(total <= kTaxiRouteMaxLength)) return false;
  }
  return true;
}

std::string AnswerWord(std::string_view word) {
  std::string out(word);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == ' ' || c == ','; }, '_');
  return out;
}

std::string FormatTaxiStatusLine(const TaxiStepAck& ack, const BoardRequest& board, const LeaveRequest& leave,
                                 const TaxiDriveState& drive) {
  std::string line;
  line.reserve(256 + ack.tail.size());
  line += "QLTA3 ";
  line += std::to_string(ack.stepId);
  line += ' ';
  AppendNumber(line, ack.probedMetres);
  line += ' ';
  line += ack.verdict;
  line += ' ';
  AppendNumber(line, ack.cabSpeed);
  line += ' ';
  AppendInt(line, ack.inCab);
  line += ' ';
  AppendInt(line, ack.pedState);
  line += ' ';
  AppendNumber(line, ack.heading);

  line += " board=";
  line += std::to_string(board.id);
  line += ',';
  AppendInt(line, board.result);
  line += " obj=";
  AppendInt(line, ack.objective);
  line += " drive=1";
  line += " leave=";
  line += std::to_string(leave.id);
  line += ',';
  AppendInt(line, leave.result);
  line += " door=";
  AppendInt(line, ack.door);
  line += " vis=";
  AppendInt(line, ack.visible);
  line += " agents=";
  AppendInt(line, ack.agents);

  if (ack.hit) {
    line += " hit=";
    AppendNumber(line, ack.hitPoint.x);
    line += ',';
    AppendNumber(line, ack.hitPoint.y);
    line += ',';
    AppendNumber(line, ack.hitPoint.z);
    line += ',';
    AppendInt(line, ack.hitModel);
  }

  const bool driveActive = drive.lastDriveStepTick != 0;
  if (driveActive && drive.yielding) {
    const RouteScanResult& y = drive.yieldSnapshot;
    line += " yield=";
    AppendInt(line, y.model);
    line += ',';
    AppendNumber(line, y.gap);
    line += ',';
    AppendInt(line, y.stationary ? 1 : 0);
    line += ',';
    AppendInt(line, y.ped ? 1 : 0);
    line += ',';
    AppendInt(line, drive.yieldTargetDrivenByAiPed ? 1 : 0);
  }

  const TaxiPassState& pass = drive.pass;
  line += " pass=";
  line += TaxiPassStateName(pass.state);
  line += ',';
  AppendInt(line, pass.startCount);
  line += ',';
  AppendInt(line, pass.abortCount);
  line += ',';
  AppendInt(line, pass.doneCount);
  line += ',';
  line += AnswerWord(pass.reason);
  line += ',';
  AppendNumber(line, pass.lateralOffset, "%.1f");
  line += " contacts=";
  AppendInt(line, drive.contacts);

  if (driveActive) {
    line += " back=";
    line += BackStateName(pass.backState);
    line += ',';
    AppendInt(line, pass.reverseCount);
    line += ',';
    AppendInt(line, pass.reverseAbortCount);
    line += ',';
    AppendInt(line, pass.reverseRefusalCount);
  }

  if (ack.cabFound) {
    line += " pos=";
    AppendNumber(line, ack.cabPosition.x);
    line += ',';
    AppendNumber(line, ack.cabPosition.y);
    line += ',';
    AppendNumber(line, ack.cabPosition.z);
  }
  line += ack.tail;
  line += '\n';
  return line;
}

}  // namespace taxi
