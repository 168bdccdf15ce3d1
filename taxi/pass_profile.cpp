/*
 * Plans the sideways move of a pass as a quintic in distance and tests whether a pass can be
 * driven. PlanMinimumJerkProfile fits the coefficients and samples the sharpest bend, which
 * PassProfileSpeedLimit turns into a speed cap, and PassOffsetAt reads the profile for the
 * steering. EvaluatePassPlan steps the cab through out, beside and back against a blocker moving
 * at constant speed, recording time, distance, offset and speed. CheckLaneChangeClearance and
 * BuildOffsetPath replay those samples against other agents and the road.
 */
#include "taxi/pass_profile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "taxi/route_geometry.h"

namespace taxi {
namespace {

constexpr float kStep = 0.05f;        // s of simulated time per plan step
// EvaluatePassPlan pushes one sample per step and reserves this many, so its sample storage does
// not grow during a run.
constexpr int32_t kMaxSteps = 800;    // 40 s
constexpr float kCabHalfLength = 2.5f;
constexpr float kLateralAccel = 3.0f; // m/s^2 the sideways move may ask of the cab

float OffsetOf(const PassLaneProfile& p, float s) {
  return p.c0 + s * (p.c1 + s * (p.c2 + s * (p.c3 + s * (p.c4 + s * p.c5))));
}

float CurvatureOf(const PassLaneProfile& p, float s) {
  return 2.0f * p.c2 + s * (6.0f * p.c3 + s * (12.0f * p.c4 + s * 20.0f * p.c5));
}

// The offset at s metres into the move, held at the ends.
float ClampedOffset(const PassLaneProfile& p, float s) {
  return OffsetOf(p, std::max(std::min(s, p.length), 0.0f));
}

// The distance a minimum-jerk move of |offset| metres takes at speed v
// without passing 3 m/s^2 sideways, kept between 10 and 45 m.
float MoveLength(float offset, float v) {
  // Example: 3.5 m at 15 m/s gives sqrt(3.5 × 5.7735 / 3) × 15 ≈ 38.9 m; at 2 m/s the 5.2 m result
  // is raised to 10 m.
  return std::clamp(std::sqrt(std::fabs(offset) * 5.7735f / kLateralAccel) * v, 10.0f, 45.0f);
}

bool IsQueued(std::span<const int32_t> queue, int32_t id) {
  return id >= 0 && std::find(queue.begin(), queue.end(), id) != queue.end();
}

}  // namespace

PassLaneProfile PlanMinimumJerkProfile(float y0, float s0, float k0, float yT, float length) {
  // A length that is not a number is as useless as a zero one.
  const float L = length >= 0.1f ? length : 0.1f;
  PassLaneProfile p;
  p.c0 = y0;
  p.c1 = s0;
  p.c2 = k0 / 2.0f;
  const float L2 = L * L;
  const float L3 = L2 * L;
  // c0 to c2 match the start offset, slope and curvature. D is what those three terms leave short
  // of yT at s = L, and m is L times their slope there. c3 to c5 are solved so that at L the
  // offset is yT with zero slope and zero curvature.
  const float D = yT - (y0 + s0 * L + k0 * L2 / 2.0f);
  const float m = (k0 * L + s0) * L;
  p.c3 = (10.0f * D + 4.0f * m - k0 * L2 / 2.0f) / L3;
  p.c4 = (-7.0f * m - 15.0f * D + k0 * L2) / (L3 * L);
  p.c5 = (6.0f * D + 3.0f * m - k0 * L2 / 2.0f) / (L3 * L2);
  p.length = L;
  p.peak = 0.0f;
  // The peak is the largest |curvature| at 33 evenly spaced points, ends included, so it can fall
  // slightly short of the true maximum. Example: 0 to 3 m over 30 m gives about 0.0192 per metre,
  // which PassProfileSpeedLimit turns into about 12.5 m/s.
  for (int32_t i = 0; i <= 32; ++i) {
    const float s = static_cast<float>(i) * L / 32.0f;
    p.peak = std::max(p.peak, std::fabs(CurvatureOf(p, s)));
  }
  return p;
}

float PassOffsetAt(const TaxiPassState& pass, float ahead) {
  switch (pass.state) {
    case kPassOut:
    case kPassBack:
      // A negative lookahead counts as zero, and past the move's end its final offset is held.
      return ClampedOffset(pass.profile, std::max(ahead, 0.0f) + pass.progress);
    case kPassBeside:
      return pass.targetOffset;
    case kPassAbort:
      return pass.hold ? pass.targetOffset : ClampedOffset(pass.profile, std::max(ahead, 0.0f) + pass.progress);
    default:
      return 0.0f;
  }
}

float PassProfileSpeedLimit(const PassLaneProfile& profile) {
  return profile.peak > 1e-5f ? std::sqrt(kLateralAccel / profile.peak) : 1e9f;
}

void EvaluatePassPlan(int32_t phase, const PassLaneProfile& profile, float progress, float targetOffset, float speed,
                      float wantedSpeed, const PassBlocker& blocker, float besideTime, float margin,
                      PassPlanResult& result) {
  result.ok = false;
  result.reason = "ok";
  result.endDistance = 0.0f;
  result.endTime = 0.0f;
  result.backStartTime = -1.0f;
  result.backStartDistance = 0.0f;
  result.backLength = 0.0f;
  result.samples.clear();
  if (result.samples.capacity() < static_cast<std::size_t>(kMaxSteps)) result.samples.reserve(kMaxSteps);

  PassLaneProfile move = profile;
  float moveLimit = PassProfileSpeedLimit(move);
  float v = std::max(speed, 0.0f);
  const float clearance = blocker.halfWidth + 1.0f + margin;
  const float pace = std::clamp(wantedSpeed, 3.0f, 18.0f);
  float t = 0.0f;
  float x = 0.0f;
  bool done = false;

  for (int32_t step = 0; step < kMaxSteps; ++step) {
    float offset = 0.0f;
    if (!done) offset = phase == kPassBeside ? targetOffset : ClampedOffset(move, progress);
    result.samples.push_back({t, x, offset, v});

    // A finished pass is accepted only after 2 s more in lane, so the samples, and
    // CheckLaneChangeClearance's horizon with them, cover the cab settling back. The 0.001 absorbs
    // rounding in t summed from 0.05 s steps.
    if (done && t >= result.endTime + 2.0f - 0.001f) {
      result.ok = true;
      return;
    }

    // The blocker stays where it stood at the start of the step for the whole
    // step, also for the clear-ahead test below after the cab has moved on.
    // One step of a blocker slow enough to pass is well under a metre, far
    // inside the 6 m the cab keeps ahead of it, and the back move then starts
    // where the driven pass's own timing expects it.
    float bx = 0.0f;
    float aim = pace;
    if (!done) {
      bx = blocker.centre + t * blocker.speed;
      // Lengthwise overlap of cab and blocker, each widened by 0.3 m. While they overlap, the gap
      // between their centres must reach the blocker's half width plus 1 m plus margin.
      const bool alongside = x + kCabHalfLength > bx - blocker.halfLength - 0.3f &&
                             x - kCabHalfLength < bx + blocker.halfLength + 0.3f;
      if (alongside && std::fabs(offset - blocker.lateral) < clearance) {
        result.reason = "blocker too close";
        return;
      }
      if (phase == kPassOut || phase == kPassBack) aim = std::min(aim, moveLimit);
    }

    // 4.5 m/s^2 either way; up to 8 m/s^2 when the speed is far above the aim.
    const float diff = aim - v;
    if (diff > 0.0f) {
      // 0.225 m/s per step is 4.5 m/s² up. Down it is 4.5 m/s², or 8 when more than 3 m/s above
      // the aim, and no step goes past the aim.
      v += std::min(diff, 0.225f);
    } else {
      const float rate = diff < -3.0f ? 8.0f : 4.5f;
      v += std::max(-rate * kStep, diff);
    }
    t += kStep;
    x += v * kStep;

    if (done) continue;
    if (phase == kPassOut) {
      progress += v * kStep;
      if (progress >= move.length) phase = kPassBeside;
    }
    if (phase == kPassBeside) {
      besideTime += kStep;
      // Once the cab's rear is 6 m past the blocker's front, a back move is planned for the
      // current speed, from targetOffset with no slope or curvature down to 0.
      if (x - kCabHalfLength >= bx + blocker.halfLength + 6.0f) {
        const float backLength = MoveLength(targetOffset, v);
        move = PlanMinimumJerkProfile(targetOffset, 0.0f, 0.0f, 0.0f, backLength);
        moveLimit = PassProfileSpeedLimit(move);
        progress = 0.0f;
        phase = kPassBack;
        result.backStartTime = t;
        result.backStartDistance = x;
        result.backLength = backLength;
      } else if (besideTime > 10.0f) {
        result.reason = "blocker too fast";
        return;
      }
    } else if (phase == kPassBack) {
      progress += v * kStep;
      if (progress >= move.length) {
        done = true;
        result.endTime = t;
        result.endDistance = x;
      }
    }
  }
  result.reason = "pass too long";
}

float PassPlanNeededDistance(const PassPlanResult& plan) {
  // Example: a back move from 60 m, 30 m long, ending at 92 m gives min(97, 85) = 85 m ahead.
  if (plan.backLength > 0.0f)
    return std::min(plan.endDistance + 5.0f, plan.backStartDistance + plan.backLength / 2.0f + 10.0f);
  return plan.endDistance + 5.0f;
}

std::string_view CheckLaneChangeClearance(std::span<const Vec3> route, float cabAlong, const PassPlanResult& plan,
                                          std::span<const TaxiAgent> agents, std::span<const int32_t> queue,
                                          float cabZ, float targetOffset, bool checkQueued) {
  const float horizon = plan.samples.empty() ? 0.0f : plan.samples.back().time;
  for (const TaxiAgent& agent : agents) {
    const bool queued = IsQueued(queue, agent.agentId);
    if (queued && !checkQueued) continue;
    if (std::fabs(agent.position.z - cabZ) > 4.0f) continue;

    if (!agent.ped) {
      const float reach = agent.halfWidth + 1.9f;
      const float keep = agent.halfLength + kCabHalfLength;
      // Every second sample, 0.1 s apart, the vehicle is moved on at its velocity and projected
      // onto the route. rel is its lead over the cab's planned spot, and closing is how fast the
      // cab gains on it; closing also widens the lateral band by 0.1 m per m/s.
      for (std::size_t i = 0; i < plan.samples.size(); i += 2) {
        const PassPlanSample& s = plan.samples[i];
        const Vec2 at{agent.position.x + s.time * agent.velocity.x, agent.position.y + s.time * agent.velocity.y};
        const PolylineProjection p = ProjectOntoPolyline(route, at);
        const float rel = p.along - (cabAlong + s.distance);
        const float closing = s.speed - (agent.velocity.x * p.direction.x + agent.velocity.y * p.direction.y);
        if (!(std::fabs(p.lateral - s.offset) <= 0.1f * std::fabs(closing) + reach)) continue;
        const bool merge = std::fabs(p.lateral) <= 1.5f;
        if (queued) {
          if (rel < 0.0f && std::max(-closing, 0.0f) * 1.5f + keep + 4.0f >= -rel) return "blocker behind too close";
        } else if (rel >= 0.0f) {
          // Ahead, the gap must exceed both half lengths, 8 m and 1.5 s of closing: half lengths
          // 2.3 and 2.5, with the cab at 14 m/s and the vehicle at 10, need more than 18.8 m. An
          // unqueued vehicle behind the cab within 1.5 m of the centre line is not checked.
          if (std::max(closing, 0.0f) * 1.5f + keep + 8.0f >= rel) return merge ? "merge busy" : "target lane busy";
        } else if (!merge) {
          if (std::max(-closing, 0.0f) * 1.5f + keep + 4.0f >= -rel) return "target lane busy behind";
        }
      }
      continue;
    }

    // People count inside a band reaching 2.5 m past both the lane centre and the target offset,
    // from 4.5 m behind the cab to 8 m past the plan's end. They are tested every 0.25 s up to the
    // last sample's time.
    const float nearBand = std::min(targetOffset, 0.0f) - 2.5f;
    const float farBand = std::max(targetOffset, 0.0f) + 2.5f;
    for (int32_t k = 0;; ++k) {
      const float t = static_cast<float>(k) * 0.25f;
      if (!(t <= horizon + 0.001f)) break;
      const Vec2 at{agent.position.x + t * agent.velocity.x, agent.position.y + t * agent.velocity.y};
      const PolylineProjection p = ProjectOntoPolyline(route, at);
      if (cabAlong - 4.5f <= p.along && p.along <= cabAlong + plan.endDistance + 8.0f && nearBand <= p.lateral &&
          p.lateral <= farBand)
        return "ped";
    }
  }
  return {};
}

void BuildOffsetPath(std::span<const Vec3> route, float cabAlong, const PassPlanResult& plan, std::vector<Vec3>& path,
                     std::vector<Vec3>& base) {
  path.clear();
  base.clear();
  float next = 0.0f;
  for (std::size_t i = 0; i < plan.samples.size(); ++i) {
    const PassPlanSample& s = plan.samples[i];
    if (!(next <= s.distance + 0.001f) && i + 1 != plan.samples.size()) continue;
    next = s.distance + 4.0f;
    const RoutePosition q = PointAlongRoute(route, cabAlong + s.distance);
    base.push_back(q.point);
    // Positive offsets shift along the left normal of the route direction; the height stays the
    // route point's.
    path.push_back({q.point.x - s.offset * q.direction.y, q.point.y + s.offset * q.direction.x, q.point.z});
  }
}

}  // namespace taxi
