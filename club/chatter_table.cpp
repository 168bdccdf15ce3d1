/*
 * Holds a fixed table of the game's voice samples per ped model and a separate list of crowd shout
 * samples. The span accessors hand both out for the program's life. The lookups are linear scans
 * over these arrays.
 */
#include "club/chatter_table.h"

#include <algorithm>
#include <iterator>

namespace club {

namespace {

// Marks a row whose sample is used both to talk and to shout.
constexpr uint8_t kBoth = kChatterTalk | kChatterShout;

// clang-format off
constexpr ClubChatterRow kRows[] = {
    {9, 0, kChatterTalk, 5704}, {9, 0, kChatterTalk, 5707}, {9, 0, kChatterTalk, 5708}, {9, 0, kChatterTalk, 5751},
    {11, 0, kChatterTalk, 7937}, {11, 0, kChatterTalk, 7952}, {11, 0, kChatterTalk, 7953},
    {12, 0, kChatterTalk, 5790}, {12, 0, kChatterTalk, 5793},
    {13, 0, kChatterTalk, 6977},
    {14, 0, kChatterTalk, 7236},
    {19, 0, kChatterTalk, 4852}, {19, 0, kChatterTalk, 4853}, {19, 0, kChatterTalk, 4854}, {19, 0, kChatterTalk, 4855},
    {19, 0, kChatterTalk, 4856}, {19, 0, kChatterTalk, 4857}, {19, 0, kChatterTalk, 4858}, {19, 0, kChatterTalk, 4859},
    {19, 0, kChatterTalk, 4860}, {19, 0, kChatterTalk, 4916}, {19, 0, kBoth, 4861},
    {22, 0, kChatterShout, 6022},
    {24, 0, kChatterTalk, 5922}, {24, 0, kChatterTalk, 5923}, {24, 0, kChatterTalk, 5924}, {24, 0, kChatterTalk, 5926},
    {24, 0, kChatterTalk, 5927}, {24, 0, kChatterTalk, 5928},
    {31, 0, kChatterTalk, 7159}, {31, 0, kChatterTalk, 7160}, {31, 0, kChatterTalk, 7166}, {31, 0, kChatterTalk, 7193},
    {31, 0, kChatterTalk, 7194}, {31, 0, kChatterShout, 7168}, {31, 0, kBoth, 7162},
    {37, 0, kChatterTalk, 5422}, {37, 0, kChatterTalk, 5442}, {37, 0, kChatterShout, 5401},
    {37, 0, kChatterShout, 5416}, {37, 0, kChatterShout, 5419},
    {39, 0, kChatterTalk, 918}, {39, 0, kChatterTalk, 924}, {39, 0, kChatterTalk, 926}, {39, 0, kChatterTalk, 938},
    {39, 0, kChatterTalk, 939}, {39, 0, kChatterShout, 931},
    {42, 0, kChatterTalk, 5486}, {42, 0, kChatterTalk, 5487}, {42, 0, kChatterShout, 5480},
    {49, 0, kChatterTalk, 8415}, {49, 0, kChatterTalk, 8460},
    {51, 0, kChatterTalk, 3920}, {51, 0, kChatterTalk, 3921}, {51, 0, kChatterTalk, 3923}, {51, 0, kChatterTalk, 3924},
    {51, 0, kChatterTalk, 3925}, {51, 0, kChatterTalk, 3926}, {51, 0, kChatterTalk, 3927}, {51, 0, kChatterTalk, 3928},
    {51, 0, kChatterTalk, 3929}, {51, 0, kChatterTalk, 3960}, {51, 0, kChatterTalk, 3961},
    {53, 0, kChatterTalk, 5289}, {53, 0, kChatterTalk, 5311},
    {55, 0, kChatterTalk, 4153}, {55, 0, kChatterTalk, 4161},
    {57, 0, kChatterTalk, 7736},
    {58, 0, kChatterTalk, 8094}, {58, 0, kChatterTalk, 8095}, {58, 0, kChatterTalk, 8096}, {58, 0, kChatterTalk, 8097},
    {58, 0, kChatterTalk, 8152}, {58, 0, kChatterShout, 8146}, {58, 0, kBoth, 8098}, {58, 0, kBoth, 8103},
    {58, 0, kBoth, 8104},
    {61, 0, kChatterTalk, 5609}, {61, 0, kChatterTalk, 5616}, {61, 0, kChatterTalk, 5632}, {61, 0, kChatterTalk, 5633},
    {61, 0, kChatterTalk, 5634}, {61, 0, kChatterShout, 5630}, {61, 0, kChatterShout, 5668}, {61, 0, kBoth, 5610},
    {65, 0, kChatterTalk, 8246}, {65, 0, kChatterTalk, 8248}, {65, 0, kChatterTalk, 8251}, {65, 0, kBoth, 8247},
    {73, 0, kChatterTalk, 6474}, {73, 0, kChatterTalk, 6476}, {73, 0, kChatterTalk, 6477}, {73, 0, kChatterTalk, 6478},
};
// clang-format on
static_assert(std::size(kRows) == 93);

// The shout list, not the row marks, decides: 5928 is marked talk only but listed here, while 5480
// is marked shout but absent.
constexpr uint16_t kShoutSamples[] = {5419, 5416, 5401, 7162, 7168, 5928, 6022, 8104, 8103, 5610, 5630, 5668, 931};

}  // namespace

// A span over the static array, valid for the whole run.
std::span<const ClubChatterRow> ClubChatterTable() { return kRows; }

std::span<const uint16_t> CrowdShoutSamples() { return kShoutSamples; }

bool IsCrowdShoutSample(uint16_t sample) {
  return std::find(std::begin(kShoutSamples), std::end(kShoutSamples), sample) != std::end(kShoutSamples);
}

// Matches on model alone; variant and use mask are ignored.
bool ModelHasChatter(int32_t model) {
  return std::any_of(std::begin(kRows), std::end(kRows), [model](const ClubChatterRow& r) { return r.model == model; });
}

// The use mask is ignored: model 19 cannot shout although row 4861 is marked both, and model 24
// can through 5928.
bool ModelCanShout(int32_t model) {
  return std::any_of(std::begin(kRows), std::end(kRows),
                     [model](const ClubChatterRow& r) { return r.model == model && IsCrowdShoutSample(r.sample); });
}

}  // namespace club
