#pragma once
// The lattice behind cellular (Worley) noise: space is cut into unit cubes, each holding a
// pseudo-random number (1 to 9, Poisson of mean 3) of feature points at pseudo-random places
// drawn from the cube's integer corner. One definition serves the core's cellular shader and the
// host's cellular map, so that a map and its export give the same values.
//
// Thread rules: pure functions; the table is built once, thread-safely.

namespace Velmix::CellularNoise {

/// Cumulative distribution of the number of feature points per cube: entry i is the probability
/// that a Poisson variable of mean 3 lies in 1 .. i + 1.
const float (&featureCountCdf())[8];

/// The four smallest squared distances from p to feature points, ascending, into d. False (d
/// untouched) when a coordinate is not finite or beyond +-1e9, where the cubes' integer corners
/// no longer exist.
bool nearestSquaredDistances(const float (&p)[3], float (&d)[4]);

} // namespace Velmix::CellularNoise
