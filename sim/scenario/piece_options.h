#pragma once
// What the scenario parser needs of the piece kinds, apart from the world they
// build: the parser reads a piece's keyword and options before any world exists.
#include <string>
#include <vector>

namespace scenario {

// The option words the piece keyword takes; false when no piece has it.
bool PieceOptions(const std::string& keyword, std::vector<std::string>& options);

}  // namespace scenario
