/*
 * Turns a pass state number into its word and finds an agent by id with a linear scan, returning a
 * pointer into the caller's span.
 */
#include "taxi/taxi_records.h"

namespace taxi {

std::string_view TaxiPassStateName(int32_t state) {
  switch (state) {
    case kPassWait:
      return "wait";
    case kPassOut:
      return "out";
    case kPassBeside:
      return "beside";
    case kPassBack:
      return "back";
    case kPassAbort:
      return "abort";
    default:
      return "none";
  }
}

const TaxiAgent* FindAgent(std::span<const TaxiAgent> agents, int32_t id) {
  // Negative ids never match, not even agents left at -1.
  if (id < 0) return nullptr;
  for (const TaxiAgent& a : agents)
    if (a.agentId == id) return &a;
  return nullptr;
}

}  // namespace taxi
