#pragma once
// The text side of the step protocol with the outside controller: the step
// line "QLTW2 ..." it sends, the test of the step's route, and the answer
// line "QLTA3 ..." the taxi sends back. Plain text in, plain text out; the
// exchange through files and the session is elsewhere.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "taxi/taxi_records.h"

namespace taxi {

constexpr std::string_view kTaxiStepMagic = "QLTW2";
constexpr size_t kTaxiStepMaxPoints = 24;
constexpr size_t kTaxiStepMaxOffsets = 4;
constexpr float kTaxiStepMaxDriveSpeed = 30.0f;  // m/s
constexpr float kTaxiRouteMaxLength = 101.0f;    // m, horizontal

// Reads the whole payload into out (cleared first, its buffers kept). A step
// is the magic, a step id other than 0 and a point count; for a count of 2 to
// 24 that many points (x y z) and "E"; then any of "B id", "L id", "D speed"
// and "P offset from to". A token that is none of those four ends the step,
// as does a number after one of them that cannot be read. A drive speed
// outside 0..30 and an offset window that is not finite, not 2..8 m wide of
// the route, not 0 <= from < to <= 101 or a fifth one are skipped. False
// when the head, a point or the "E" cannot be read; out is then unspecified.
bool ParseTaxiStep(std::string_view payload, TaxiStep& out);

// Whether the route may be driven and probed: at least 2 points, every
// coordinate finite, no segment longer than 101 m or climbing more than
// max(1.5, h / 4) over its horizontal length h, and 101 m at most in all.
bool IsTaxiRouteValid(std::span<const Vec3> route);

// The answer line, ending in a newline: the step's own figures, then the
// board and leave requests' ids and results, the drive's yield, pass,
// contact and reverse figures (yield and back only while a drive is
// active), the cab's position when one was found, and the tail.
std::string FormatTaxiStatusLine(const TaxiStepAck& ack, const BoardRequest& board, const LeaveRequest& leave,
                                 const TaxiDriveState& drive);

// Blanks and commas of a reason word become underscores, so the word stays
// one comma-separated field.
std::string AnswerWord(std::string_view word);

}  // namespace taxi
