// The name tests that decide what a model is: ground, plant, building part,
// attachment or street object. Exemptions come first, and whole-name entries
// match only the whole name.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bounce/scenery_names.h"

using namespace bounce;

namespace {

// Prefills the buffer with 'x' so that the terminator check only passes if CopyLowerName wrote the
// zero at out.length itself, then returns the copied text as a string.
std::string Lower(const char* name, size_t max) {
  bounce::LowerName out;
  std::memset(out.text, 'x', sizeof(out.text));
  bounce::CopyLowerName(out, name, max);
  // Without the 'x' fill, a zero left over in an uninitialised buffer could hide a missing
  // terminator.
  EXPECT_EQ(out.text[out.length], '\0');
  return std::string(out.view());
}

// The limit caps the copy. The unterminated array gives 21 letters at max 21 and all 26 at max
// 100, where its own terminator stops the copy first. Max 0, an empty string and a null pointer
// all give an empty result.
TEST(SceneryNames, CopyLowerNameStopsAtZeroOrTheLimitAndLowersAsciiOnly) {
  // 21 characters with no terminator, followed by more text in memory.
  const char unterminated[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The copy ends at the first zero, so "XY" after it is never read even though the limit of 21
  // would allow it.
  const char withZero[] = {'T', 'r', 'E', 'e', '\0', 'X', 'Y', '\0'};
  // The non-ASCII byte passes through unchanged, and '@' and '[' sit just outside 'A' to 'Z', so
  // these cases show that only A to Z are lowered.
  const char highBytes[] = {'\xC4', 'P', 'a', 'L', 'm', '@', '[', '\0'};
  struct Case {
    const char* name;
    size_t max;
    std::string want;
  } cases[] = {
      {unterminated, 21, "abcdefghijklmnopqrstu"},
      {unterminated, 3, "abc"},
      {unterminated, 0, ""},
      {unterminated, 100, "abcdefghijklmnopqrstuvwxyz"},
      {withZero, 21, "tree"},
      {highBytes, 21, std::string("\xC4palm@[")},
      {"", 21, ""},
      {nullptr, 21, ""},
  };
  for (const Case& c : cases) {
    // The trace uses the wanted text rather than the name, because a name here may be null or
    // unterminated.
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Lower(c.name, c.max), c.want);
  }
}

// Order matters: an exemption is tested before the ground words, and whole-name entries match only
// exactly. "havbit01x" and "doontoon10" are not ground, while "miamiland1700" escapes its
// exemption and becomes ground through "land".
TEST(SceneryNames, GroundRulesInTheirOrder) {
  struct Case {
    const char* name;
    bool ground;
  } cases[] = {
      // Exempt words beat the ground words they contain.
      {"stadiumland", false},
      {"polgrnd01", false},
      {"clevelander_sand", false},
      // Exempt whole names; a longer name containing one is ground through "land".
      {"miamiland170", false},
      {"MiamiLand170", false},
      {"lhcoastsky1", false},
      {"miamiland1700", true},
      {"xmiamiland170", true},
      // Whole ground names, and what merely contains them.
      {"havbit01", true},
      {"lodbit02", true},
      {"havbit01x", false},
      {"dt_hotel_waldt", true},
      {"dtoon62_spaces", true},
      {"doontoon10", false},
      // Ground words.
      {"beach_sand04", true},
      {"seabed_12", true},
      {"golf_lawn", true},
      {"nbeachblend3", true},
      {"downtown_grnd", true},
      // The beach names whole only: nbeachb2 contains no ground word.
      {"nbeachb", true},
      {"nbeachb1", true},
      {"nbeachb2", false},
      {"office_block", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every call passes kModelNameLength as the limit, so names are read at most that far.
    EXPECT_EQ(bounce::IsGroundModelName(c.name, bounce::kModelNameLength), c.ground);
  }
  // A null name is never ground.
  EXPECT_FALSE(bounce::IsGroundModelName(nullptr, bounce::kModelNameLength));
}

// Every whole-name entry of the ground lists, as written in the tables.
TEST(SceneryNames, EveryWholeGroundNameHasItsVerdict) {
  // These are the whole-name exemptions. Some contain a ground word such as "land", so each one
  // must be checked against the exemption list before the word rules.
  const std::vector<const char*> notGround = {
      "miamiland037", "miamiland170", "miamiland171", "miamiland172", "miamiland173", "miamiland174",
      "miamiland175", "miamiland179", "miamiland180", "lodmiland037", "lodmiland170", "lodmiland171",
      "lodmiland172", "lodmiland173", "lodmiland174", "lodmiland175", "lodmiland179", "lodmiland180",
      "lhcoastsky1",  "lhcoastsky2",  "lodoastsky1",  "lodoastsky2"};
  // These are the whole-name ground entries. Most hold no ground word at all, so they are ground
  // only through the exact-name list.
  const std::vector<const char*> ground = {
      "lithavabit03", "lithavabit04", "havbit01",   "havbit02",       "lodhavabit04",   "lodbit02",
      "doontoon09",   "doontoon11",   "doontoon59", "doontoon61",     "doontoon62",     "doontoon63",
      "doontoon67",   "doontoon70",   "dt_hotel_waldt", "lodntoon09", "lodntoon11",     "lodntoon59",
      "lodntoon61",   "lodntoon62",   "lodntoon63", "lodntoon67",     "lodntoon70",     "lodhotel_waldt",
      "dt_carpsaces13", "dt_carpsaces14", "dtoon62_spaces", "nbeachb", "nbeachb1"};
  for (const char* n : notGround) EXPECT_FALSE(bounce::IsGroundModelName(n, bounce::kModelNameLength)) << n;
  for (const char* n : ground) EXPECT_TRUE(bounce::IsGroundModelName(n, bounce::kModelNameLength)) << n;
}

// Whole plant names win even without a plant word. Exclusions such as "shad" or "street_tree" beat
// plant words, and any name that is ground, like "grass01", is never a plant.
TEST(SceneryNames, PlantRulesInTheirOrder) {
  struct Case {
    const char* name;
    bool plant;
  } cases[] = {
      // Whole plant names, though they hold no plant word.
      {"club_exterior08", true},
      {"club_exterior12", true},
      {"man_maze", true},
      {"nbwbusshy2", true},
      {"club_exterior10", false},
      // Exclusions beat plant words.
      {"treeshad01", false},
      {"palm_shadow", false},
      {"grassarea02", false},
      {"street_tree", false},
      {"infernus_tree", false},
      {"doorplant", false},
      // Plant words.
      {"veg_palm01", true},
      {"bamboo3", true},
      {"ivywall", true},
      {"hedge_lod", true},
      {"PlNt_pot", true},
      // A ground name is never a plant, whatever it holds.
      {"grass_land", false},
      {"hill_trees", false},
      {"grass01", false},  // "grass" is a ground word as well
      {"office", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bounce::IsVegetationModelName(c.name, bounce::kModelNameLength), c.plant);
  }
  // A null name is never a plant.
  EXPECT_FALSE(bounce::IsVegetationModelName(nullptr, bounce::kModelNameLength));
}

// These three checks take names already in lower case. "cabinet" counts as a street object only
// because it contains "bin", so street words match as substrings. A name can be both a street
// object and excluded, as "roadsign01" is.
TEST(SceneryNames, StreetObjectsAttachmentsAndExclusions) {
  struct Case {
    const char* lower;
    bool street;
    bool attachment;
    bool excluded;
  } cases[] = {
      {"roadsign01", true, false, true},
      {"hotelsign", false, true, false},
      {"hotel_bigsign", false, true, false},
      {"trafficlight1", true, false, false},
      {"lamppost", true, false, false},
      {"neon_sign", false, true, false},
      {"aircon_unit", false, true, false},
      {"od_wtsign", false, true, false},
      {"lighthouse_lamp", false, false, false},
      {"wtlegs02", false, true, false},
      {"fence_metal", true, false, true},
      {"cabinet", true, false, false},  // "bin" as a substring
      {"waterfront", false, false, true},
      {"watertower01", false, false, false},
      {"watertank", false, false, false},
      {"water_tower_shadow", false, false, true},
      {"bridge_part", false, false, true},
      {"treeshad", false, false, true},
      {"office_block", false, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    EXPECT_EQ(bounce::ClassifySceneryName(c.lower), c.street);
    EXPECT_EQ(bounce::IsBuildingAttachmentName(c.lower), c.attachment);
    EXPECT_EQ(bounce::IsSceneryExcludedName(c.lower), c.excluded);
  }
}

// Only type 1 with neither the plant nor the flag bit set qualifies, and the name must be
// non-null, non-empty, not ground, not a street object and not excluded. Attachments such as
// "aircon_unit" still count, and case does not matter.
TEST(SceneryNames, BounceableBuildingPartNeedsABuildingNoFlagsAndAPlainName) {
  struct Case {
    uint8_t type;
    bool plant;
    bool flag;
    const char* name;
    bool want;
  } cases[] = {
      {1, false, false, "office_block", true},
      {1, false, false, "OFFICE_Block", true},
      {1, false, false, "aircon_unit", true},  // attachments are building parts
      {4, false, false, "office_block", false},
      {0, false, false, "office_block", false},
      {1, true, false, "office_block", false},
      {1, false, true, "office_block", false},
      {1, false, false, nullptr, false},
      {1, false, false, "", false},
      {1, false, false, "beach_sand", false},   // ground
      {1, false, false, "roadsign01", false},   // street object
      {1, false, false, "waterfront", false},   // excluded
      {1, false, false, "watertower01", true},
      {1, false, false, "hotelsign", true},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE gets a placeholder because one case passes a null name.
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(bounce::IsBounceableSceneryName(c.type, c.plant, c.flag, c.name, bounce::kModelNameLength), c.want);
  }
}

// Type 1 or 3 is needed together with bit 0x04 of flags42. 0xFB sets every other bit and fails,
// while 0xFF passes.
TEST(SceneryNames, ModelInfoFlagNeedsTypeOneOrThreeAndBitFour) {
  struct Case {
    uint8_t type;
    uint8_t flags;
    bool want;
  } cases[] = {
      {1, 0x04, true}, {3, 0x04, true}, {3, 0xFF, true}, {1, 0xFB, false},
      {2, 0x04, false}, {6, 0x04, false}, {0, 0x04, false},
  };
  for (const Case& c : cases) {
    // The info is value-initialised so that only type and flags42 differ between cases.
    CModelInfo info{};
    info.type = c.type;
    info.flags42 = c.flags;
    EXPECT_EQ(bounce::IsModelInfoFlagged(&info), c.want) << int(c.type) << " " << int(c.flags);
  }
  // A null info pointer is never flagged.
  EXPECT_FALSE(bounce::IsModelInfoFlagged(nullptr));
}

}  // namespace
