#pragma once
// The game code the plug-in takes over that another program may rewrite
// under it while the game runs (1.0 EN addresses): the calls the free camera
// and the widescreen correction redirect, each with the function the stock
// game calls there, and the operands the free camera reads. For a tool that
// plays such a program (scenario-variant).
#include <cstdint>
#include <vector>

namespace sim {

struct TakenOverCall {
  uint32_t site;  // the E8 call
  uint32_t stockTarget;
};
// The free camera's six hook sites and the vehicle camera's call.
std::vector<TakenOverCall> FreeCameraTakenOverCalls();
// The widescreen correction's aspect-ratio calls.
std::vector<TakenOverCall> WidescreenTakenOverCalls();

struct WatchedOperand {
  uint32_t address;  // of the 32-bit operand
  uint32_t stockValue;
};
std::vector<WatchedOperand> FreeCameraOperands();

}  // namespace sim
