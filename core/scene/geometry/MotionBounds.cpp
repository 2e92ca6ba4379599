#include "core/scene/geometry/MotionBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix::Detail {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
/// A piece is accepted when its widening is at most this share of its box's largest side.
constexpr double TOLERANCE = 1.0 / 32.0;
/// At most 2^MAX_DEPTH pieces per segment.
constexpr int MAX_DEPTH = 10;
/// Room for the rounding of the rays' single-precision transforms, relative to the coordinates.
constexpr double ROUNDING = 1e-6;

struct Affine {
    double m[3][4] = {};
};

Affine toDouble(const AffineTm& tm) {
    Affine result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            result.m[r][c] = double(tm(r, c));
        }
    }
    return result;
}

Affine blend(const Affine& a, const Affine& b, double w) {
    Affine result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            result.m[r][c] = (1.0 - w) * a.m[r][c] + w * b.m[r][c];
        }
    }
    return result;
}

/// False when the 3 x 3 part is singular (or the inverse not finite).
bool invert(const Affine& a, Affine& out) {
    const auto& m = a.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) {
        return false;
    }
    const double s = 1.0 / det;
    double l[3][3] = {
        {c00 * s, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s},
        {c01 * s, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s},
        {c02 * s, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s}};
    for (int r = 0; r < 3; ++r) {
        double t = 0.0;
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] = l[r][c];
            t -= l[r][c] * m[c][3];
        }
        out.m[r][3] = t;
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(out.m[r][c])) {
                return false;
            }
        }
    }
    return true;
}

/// An upper bound of the spectral norm of the 3 x 3 part: with S = N^T N for N scaled to
/// entries of at most 1, |N| = lambda_max(S)^(1/2) <= |S^8|_F^(1/16).
double normBound(const double (&l)[3][3]) {
    double scale = 0.0;
    for (const auto& row : l) {
        for (const double v : row) {
            scale = std::max(scale, std::fabs(v));
        }
    }
    if (!std::isfinite(scale)) {
        return INF;
    }
    if (scale == 0.0) {
        return 0.0;
    }
    double s[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            s[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) {
                s[i][j] += (l[k][i] / scale) * (l[k][j] / scale);
            }
        }
    }
    for (int step = 0; step < 3; ++step) {
        double p[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                p[i][j] = s[i][0] * s[0][j] + s[i][1] * s[1][j] + s[i][2] * s[2][j];
            }
        }
        std::copy(&p[0][0], &p[0][0] + 9, &s[0][0]);
    }
    double frobenius = 0.0;
    for (const auto& row : s) {
        for (const double v : row) {
            frobenius += v * v;
        }
    }
    return scale * std::pow(std::sqrt(frobenius), 1.0 / 16.0) * (1.0 + 1e-9);
}

double length(const double (&v)[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct Box {
    double lo[3] = {INF, INF, INF};
    double hi[3] = {-INF, -INF, -INF};

    void grow(const double (&p)[3]) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    void grow(const Box& b) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], b.lo[a]);
            hi[a] = std::max(hi[a], b.hi[a]);
        }
    }
    void widen(double by) {
        for (int a = 0; a < 3; ++a) {
            lo[a] -= by;
            hi[a] += by;
        }
    }
    double largestSide() const { return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}); }
    double largestCoordinate() const {
        return std::max({std::fabs(lo[0]), std::fabs(lo[1]), std::fabs(lo[2]), std::fabs(hi[0]), std::fabs(hi[1]),
                         std::fabs(hi[2])});
    }
    static Box huge() {
        Box b;
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = -double(HUGE_BOUND);
            b.hi[a] = double(HUGE_BOUND);
        }
        return b;
    }
};

/// The segment's data shared by all its pieces.
struct Segment {
    Affine a;
    Affine b;
    /// The object box's eight corners.
    double corners[8][3];
    /// Difference of the 3 x 3 parts and its norm bound, difference of the translations.
    double dl[3][3];
    double delta;
    double dt[3];
};

/// The pose at one blend weight: the box of the mapped corners, a norm bound of L^-1 and the
/// largest |g| = |D_L x + d| over the box.
struct Pose {
    bool valid = false;
    Box box;
    double rho = INF;
    double g = INF;
};

Pose poseAt(const Segment& s, double w) {
    Pose pose;
    Affine forward;
    if (!invert(blend(s.a, s.b, w), forward)) {
        return pose;
    }
    double g = 0.0;
    for (const auto& q : s.corners) {
        double x[3];
        for (int r = 0; r < 3; ++r) {
            x[r] = forward.m[r][0] * q[0] + forward.m[r][1] * q[1] + forward.m[r][2] * q[2] + forward.m[r][3];
        }
        pose.box.grow(x);
        double v[3];
        for (int r = 0; r < 3; ++r) {
            v[r] = s.dl[r][0] * x[0] + s.dl[r][1] * x[1] + s.dl[r][2] * x[2] + s.dt[r];
        }
        g = std::max(g, length(v));
    }
    double l[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            l[r][c] = forward.m[r][c];
        }
    }
    pose.rho = normBound(l);
    pose.g = g;
    pose.valid = std::isfinite(pose.rho) && std::isfinite(g);
    return pose;
}

/// The box over the piece [wa, wb] whose end poses are pa and pb, halving the piece while the
/// widening is large beside its box.
Box pieceBounds(const Segment& s, double wa, const Pose& pa, double wb, const Pose& pb, int depth) {
    const double h = wb - wa;
    if (pa.valid && pb.valid) {
        // Norm bound of L(w)^-1 over the piece from either end: L(w) = L_e (I + (w - w_e) L_e^-1 D_L).
        double rho = INF;
        double g = INF;
        for (const Pose* p : {&pa, &pb}) {
            const double q = h * p->rho * s.delta;
            if (q < 1.0) {
                rho = std::min(rho, p->rho / (1.0 - q));
                g = std::min(g, p->g);
            }
        }
        if (std::isfinite(rho)) {
            // |g| grows at most by exp(delta rho h) along the piece; |x''| <= 2 rho^2 delta |g|.
            g *= std::exp(s.delta * rho * h);
            const double widening = h * h * rho * rho * s.delta * g / 4.0;
            Box box = pa.box;
            box.grow(pb.box);
            if (widening <= TOLERANCE * box.largestSide() || depth >= MAX_DEPTH) {
                box.widen(widening + ROUNDING * box.largestCoordinate());
                return box;
            }
        }
    }
    if (depth >= MAX_DEPTH) {
        return Box::huge();
    }
    const double wm = 0.5 * (wa + wb);
    const Pose pm = poseAt(s, wm);
    Box result = pieceBounds(s, wa, pa, wm, pm, depth + 1);
    result.grow(pieceBounds(s, wm, pm, wb, pb, depth + 1));
    return result;
}

/// Rounded outwards to single precision and kept within HUGE_BOUND.
BBox toBBox(const Box& b) {
    float lo[3];
    float hi[3];
    for (int a = 0; a < 3; ++a) {
        const double l = std::clamp(b.lo[a], -double(HUGE_BOUND), double(HUGE_BOUND));
        const double u = std::clamp(b.hi[a], -double(HUGE_BOUND), double(HUGE_BOUND));
        lo[a] = float(l);
        if (double(lo[a]) > l) {
            lo[a] = std::nextafter(lo[a], -std::numeric_limits<float>::infinity());
        }
        hi[a] = float(u);
        if (double(hi[a]) < u) {
            hi[a] = std::nextafter(hi[a], std::numeric_limits<float>::infinity());
        }
    }
    return BBox(Pos(lo[0], lo[1], lo[2]), Pos(hi[0], hi[1], hi[2]));
}

} // namespace

BBox blendedInverseBounds(const AffineTm& a, const AffineTm& b, const BBox& box, float from, float to) {
    if (!box.isValid()) {
        return BBox();
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Rays moved by a transform that is not finite have no finite origin and hit nothing.
            if (!std::isfinite(a(r, c)) || !std::isfinite(b(r, c))) {
                return BBox();
            }
        }
    }
    Segment s;
    s.a = toDouble(a);
    s.b = toDouble(b);
    for (int c = 0; c < 8; ++c) {
        s.corners[c][0] = double((c & 1) ? box.maximum[0] : box.minimum[0]);
        s.corners[c][1] = double((c & 2) ? box.maximum[1] : box.minimum[1]);
        s.corners[c][2] = double((c & 4) ? box.maximum[2] : box.minimum[2]);
    }
    bool still = true;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            s.dl[r][c] = s.b.m[r][c] - s.a.m[r][c];
            still = still && s.dl[r][c] == 0.0;
        }
        s.dt[r] = s.b.m[r][3] - s.a.m[r][3];
    }
    s.delta = normBound(s.dl);

    const double wa = std::clamp(double(from), 0.0, 1.0);
    const double wb = std::clamp(double(to), wa, 1.0);
    const Pose pa = poseAt(s, wa);
    const Pose pb = poseAt(s, wb);
    if (still) {
        // One linear part throughout: every point moves on the straight line between its end
        // positions.
        if (!pa.valid || !pb.valid) {
            return toBBox(Box::huge());
        }
        Box result = pa.box;
        result.grow(pb.box);
        return toBBox(result);
    }
    return toBBox(pieceBounds(s, wa, pa, wb, pb, 0));
}

} // namespace Velmix::Detail
