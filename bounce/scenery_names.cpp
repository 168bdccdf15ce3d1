/*
 * Sorts model names into ground, plant, street object, building attachment and excluded by testing
 * a lower-case copy against fixed word lists, either as a substring or as the whole name. Each
 * public test either lowers its raw name into a stack LowerName through CopyLowerName or takes a
 * view already lowered. Exemption lists are tested before the lists that accept.
 * IsBounceableSceneryName chains the entity checks with the ground, street and excluded tests in
 * that order.
 */
#include "bounce/scenery_names.h"

#include <algorithm>

namespace bounce {

namespace {

using std::string_view;

bool Contains(string_view name, string_view word) { return name.find(word) != string_view::npos; }

// True when any listed word occurs anywhere in the name.
template <size_t N>
bool ContainsAny(string_view name, const string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words), [&](string_view w) { return Contains(name, w); });
}

template <size_t N>
bool IsOneOf(string_view name, const string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words), [&](string_view w) { return name == w; });
}

// "fence" also stands in kStreetWords, so in IsBounceableSceneryName a fence name is rejected as a
// street object before this list is reached.
constexpr string_view kExcludedWords[] = {"road",   "ground",   "terrain",   "pavement", "sidewalk",  "seabed",
                                          "shadow", "treeshad", "lightbeam", "fence",    "billboard", "bridge"};

constexpr string_view kAttachmentWords[] = {"aircon", "acunit", "ladder", "fireesc", "balcony",
                                            "awning", "neon",   "wtsign", "wtlegs"};

// Overrides kStreetWords: "neonsign" contains "sign" but also "neon", so it is no street object.
constexpr string_view kNeverStreetWords[] = {"aircon", "acunit", "ladder", "fireesc", "balcony",
                                             "awning", "neon",   "hotel",  "od_wt",   "lighthouse"};

constexpr string_view kStreetWords[] = {"sign",      "traffic", "lamp",     "lightpole", "streetlight", "bollard",
                                        "barrier",   "bin",     "trash",    "rubbish",   "dumpster",    "bench",
                                        "parkingmet", "postbox", "phone",    "hydrant",   "busstop",     "newsstand",
                                        "parkmeter", "fence",   "gate",     "railing"};

// Tested before every ground list: "miamiland170" contains "land" but is listed here whole, so it
// is not ground.
constexpr string_view kNotGroundWords[] = {"clevelander", "polgrnd", "stadiumland"};

constexpr string_view kNotGroundNames[] = {
    "miamiland037", "miamiland170", "miamiland171", "miamiland172", "miamiland173", "miamiland174",
    "miamiland175", "miamiland179", "miamiland180", "lodmiland037", "lodmiland170", "lodmiland171",
    "lodmiland172", "lodmiland173", "lodmiland174", "lodmiland175", "lodmiland179", "lodmiland180",
    "lhcoastsky1",  "lhcoastsky2",  "lodoastsky1",  "lodoastsky2"};

constexpr string_view kGroundBitNames[] = {"lithavabit03", "lithavabit04", "havbit01",
                                           "havbit02",     "lodhavabit04", "lodbit02"};

constexpr string_view kGroundDowntownNames[] = {
    "doontoon09", "doontoon11", "doontoon59",     "doontoon61",     "doontoon62",     "doontoon63",
    "doontoon67", "doontoon70", "dt_hotel_waldt", "lodntoon09",     "lodntoon11",     "lodntoon59",
    "lodntoon61", "lodntoon62", "lodntoon63",     "lodntoon67",     "lodntoon70",     "lodhotel_waldt",
    "dt_carpsaces13", "dt_carpsaces14", "dtoon62_spaces"};

constexpr string_view kGroundWords[] = {"land",  "ground", "grnd", "terrain",    "grass", "lawn",
                                        "hill",  "sand",   "seabed", "beachblend", "shore", "coast"};

constexpr string_view kGroundBeachNames[] = {"nbeachb", "nbeachb1"};

constexpr string_view kPlantNames[] = {"club_exterior08", "club_exterior09", "club_exterior11",
                                       "club_exterior12", "man_maze",        "nbwbusshy2"};

// Needed because "street" itself contains "tree": without this, "streetlight" would count as a
// plant.
constexpr string_view kNotPlantWords[] = {"street", "door", "shadow", "treeshad", "infernus", "grassarea"};

constexpr string_view kPlantWords[] = {"tree", "palm",   "bush",   "plant", "grass",  "veg",  "hedge",
                                       "fern", "flower", "shrub",  "cactus", "bamboo", "plnt", "ivy"};

// Exemptions first, then whole names, then ground words, then the beach names.
bool IsGroundLower(string_view n) {
  if (ContainsAny(n, kNotGroundWords)) return false;
  if (IsOneOf(n, kNotGroundNames)) return false;
  if (IsOneOf(n, kGroundBitNames)) return true;
  if (IsOneOf(n, kGroundDowntownNames)) return true;
  if (ContainsAny(n, kGroundWords)) return true;
  return IsOneOf(n, kGroundBeachNames);
}

// The listed whole names come first, so they count as plants even when an exempting word occurs in
// them.
bool IsPlantLower(string_view n) {
  if (IsOneOf(n, kPlantNames)) return true;
  if (ContainsAny(n, kNotPlantWords)) return false;
  return ContainsAny(n, kPlantWords);
}

}  // namespace

void CopyLowerName(LowerName& out, const char* name, size_t maxLength) {
  // The limit never exceeds 31, so the terminator always fits: with maxLength 21, at most 21 bytes
  // are copied and '\0' lands at index 21 or earlier. Bytes outside 'A' to 'Z', non-ASCII ones
  // included, are kept as they are.
  const size_t limit = std::min(maxLength, sizeof(out.text) - 1);
  size_t n = 0;
  if (name) {
    for (; n < limit && name[n] != '\0'; ++n) {
      const char c = name[n];
      out.text[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  out.text[n] = '\0';
  out.length = static_cast<uint32_t>(n);
}

bool IsGroundModelName(const char* name, size_t maxLength) {
  if (!name) return false;
  LowerName lower;
  CopyLowerName(lower, name, maxLength);
  return IsGroundLower(lower.view());
}

bool IsGroundLowerName(string_view lower) { return IsGroundLower(lower); }

bool IsVegetationModelName(const char* name, size_t maxLength) {
  if (!name) return false;
  LowerName lower;
  CopyLowerName(lower, name, maxLength);
  // Ground wins: "grass" is both a ground word and a plant word, so "grass01" is no plant.
  if (IsGroundLower(lower.view())) return false;
  return IsPlantLower(lower.view());
}

bool ClassifySceneryName(string_view lower) {
  if (ContainsAny(lower, kNeverStreetWords)) return false;
  return ContainsAny(lower, kStreetWords);
}

// "hotelsign" counts as an attachment through the pair test, though neither word is in
// kAttachmentWords.
bool IsBuildingAttachmentName(string_view lower) {
  return ContainsAny(lower, kAttachmentWords) || (Contains(lower, "hotel") && Contains(lower, "sign"));
}

bool IsSceneryExcludedName(string_view lower) {
  // "watertower01" escapes the water rule and is excluded only if a listed word occurs in it.
  if (Contains(lower, "water") && !Contains(lower, "tower") && !Contains(lower, "tank")) return true;
  return ContainsAny(lower, kExcludedWords);
}

bool IsBounceableSceneryName(uint8_t entityType, bool isPlant, bool modelFlag, const char* name, size_t maxLength) {
  if (entityType != kEntityBuilding || isPlant || modelFlag || !name) return false;
  LowerName lower;
  CopyLowerName(lower, name, maxLength);
  if (IsGroundLower(lower.view())) return false;
  if (ClassifySceneryName(lower.view())) return false;
  if (IsSceneryExcludedName(lower.view())) return false;
  // Reached by a name whose first byte is zero, which copies to length 0 and so is refused.
  return lower.length > 0;
}

bool IsModelInfoFlagged(const CModelInfo* info) {
  return info && (info->type == 1 || info->type == 3) && (info->flags42 & 0x04) != 0;
}

}  // namespace bounce
