// The differential scenes of the light call sites and the cutscene objects,
// played by the simulator: every rewritten site reached through its hook
// into the game function it called before, the lights following the bounced
// body, and the cutscene's objects bounced, drawn and destroyed through
// their slots with their frames put back first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/version.h"
#include "profiles/executable_profiles.h"
#include "tests/support/plugin_state.h"
#include "tests/support/simulator_run.h"

namespace {

using testing_support::FreshFolder;
using testing_support::HasLine;
using testing_support::Lines;
using testing_support::ReadText;

// The light functions as the trace names them: the words of a call, where
// the site's address rides, and the words a light hook reads (the others
// carry their own place, 1 to 16).
struct Shape {
  const char* name;
  size_t words;
  size_t site;
  std::vector<size_t> read;
};
const Shape kShapes[] = {
    {"scaled corona", 16, 0, {5, 6}},
    {"moved corona", 16, 0, {5, 6}},
    {"light position remap", 4, 0, {1}},
    {"scaled light", 13, 0, {1, 2, 3, 4, 5, 6, 7}},
    {"light frame", 16, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"projected light", 12, 1, {0, 3, 4, 5, 6, 7}},
};

struct LightCall {
  std::string frame;
  const Shape* shape = nullptr;
  std::vector<std::string> words;
  uint32_t site() const { return static_cast<uint32_t>(std::stoul(words[shape->site])); }
  float F(size_t i) const { return std::stof(words[i]); }
  // A vector word "(x,y,z)".
  std::vector<float> V(size_t i) const {
    std::vector<float> v;
    std::string text = words[i].substr(1, words[i].size() - 2);
    for (size_t at = 0; at <= text.size();) {
      const size_t comma = std::min(text.find(',', at), text.size());
      v.push_back(std::stof(text.substr(at, comma - at)));
      at = comma + 1;
    }
    return v;
  }
};

// "N NAME WORD..." for one of the light functions; false for another line.
bool ParseLightCall(const std::string& line, LightCall& out) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  for (const Shape& s : kShapes) {
    const std::string name = std::string(s.name) + " ";
    if (line.compare(blank + 1, name.size(), name) != 0) continue;
    out.frame = line.substr(0, blank);
    out.shape = &s;
    out.words.clear();
    for (size_t at = blank + 1 + name.size(); at < line.size();) {
      const size_t end = std::min(line.find(' ', at), line.size());
      out.words.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    return true;
  }
  return false;
}

// The light calls made in the render call that the line `caller` (its text
// after the frame) closes, frame by frame: the trace writes a call's line
// when it returns, after the lines of the calls made in it.
std::map<std::string, std::vector<LightCall>> LightsOf(const std::vector<std::string>& trace,
                                                       const std::string& caller) {
  std::map<std::string, std::vector<LightCall>> out;
  std::vector<LightCall> pending;
  for (const std::string& line : trace) {
    LightCall call;
    if (ParseLightCall(line, call)) {
      pending.push_back(call);
      continue;
    }
    const size_t blank = line.find(' ');
    if (blank != std::string::npos && line.compare(blank + 1, std::string::npos, caller) == 0)
      out[line.substr(0, blank)] = pending;
    // Only the light calls right before the caller's line are its own.
    if (line.find("RwFrame") == std::string::npos) pending.clear();
  }
  return out;
}

// What each rewritten site of the build called before the start-up, by the
// address table's name of that function.
std::map<uint32_t, std::string> SitesOf(bool retail) {
  const profiles::ExecutableProfile& p = retail ? profiles::ExecutableProfile10En : profiles::ExecutableProfileSteam;
  std::vector<profiles::LightCallSite> rows(p.lights, p.lights + p.lightCount);
  for (const profiles::LightCallSite& row : profiles::SceneryLightCallSites(retail)) rows.push_back(row);
  std::map<uint32_t, std::string> out;
  for (const profiles::LightCallSite& row : rows)
    for (const game::SymbolRow& s : game::kSymbols)
      if ((retail ? s.en10 : s.steam) == row.target) out[row.site] = s.name;
  return out;
}

struct Played {
  std::vector<std::string> log, trace;
};
Played Play(const char* scenario) {
  const std::string folder = FreshFolder();
  Played p;
  p.log = testing_support::PlayScenarioLog(folder, scenario);
  p.trace = Lines(ReadText(folder + "scenario.trace"));
  return p;
}

void ExpectNear(float actual, float expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected))) << what;
}

const struct {
  const char* scenario;
  bool retail;
} kLightScenes[] = {{"lights_10en", true}, {"lights_and_cutscene_steam", false}};

// Each light scene played: `check` sees the light calls of every frame's
// render call `caller` (`count` of them), then the log must hold the lines.
template <class Check>
void ForEachRenderOf(const std::string& caller, size_t count, const std::vector<std::string>& logLines, Check check) {
  for (const auto& scene : kLightScenes) {
    SCOPED_TRACE(scene.scenario);
    const Played p = Play(scene.scenario);
    const auto lights = LightsOf(p.trace, caller);
    ASSERT_GE(lights.size(), 2u);
    for (const auto& [frame, calls] : lights) {
      ASSERT_EQ(calls.size(), count) << "frame " << frame;
      check(p, frame, calls);
    }
    for (const std::string& line : logLines) EXPECT_TRUE(HasLine(p.log, line)) << line;
  }
}

// Each frame every one of the 88 sites is called once, through the hook
// that chains to the function the site called before, and every word no
// hook reads arrives in its place.
TEST(LightScene, EverySiteReachesItsOwnFunctionWithEveryWordInPlace) {
  for (const auto& scene : kLightScenes) {
    SCOPED_TRACE(scene.scenario);
    const Played p = Play(scene.scenario);
    const std::map<uint32_t, std::string> sites = SitesOf(scene.retail);
    ASSERT_EQ(sites.size(), 88u);
    std::map<std::string, std::multiset<uint32_t>> reached;
    std::vector<std::string> misplaced;  // lines with a word out of its place
    for (const std::string& line : p.trace) {
      LightCall call;
      if (!ParseLightCall(line, call)) continue;
      ASSERT_EQ(call.words.size(), call.shape->words) << line;
      const auto site = sites.find(call.site());
      ASSERT_NE(site, sites.end()) << line;
      EXPECT_EQ(site->second, call.shape->name) << line;
      reached[call.frame].insert(call.site());
      const std::vector<size_t>& read = call.shape->read;
      for (size_t i = 0; i < call.words.size(); ++i)
        if (i != call.shape->site && std::find(read.begin(), read.end(), i) == read.end() &&
            call.words[i] != std::to_string(i + 1)) {
          misplaced.push_back(line);
          break;
        }
    }
    EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " lines, the first: " << misplaced.front();
    std::multiset<uint32_t> all;
    for (const auto& [site, name] : sites) all.insert(site);
    EXPECT_GE(reached.size(), 2u);
    for (const auto& [frame, called] : reached) EXPECT_EQ(called, all) << "frame " << frame;
  }
}

// car1 stands at (10,20,1) unturned, its light 2 ahead and 0.5 up: in each
// frame every light of its PreRender goes to the game where the body drawn
// in that frame (right h, at v, lifted by the ground anchor) carries it.
void ExpectCarLights(const Played& p, const std::string& frame, const std::vector<LightCall>& calls) {
  const std::string bodyPrefix = frame + "   car1.body right=(";
  const auto body =
      std::find_if(p.trace.begin(), p.trace.end(), [&](const std::string& l) { return l.rfind(bodyPrefix, 0) == 0; });
  ASSERT_NE(body, p.trace.end());
  float h = 0, v = 0, z = 0;
  ASSERT_EQ(
      std::sscanf(body->c_str() + bodyPrefix.size(), "%f,0,0) up=(0,%*f,0) at=(0,0,%f) pos=(10,20,%f)", &h, &v, &z), 3)
      << *body;
  EXPECT_NE(h, 1.0f);
  const float lift = z - 1.0f;
  const std::vector<float> light = {10.0f, 20.0f + 2.0f * h, 1.0f + 0.5f * v + lift};
  for (const LightCall& c : calls) {
    const std::string what = frame + " " + c.shape->name + " " + c.words[c.shape->site];
    auto expectPoint = [&](const std::vector<float>& got, const std::vector<float>& want) {
      ASSERT_EQ(got.size(), 3u);
      for (size_t i = 0; i < 3; ++i) ExpectNear(got[i], want[i], what);
    };
    const std::string name = c.shape->name;
    if (name == "scaled corona") {
      expectPoint(c.V(5), light);
      ExpectNear(c.F(6), 0.8f * h, what);
    } else if (name == "light position remap") {
      expectPoint(c.V(1), light);
    } else if (name == "scaled light") {
      expectPoint({c.F(1), c.F(2), c.F(3)}, light);
      expectPoint({c.F(4), c.F(5), c.F(6)}, {0, h, 0});
      ExpectNear(c.F(7), 5.0f * h, what);
    } else if (name == "light frame") {
      expectPoint({c.F(0), c.F(1), c.F(2)}, light);
      expectPoint({c.F(3), c.F(4), c.F(5)}, {0.5f * h, 0, 0});
      expectPoint({c.F(6), c.F(7), c.F(8)}, {0, 2.0f * h, 0});
      expectPoint({c.F(9), c.F(10), c.F(11)}, {0, 0, v});
    } else {
      ASSERT_EQ(name, "projected light");
      EXPECT_EQ(c.words[0], "car1");
      expectPoint(c.V(3), {light[0], light[1], 1.5f});
      expectPoint({c.F(4), c.F(5), c.F(6)}, {0, 3.0f * h, 1.5f * h});
      ExpectNear(c.F(7), 0, what);
    }
  }
}

TEST(LightScene, TheCarsLightsFollowItsBouncedBody) {
  ForEachRenderOf("CAutomobile::PreRender this=car1", 47,
                  {"first automobile light registered; corona positions and size deformed",
                   "first automobile projected light registered; road footprint deformed"},
                  &ExpectCarLights);
}

// The lamppost's lights pass unchanged while it stands still (frame 0, its
// ground not yet found) and follow its bounce from frame 1 on, the
// corona's size unscaled.
void ExpectLampLights(const Played&, const std::string& frame, const std::vector<LightCall>& calls) {
  for (const LightCall& c : calls) {
    const std::string name = c.shape->name;
    if (name != "scaled corona" && name != "moved corona") continue;
    const std::vector<float> at = c.V(5);
    EXPECT_EQ(c.words[6], "0.800000012");
    EXPECT_EQ(at[0], 55.0f);
    EXPECT_EQ(at[1], 32.0f);
    if (frame == "0") {
      EXPECT_EQ(at[2], 3.8f);
    } else {
      EXPECT_GT(at[2], 3.9f);
    }
  }
}

TEST(LightScene, ALampsLightsFollowItsBounceAtTheirOwnSize) {
  ForEachRenderOf("CEntity::PreRender this=lamp1", 16,
                  {"scenery held still: ground unavailable for lamppost1 model=620"}, &ExpectLampLights);
}

// The actor bounces about its first bone, its props with it (one held by
// the attachment pointer, one by its attach frame), the crate about its
// mesh; each destruction finds every bounced frame put back, and each
// destructor answers its object.
TEST(CutsceneScene, ObjectsBounceInRenderAndAreDestroyedWithTheirFramesPutBack) {
  for (const char* scenario : {"cutscene_objects_10en", "lights_and_cutscene_steam"}) {
    SCOPED_TRACE(scenario);
    const Played p = Play(scenario);
    for (const char* line : {"cutscene own animated pivot model=111 grounded=1 held=0",
                             "cutscene own animated pivot model=112 grounded=1 held=1",
                             "cutscene own animated pivot model=113 grounded=1 held=1",
                             "cutscene own animated pivot model=114 grounded=0 held=0",
                             "cutscene actors and attached props rendered with bounce"})
      EXPECT_TRUE(HasLine(p.log, line)) << line;
    for (const char* object : {"actor1", "prop1", "prop2", "crate1"})
      EXPECT_TRUE(std::any_of(p.trace.begin(), p.trace.end(),
                              [&](const std::string& l) {
                                return l.rfind(std::string("0   ") + object + ".body right=(0.800000012,0,0)", 0) == 0;
                              }))
          << object << " drawn bounced in frame 0";
    const std::vector<std::string> expected = {
        "0 cutscene: CCutsceneObject::~CCutsceneObject finds crate1.body as placed",
        "0 note cutscene: the destructor of crate1 answered crate1",
        "1 cutscene: CCutsceneObject::DeleteRwObject finds actor1.body as placed",
        "1 cutscene: CCutsceneObject::~CCutsceneObject finds actor1.body as placed",
        "1 note cutscene: the destructor of actor1 answered actor1",
        "1 cutscene: CCutsceneObject::DeleteRwObject finds prop1.body as placed",
        "1 cutscene: CCutsceneObject::~CCutsceneObject finds prop1.body as placed",
        "1 note cutscene: the destructor of prop1 answered prop1",
        "1 cutscene: CCutsceneObject::DeleteRwObject finds prop2.body as placed",
        "1 cutscene: CCutsceneObject::~CCutsceneObject finds prop2.body as placed",
        "1 note cutscene: the destructor of prop2 answered prop2",
    };
    std::vector<std::string> destroyed;
    for (const std::string& l : p.trace)
      if (l.find(" cutscene: ") != std::string::npos) destroyed.push_back(l);
    EXPECT_EQ(destroyed, expected);
    // Nothing of the cutscene is drawn once it ended.
    EXPECT_FALSE(std::any_of(p.trace.begin(), p.trace.end(),
                             [](const std::string& l) { return l.rfind("2 CCutsceneObject::", 0) == 0; }));
  }
}

}  // namespace
