/*
 * Computes one frame of the car orbit from plain values, without reading the game; the wall test
 * arrives as a function pointer. The step copies the record, drops the offsets when the camera or
 * car changed, turns yaw and pitch by the mouse, and decays them while driving without mouse
 * input. It then places the camera about the pivot on the line of sight, shortened at walls. When
 * it writes, the record keeps the game's Source and the written one, so the shell can undo the
 * move next frame.
 */
#include "camera/vehicle_orbit.h"

#include <algorithm>
#include <cmath>

#include "camera/free_camera_hooks.h"

namespace camera {

namespace {

// The swing-back waits this many milliseconds after the last mouse input.
constexpr uint64_t kSwingBackAfterMs = 1500;
// Horizontal speed in the car's units per 1/50 s; below it, the offsets stay.
constexpr float kSwingBackSpeed = 0.05f;
// dt is capped so that a long stall does not swing the camera back in one frame.
constexpr float kLargestDt = 0.1f;
// When both offsets are this small, they snap to zero and the game's placement stands.
constexpr float kSmallestOffset = 0.002f;
constexpr float kNearestRadius = 0.5f;
constexpr float kFarthestRadius = 200.0f;
// Elevation bounds in radians for the orbited camera above the pivot.
constexpr float kLowestElevation = -0.17f;
constexpr float kHighestElevation = 1.2f;
constexpr float kWallMargin = 0.3f;
// A wall may pull the camera in, but never nearer than this to the pivot.
constexpr float kNearestToPivot = 0.8f;
constexpr float kSmallestHorizontal = 0.0001f;

Vec3f Add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f Sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f Scale(Vec3f a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3f a) { return std::sqrt(Dot(a, a)); }

}  // namespace

// Leaves lastFrameTime, the counters, restorePending and the saved sources as they are.
void ResetOrbit(VehicleCameraOrbit& orbit) {
  orbit.camera = 0;
  orbit.vehicle = 0;
  orbit.lastMouseTime = 0;
  orbit.yaw = 0;
  orbit.pitch = 0;
}

OrbitResult StepVehicleCameraOrbit(const VehicleCameraOrbit& before, const OrbitView& v, LineOfSight lineOfSight,
                                   void* context) {
  OrbitResult out;
  VehicleCameraOrbit& o = out.orbit;
  o = before;
  if (o.camera != v.camera || o.vehicle != v.vehicle) {
    o.yaw = o.pitch = 0;
    o.lastMouseTime = 0;
    o.camera = v.camera;
    o.vehicle = v.vehicle;
  }

  // On the first frame, dt comes out as zero.
  if (o.lastFrameTime == 0) o.lastFrameTime = v.now;
  // Example: 250 ms since the last frame gives 0.25 s, clamped to 0.1.
  const float dt = std::clamp(static_cast<float>(v.now - o.lastFrameTime) / 1000.0f, 0.0f, kLargestDt);
  o.lastFrameTime = v.now;

  // A non-finite or zero mouse reading, or disabled controls, leave the offsets and lastMouseTime
  // unchanged.
  if (std::isfinite(v.mouseX) && std::isfinite(v.mouseY) && (v.mouseX != 0 || v.mouseY != 0) && !v.controlsDisabled) {
    // Scaled by fov/80. Example: mouseX 1, accel 0.01, fov 80 lowers yaw by 0.025. Pitch is not
    // wrapped here but is clamped further down.
    o.yaw = WrapAngleOrZero(o.yaw - v.mouseX * 2.5f * v.accelHorizontal * v.fov / 80.0f);
    o.pitch = o.pitch + v.mouseY * 4.0f * v.accelVertical * v.fov / 80.0f;
    o.lastMouseTime = v.now;
  }

  // Driving without the mouse swings the camera back behind the car, faster
  // the faster the car goes.
  const float speed = std::sqrt(v.moveSpeedX * v.moveSpeedX + v.moveSpeedY * v.moveSpeedY);
  if (v.now - o.lastMouseTime > kSwingBackAfterMs && speed > kSwingBackSpeed) {
    // Example: speed 0.3 gives rate 3.4; at dt 0.02, k = exp(-0.068), about 0.934 per frame. The
    // speed cap of 0.6 holds the rate at most 5.8.
    const float rate = 1.0f + 8.0f * std::min(speed, 0.6f);
    const float k = static_cast<float>(std::exp(static_cast<double>(-rate * dt)));
    o.yaw *= k;
    o.pitch *= k;
  }

  // A NaN or infinite offset forgets the orbit and writes nothing.
  if (!std::isfinite(o.yaw) || !std::isfinite(o.pitch)) {
    ResetOrbit(o);
    return out;
  }
  if (std::fabs(o.yaw) < kSmallestOffset && std::fabs(o.pitch) < kSmallestOffset) {
    o.yaw = o.pitch = 0;
    return out;
  }

  // The pivot is the point of the line of sight nearest to the car.
  const Vec3f s = v.source;
  const Vec3f f = v.front;
  // d runs from the pivot c to the game's Source, and its length r is the orbit radius.
  const float t = Dot(Sub(v.vehiclePosition, s), f);
  const Vec3f c = Add(s, Scale(f, t));
  const Vec3f d = Sub(s, c);
  const float r = Length(d);
  // A NaN radius fails both comparisons and also ends the step without a write.
  if (!(r > kNearestRadius && r < kFarthestRadius)) return out;

  const float e0 = static_cast<float>(std::asin(static_cast<double>(std::clamp(d.z / r, -1.0f, 1.0f))));
  // Example: e0 0.3 and pitch -1.0 would give 1.3, which is clamped to 1.2, and pitch is stored as
  // -0.9.
  const float e = std::clamp(e0 - o.pitch, kLowestElevation, kHighestElevation);
  o.pitch = e0 - e;  // the offset never runs past the clamp
  const float a = static_cast<float>(std::atan2(static_cast<double>(d.y), static_cast<double>(d.x))) + o.yaw;
  const float cosE = static_cast<float>(std::cos(static_cast<double>(e)));
  const Vec3f u = {static_cast<float>(std::cos(static_cast<double>(a))) * cosE,
                   static_cast<float>(std::sin(static_cast<double>(a))) * cosE,
                   static_cast<float>(std::sin(static_cast<double>(e)))};

  const Vec3f wanted = Add(c, Scale(u, r));
  Vec3f hit;
  float distance = r;
  // Example: a hit 2.0 from the pivot puts the camera at 1.7, and a hit at 0.9 puts it at 0.8.
  if (lineOfSight && lineOfSight(context, c, wanted, hit))
    distance = std::max(Length(Sub(hit, c)) - kWallMargin, kNearestToPivot);

  const float h = std::sqrt(u.x * u.x + u.y * u.y);
  // A direction almost straight up or down is refused, since up below divides by h.
  if (h < kSmallestHorizontal) return out;
  out.write = true;
  out.source = Add(c, Scale(u, distance));
  out.front = Scale(u, -1.0f);
  // A vector perpendicular to u with a positive z, so the view stays upright.
  out.up = {-u.x * u.z / h, -u.y * u.z / h, h};
  ++o.orbitCount;
  // The game's placement from this frame; the body puts it back next frame if the camera still
  // holds writtenSource.
  o.savedSource = s;
  o.writtenSource = out.source;
  o.restorePending = true;
  return out;
}

}  // namespace camera
