/*
 * Turns the controller's step text into a TaxiStep and the taxi's figures into the answer text.
 * Tokens splits the payload on blanks, and each Read helper accepts a whole token or refuses it,
 * so a stray character fails the number instead of being skipped. ParseTaxiStep reads the head,
 * points and "E" strictly, then the tagged fields leniently, stopping at the first one it cannot
 * use. IsTaxiRouteValid is a separate test the caller applies after parsing. AnswerText writes
 * numbers with one fixed spelling, including nan and infinities, so the controller can read every
 * field the same way.
 */
#include "taxi/step_protocol.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/ini_number.h"

namespace taxi {

namespace {

// The six C-locale whitespace characters, tested directly so no locale setting changes how the
// text splits.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next whitespace-separated token; empty at the end of the text.
  std::string_view Next() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    const size_t start = at_;
    while (at_ < text_.size() && !IsBlank(text_[at_])) ++at_;
    // At the end of the text start equals the size, so an empty view comes back, which no reader
    // accepts.
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// Decimal digits only, within 64 bits.
bool ReadId(std::string_view token, uint64_t& out) {
  // UINT64_MAX has 20 digits, so a longer token cannot fit.
  if (token.empty() || token.size() > 20) return false;
  uint64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Overflow is caught before it happens: with v at 1844674407370955161 a final 5 gives
    // 18446744073709551615 and is accepted, while a final 6 is refused.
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
  // Ten digits at most keep v within 9999999999, which int64 holds before the range check.
  if (token.empty() || token.size() > 10) return false;
  int64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  // "-2147483648" is accepted and "2147483648" is refused. A lone sign leaves an empty token and
  // is refused above.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// A whole token in decimal notation. Too large for a float gives an infinity
// of its sign, which every later test refuses.
bool ReadFloat(std::string_view token, float& out) {
  double v = 0;
  size_t used = 0;
  // used must cover the whole token, so "1.5x" is refused rather than read as 1.5.
  if (token.empty() || !core::ParseLeadingDecimal(token, v, used) || used != token.size()) return false;
  // A value such as 1e39 parses as a finite double above FLT_MAX and becomes +infinity here rather
  // than an undefined conversion.
  if (std::isinf(v) || std::fabs(v) > FLT_MAX)
    out = v < 0 ? -INFINITY : INFINITY;
  else
    out = static_cast<float>(v);
  return true;
}

bool IsFinite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The answer as it is written: numbers as the stream's default prints them
// (printf's %g), the same on every C runtime, non-finite values included;
// flags as 0 or 1; points as x,y,z.
class AnswerText {
 public:
  explicit AnswerText(size_t reserve) { text.reserve(reserve); }

  AnswerText& operator<<(const char* t) {
    text += t;
    return *this;
  }
  AnswerText& operator<<(std::string_view t) {
    text += t;
    return *this;
  }
  AnswerText& operator<<(char c) {
    text += c;
    return *this;
  }
  AnswerText& operator<<(int32_t v) {
    text += std::to_string(v);
    return *this;
  }
  AnswerText& operator<<(uint64_t v) {
    text += std::to_string(v);
    return *this;
  }
  AnswerText& operator<<(bool v) { return *this << (v ? '1' : '0'); }
  AnswerText& operator<<(float v) { return Number(v, "%g"); }
  AnswerText& operator<<(Vec3 p) { return *this << p.x << ',' << p.y << ',' << p.z; }
  AnswerText& Number(float v, const char* format) {
    if (std::isnan(v)) return *this << "nan";
    if (std::isinf(v)) return *this << (v < 0 ? "-inf" : "inf");
    char digits[64];
    // 64 bytes hold any %g or %.1f spelling of a finite float, such as 1234567 as "1.23457e+06".
    std::snprintf(digits, sizeof(digits), format, static_cast<double>(v));
    return *this << digits;
  }

  std::string text;
};

// The pass's back state as a word; any value other than 1 or 2 reads "none".
const char* BackStateName(int32_t state) {
  switch (state) {
    case 1: return "reverse";
    case 2: return "hold";
    default: return "none";
  }
}

}  // namespace

bool ParseTaxiStep(std::string_view payload, TaxiStep& out) {
  // Fields are reset one by one, so the route and offset vectors keep their capacity between
  // steps.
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
  // The magic is taken first but checked after the id and count, so all three head tokens must be
  // readable.
  if (!ReadId(tokens.Next(), id) || !ReadCount(tokens.Next(), count)) return false;
  // Id 0 is refused; it is also the last step id the exchange starts from.
  if (magic != kTaxiStepMagic || id == 0) return false;
  out.stepId = id;

  // For a count outside 2..24 no points are read and no "E" is expected, so "QLTW2 7 0 D 10" gives
  // a drive speed of 10 with an empty route.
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
      // A tag whose number cannot be read ends the step, but what was read so far is kept and the
      // parse still succeeds.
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
      // The sign of the offset is kept while its size is checked: "P -3.5 0 40" is kept as a 3.5 m
      // window from 0 to 40, "P 1 0 40" is too narrow and skipped.
      if (finite && width >= 2.0f && width <= 8.0f && from >= 0.0f && from < to && to <= kTaxiRouteMaxLength &&
          out.offsets.size() < kTaxiStepMaxOffsets)
        out.offsets.push_back({from, to, offset});
    } else {
      // Any other token, including the empty one at the end of the text, stops the loop.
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
    // The tests are written negated so that an infinite h, reachable from huge finite coordinates,
    // fails them. A 10 m segment may climb up to 2.5 m and a 4 m one only 1.5 m.
    if (!(h <= kTaxiRouteMaxLength) || !(dz <= std::max(1.5f, 0.25f * h))) return false;
    total += h;
    // Five 21 m segments total 105 m and are refused at the fifth.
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
  // The reserve covers the fixed fields plus the tail, so appending usually does not reallocate.
  AnswerText a(256 + ack.tail.size());
  a << "QLTA3 " << ack.stepId << ' ' << ack.probedMetres << ' ' << ack.verdict << ' ' << ack.cabSpeed << ' '
    << ack.inCab << ' ' << ack.pedState << ' ' << ack.heading;
  a << " board=" << board.id << ',' << board.result << " obj=" << ack.objective << " drive=1 leave=" << leave.id << ','
    << leave.result << " door=" << ack.door << " vis=" << ack.visible << " agents=" << ack.agents;
  if (ack.hit) a << " hit=" << ack.hitPoint << ',' << ack.hitModel;

  // The drive counts as active from its first drive step; nothing here clears that.
  const bool driveActive = drive.lastDriveStepTick != 0;
  const RouteScanResult& y = drive.yieldSnapshot;
  if (driveActive && drive.yielding)
    a << " yield=" << y.model << ',' << y.gap << ',' << y.stationary << ',' << y.ped << ','
      << drive.yieldTargetDrivenByAiPed;
  const TaxiPassState& pass = drive.pass;
  a << " pass=" << TaxiPassStateName(pass.state) << ',' << pass.startCount << ',' << pass.abortCount << ','
    << pass.doneCount << ',' << std::string_view(AnswerWord(pass.reason)) << ',';
  // The lateral offset is printed with one decimal rather than %g.
  a.Number(pass.lateralOffset, "%.1f") << " contacts=" << drive.contacts;
  if (driveActive)
    a << " back=" << BackStateName(pass.backState) << ',' << pass.reverseCount << ',' << pass.reverseAbortCount << ','
      << pass.reverseRefusalCount;

  if (ack.cabFound) a << " pos=" << ack.cabPosition;
  a << std::string_view(ack.tail) << '\n';
  return std::move(a.text);
}

}  // namespace taxi
