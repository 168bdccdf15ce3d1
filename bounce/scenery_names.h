#pragma once
// What a game model is, told from its name: ground, plant, building part,
// small attachment of a building, or street object. Every test works on the
// lower-case copy of a model info name, which is at most 21 characters and
// not necessarily terminated. Entries of the word lists match either as a
// substring ("contains") or as the whole name ("is"); exemptions are tested
// first.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/entity.h"

namespace bounce {

// The longest name the lists are tested on; a model info name is 21.
constexpr size_t kModelNameLength = 21;

// A name copied and lower-cased, without allocating.
struct LowerName {
  char text[32];
  uint32_t length;
  std::string_view view() const { return {text, length}; }
};

// At most maxLength characters (never more than 31), stopping at the first
// zero byte, each ASCII capital lower-cased and every other byte kept. A null
// name gives the empty name.
void CopyLowerName(LowerName& out, const char* name, size_t maxLength);

// Ground and terrain, which never bounce. A null name is not ground.
bool IsGroundModelName(const char* name, size_t maxLength);
// The same test on a name already copied and lower-cased.
bool IsGroundLowerName(std::string_view lower);
// Plants; a null name or a ground name is never one.
bool IsVegetationModelName(const char* name, size_t maxLength);
// Street furniture (lower-case name).
bool ClassifySceneryName(std::string_view lower);
// Small parts fixed to a building (lower-case name).
bool IsBuildingAttachmentName(std::string_view lower);
// Names that are never a building part: water (but not a water tower or
// tank), roads, terrain, shadows, fences and the like (lower-case name).
bool IsSceneryExcludedName(std::string_view lower);
// A building entity (type 1) that is neither a plant nor a flagged model,
// whose name is not ground, no street object, not excluded and not empty.
bool IsBounceableSceneryName(uint8_t entityType, bool isPlant, bool modelFlag, const char* name, size_t maxLength);

// The model-info flag test: type byte 1 or 3 with bit 0x04 of the byte at
// +0x42. Such models are never street objects or building parts, and a ground
// trace accepts them as ground.
bool IsModelInfoFlagged(const CModelInfo* info);

}  // namespace bounce
