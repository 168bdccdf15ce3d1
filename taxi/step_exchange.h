#pragma once
// The step exchange with the outside controller: the latest step comes from
// the session while one runs, else from "QuorlatineTaxiStep.txt" (read every
// frame, acted on once per step id); each new step is answered with one line
// through the session while it is up, else in "QuorlatineTaxiStepAck.txt";
// exit requests leave through the session or "QuorlatineTaxiExit.txt".
#include <cstdint>
#include <string>
#include <string_view>

namespace taxi {

inline constexpr wchar_t kTaxiStepFileName[] = L"QuorlatineTaxiStep.txt";
// A step line is far shorter; a larger file is not read.
constexpr size_t kTaxiStepFileMaxBytes = 4096;
// Exit requests closer together than this are one.
constexpr uint64_t kTaxiExitRequestSpacingMs = 500;

// One step payload: the first queued step of the session while it is enabled
// and not idle, else the whole step file. True when a non-empty payload was
// obtained.
bool ReadTaxiStep(std::string& payload);

// Reads, parses and acts on the latest step when its id is new, and answers
// it: board and leave requests opened, the drive handed its route, speed and
// offset windows, the route tested and probed, the cab looked for.
void HandleTaxiStep(uint64_t now);

// Sends the answer line back the way its step came: through the session
// while it is up, else into the answer file. An answer the file does not
// take waits for RetryTaxiFiles; a newer answer replaces it.
void WriteTaxiStepAck(std::string_view line);

// Asks the controller to end the ride; at most one request per 500 ms. A
// request the exit file does not take waits for RetryTaxiFiles.
void RequestTaxiExit();

// Writes the answer and exit request that their files did not take yet.
// Every taxi frame, before the step is read.
void RetryTaxiFiles();

}  // namespace taxi
