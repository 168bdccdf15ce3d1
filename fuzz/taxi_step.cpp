// Feeds arbitrary payloads to the step parser and formats an answer from
// what it parsed. A parsed step has an id other than 0, no route or 2 to 24
// points, at most 4 offset windows each 2..8 m wide within 0..101 m, and a
// drive speed in 0..30 only with the drive flag. The answer is one line of
// printable text that starts with the magic and ends with its newline,
// whatever the numbers (a route point that is not finite included).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "taxi/step_protocol.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  taxi::TaxiStep step;
  if (!taxi::ParseTaxiStep(payload, step)) return 0;

  Check(step.stepId != 0);
  Check(step.route.empty() || (step.route.size() >= 2 && step.route.size() <= taxi::kTaxiStepMaxPoints));
  Check(step.offsets.size() <= taxi::kTaxiStepMaxOffsets);
  for (const taxi::LateralOffsetWindow& w : step.offsets) {
    Check(std::isfinite(w.offset) && std::fabs(w.offset) >= 2.0f && std::fabs(w.offset) <= 8.0f);
    Check(w.from >= 0.0f && w.from < w.to && w.to <= taxi::kTaxiRouteMaxLength);
  }
  if (step.drive)
    Check(std::isfinite(step.driveSpeed) && step.driveSpeed >= 0.0f && step.driveSpeed <= taxi::kTaxiStepMaxDriveSpeed);
  else
    Check(step.driveSpeed == 0.0f);
  // Parsing the same text again gives the same step.
  taxi::TaxiStep again;
  again.route = {{1, 2, 3}};
  Check(taxi::ParseTaxiStep(payload, again) && again.stepId == step.stepId && again.route.size() == step.route.size() &&
        again.offsets.size() == step.offsets.size() && again.boardRequestId == step.boardRequestId &&
        again.leaveRequestId == step.leaveRequestId);

  const bool valid = taxi::IsTaxiRouteValid(step.route);
  if (valid) Check(step.route.size() >= 2);
  taxi::TaxiStepAck ack;
  ack.stepId = step.stepId;
  ack.verdict = valid ? "road" : "invalid_request";
  if (!step.route.empty()) {
    const taxi::Vec3 first = step.route.front();
    const taxi::Vec3 last = step.route.back();
    ack.hit = true;
    ack.hitPoint = first;
    ack.cabFound = true;
    ack.cabPosition = last;
    ack.cabSpeed = first.z;
    ack.heading = last.z;
    ack.probedMetres = step.driveSpeed;
  }
  taxi::BoardRequest board;
  board.id = step.boardRequestId;
  taxi::LeaveRequest leave;
  leave.id = step.leaveRequestId;
  taxi::TaxiDriveState drive;
  drive.lastDriveStepTick = step.drive ? 1 : 0;
  drive.yielding = step.drive;
  if (!step.offsets.empty()) drive.pass.lateralOffset = step.offsets.front().offset * 1e30f;
  const std::string line = taxi::FormatTaxiStatusLine(ack, board, leave, drive);

  Check(line.rfind("QLTA3 " + std::to_string(step.stepId) + " ", 0) == 0);
  Check(line.size() < 1100 && line.back() == '\n');
  for (size_t i = 0; i + 1 < line.size(); ++i) Check(line[i] >= 0x20 && line[i] <= 0x7E);
  Check((line.find(" back=") != std::string::npos) == step.drive);
  Check((line.find(" pos=") != std::string::npos) == !step.route.empty());

  // A reason word from the input stays one field.
  const std::string word = taxi::AnswerWord(payload.substr(0, 64));
  Check(word.size() == std::min<size_t>(payload.size(), 64));
  Check(word.find(' ') == std::string::npos && word.find(',') == std::string::npos);
  return 0;
}
