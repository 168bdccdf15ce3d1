#pragma once
// How the cab looks while the plug-in drives it: the cosmetic driver at the
// wheel and the wheel and steering figures the answers report.
#include <string>
#include <string_view>

namespace taxi {

// Keeps the cosmetic driver seated in a fresh cab near the player.
void UpdateCosmeticDriver();
// Removes the cosmetic driver, saying why.
void RemoveCosmeticDriver(std::string_view reason);
// The wheel and steering figures gathered since the last answer, formatted
// for the answer's tail; gathering starts again.
std::string TakeTaxiAnswerTail();

}  // namespace taxi
