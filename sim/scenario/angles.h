#pragma once
// The world's own trigonometry, in double precision from sums, products and
// square roots only: the two hosts' maths libraries need not agree to the
// last bit, the world they play must.
namespace scenario {

// Sine and cosine of any angle (reduced to [-pi/2, pi/2] first).
void SinCos(double angle, double& sine, double& cosine);
inline double Sine(double angle) {
  double s, c;
  SinCos(angle, s, c);
  return s;
}
inline double Cosine(double angle) {
  double s, c;
  SinCos(angle, s, c);
  return c;
}
// The angle of (x, y) from the +x axis, in [-pi, pi]; 0 for (0, 0).
double Atan2(double y, double x);

}  // namespace scenario
