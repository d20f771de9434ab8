#pragma once
// The memory of a ferromagnet: a Preisach plane of switching units, each up or down, switching up
// when the field rises past alpha and down when it falls past beta (alpha >= beta). Written in
// fields normalised by the coercive field: a unit's coercivity (alpha - beta) / 2 is spread
// around 1, its bias (alpha + beta) / 2 around 0, both Gaussian. The spread of the bias sets the
// squareness: on the major loop the descending branch is erf((h + 1) / (s sqrt 2)) with
// s^2 = the sum of both variances, so it crosses 0 at h = -1 and Mr / Ms = erf(1 / (s sqrt 2)).
//
// PreisachPlane tabulates the Everett function once (the weight of the units in a triangle of
// the plane); PreisachState keeps the history as its alternating turning points, wiping out a
// minor loop when the field passes the turning point that opened it, so a jump in field
// traverses the history correctly and every loop closes.
#include <vector>

namespace sorbex::sim::instrument {

class PreisachPlane {
 public:
  // squareness: Mr / Ms of the major loop, 0.2 to 0.99.
  explicit PreisachPlane(double squareness);

  // Weight of the units with b <= beta <= alpha <= a (0 to 1; 0 when a <= b).
  double Everett(double a, double b) const;
  // Beyond this normalised field every unit has switched: the loop is saturated.
  double SaturationField() const { return extent_; }
  // The descending major branch's zero crossing as the table has it (1 up to the table's error).
  double CoerciveField() const { return coercive_; }
  double Squareness() const { return squareness_; }

 private:
  double At(int i, int j) const { return table_[static_cast<std::size_t>(i) * (n_ + 1) + static_cast<std::size_t>(j)]; }

  double squareness_;
  double extent_ = 0;  // the table covers -extent_ to extent_
  int n_ = 0;          // cells per side
  double step_ = 0;
  std::vector<double> table_;  // Everett function at the grid's nodes, (n_ + 1)^2
  double coercive_ = 1;
};

class PreisachState {
 public:
  // Demagnetised: the staircase an AC demagnetisation leaves (moment 0 at field 0).
  explicit PreisachState(const PreisachPlane& plane);

  // The field (normalised) moves to h.
  void Apply(double h);
  void Demagnetise();
  // Moment over the saturation moment, -1 to 1.
  double Moment() const;
  // dM/dh along the present branch (the way the field last moved).
  double Slope() const;
  bool Ascending() const;
  double Field() const { return points_.back(); }
  // The turning points kept, oldest first (the first is the negative saturation it starts from).
  const std::vector<double>& TurningPoints() const { return points_; }

 private:
  const PreisachPlane* plane_;
  std::vector<double> points_;
};

}  // namespace sorbex::sim::instrument
