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

}  // namespace taxi
