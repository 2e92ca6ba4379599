/*
 * Checks the four-lane sine, cosine, arctangent, arccosine, exponential, logarithm and approximate
 * power functions in three ways: selected values compared exactly, a hash over result bits, and
 * worst errors against double precision. The single-value tests broadcast one argument to all
 * lanes and read lane 0; a separate test shows that the other lanes give the same bits. The
 * accuracy test is parameterised: one Accuracy row supplies the function, its reference, the grid
 * and the bound, and becomes one test instance. No test leaves state behind for another, so they
 * may run in any order.
 */
#include "base/geometry/FourLaneMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace Velmix {
namespace {

const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

float lane0(const Float4& v) {
    return v[0];
}

float sinOf(const Float4& x) {
    return lane0(std::get<0>(sincos(x)));
}

float cosOf(const Float4& x) {
    return lane0(std::get<1>(sincos(x)));
}

// Comparing bits is stricter than ==, which takes 0 and -0 as equal, and it can also match two
// NaNs, which == never does.
std::uint32_t bitsOf(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(FourLaneMath, ExactValuesAtTheOrigin) {
    // EXPECT_EQ on floats uses ==, so a result of -0 would also pass as 0.
    EXPECT_EQ(sinOf(Float4(0.f)), 0.f);
    EXPECT_EQ(cosOf(Float4(0.f)), 1.f);
    EXPECT_EQ(lane0(sin(Float4(0.f))), 0.f);
    EXPECT_EQ(lane0(cos(Float4(0.f))), 1.f);
    EXPECT_EQ(lane0(exp(Float4(0.f))), 1.f);
    EXPECT_EQ(lane0(log(Float4(1.f))), 0.f);
    EXPECT_EQ(lane0(atan(Float4(0.f))), 0.f);
    EXPECT_EQ(lane0(acos(Float4(1.f))), 0.f);
    // 3.14159274f is the float nearest to pi.
    EXPECT_EQ(lane0(acos(Float4(-1.f))), 3.14159274f);
    EXPECT_EQ(lane0(log2Approx(Float4(1.f))), 0.f);
}

TEST(FourLaneMath, SincosIsOddInSineAndEvenInCosine) {
    for (float x : {1e-6f, 0.3f, 0.785398f, 1.f, 2.5f, 3.14159274f, 10.f, 123.456f, 9999.f, 1e6f}) {
        // Bits are compared so that the symmetry must hold without any rounding difference, far
        // outside one period as well.
        EXPECT_EQ(bitsOf(sinOf(Float4(-x))), bitsOf(-sinOf(Float4(x)))) << x;
        EXPECT_EQ(bitsOf(cosOf(Float4(-x))), bitsOf(cosOf(Float4(x)))) << x;
    }
}

TEST(FourLaneMath, AtanIsOddAndReachesHalfPi) {
    // 0.9999, 1 and 1.0001 straddle |x| = 1, where the truncation error peaks.
    for (float x : {1e-5f, 0.2f, 0.9999f, 1.f, 1.0001f, 7.f, 1e10f}) {
        EXPECT_EQ(lane0(atan(Float4(-x))), -lane0(atan(Float4(x)))) << x;
    }
    // Infinity must give the float nearest to pi/2 and not a NaN.
    EXPECT_EQ(lane0(atan(Float4(INF))), 1.57079637f);
    EXPECT_EQ(lane0(atan(Float4(-INF))), -1.57079637f);
}

TEST(FourLaneMath, FastApproximationsAreNotExactAtIntegers) {
    // The value is about 7.5e-5 below 1, the same size as the worst relative error noted in the
    // Exp2Approx row.
    EXPECT_EQ(lane0(exp2Approx(Float4(0.f))), 0.999925196f);
    const float two = lane0(exp2Approx(Float4(1.f)));
    EXPECT_NEAR(two, 1.99985f, 1e-5f);
    EXPECT_NE(two, 2.f);
    // With exponent 0 the base must not matter: bases from 1e-30 to 1e30 all give exactly
    // exp2Approx(0).
    for (float a : {1e-30f, 0.5f, 1.f, 3.f, 1e30f}) {
        EXPECT_EQ(lane0(powApprox(Float4(a), Float4(0.f))), 0.999925196f) << a;
    }
}

TEST(FourLaneMath, ClampsAndSpecialValues) {
    struct Case {
        const char* what;
        std::function<Float4(const Float4&)> f;
        float x;
        float expected; // NaN: the result must be NaN
    };
    // Taken from the function itself, so the table below checks that larger arguments and NaN
    // saturate at this result without fixing its bits.
    const float expTop = lane0(exp(Float4(88.3762589f)));
    const float exp2Top = lane0(exp2Approx(Float4(129.f)));
    // NaN arguments are not passed through by exp and exp2Approx: they give the result of a large
    // argument. log treats infinity as 2^128, hence 128 * 0.693147 = 88.7228. log2Approx(0) is
    // -127, a zero exponent field less the bias of 127, and log2Approx ignores the sign, so -8
    // gives the result of 8.
    const Case cases[] = {
        {"exp2Approx", exp2Approx, 128.f, INF},
        {"exp2Approx", exp2Approx, 1e30f, INF},
        {"exp2Approx", exp2Approx, -126.999992f, 0.f},
        {"exp2Approx", exp2Approx, -1000.f, 0.f},
        {"exp2Approx", exp2Approx, NaN, exp2Top},
        {"exp", exp, 1000.f, expTop},
        {"exp", exp, INF, expTop},
        {"exp", exp, NaN, expTop},
        {"exp", exp, -1000.f, 0.f},
        {"exp", exp, -INF, 0.f},
        {"log", log, 0.f, NaN},
        {"log", log, -0.f, NaN},
        {"log", log, -1.f, NaN},
        {"log", log, -INF, NaN},
        {"log", log, NaN, NaN},
        {"log", log, INF, 88.7228391f},
        {"log2Approx", log2Approx, 0.f, -127.f},
        {"log2Approx", log2Approx, -8.f, lane0(log2Approx(Float4(8.f)))},
        {"acos", acos, 1.5f, NaN},
        {"acos", acos, -1.5f, NaN},
    };
    for (const Case& c : cases) {
        const float got = lane0(c.f(Float4(c.x)));
        // NaN is unequal to itself, so EXPECT_EQ could never accept an expected NaN.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.what << "(" << c.x << ") = " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.what << "(" << c.x << ")";
        }
    }
    // The saturated exp stays finite, about 2.4e38, below the largest float of about 3.4e38.
    EXPECT_TRUE(std::isfinite(expTop));
    EXPECT_NEAR(expTop, 2.4e38f, 0.1e38f);
    // The -8 row compares log2Approx only with itself; this ties the shared value to the true
    // logarithm 3.
    EXPECT_NEAR(lane0(log2Approx(Float4(8.f))), 3.f, 1e-4f);
}

// Each lane depends on its own input only: four different inputs give, bit for bit, what each
// input gives when broadcast to all lanes.
TEST(FourLaneMath, LanesAreIndependent) {
    using Unary = std::function<Float4(const Float4&)>;
    // The order matters: the loop below recognises powApprox by its index, 10, so an entry
    // inserted before it must change that number too.
    const Unary functions[] = {
        [](const Float4& x) { return sin(x); },
        [](const Float4& x) { return cos(x); },
        [](const Float4& x) { return std::get<0>(sincos(x)); },
        [](const Float4& x) { return std::get<1>(sincos(x)); },
        [](const Float4& x) { return atan(x); },
        [](const Float4& x) { return acos(x); },
        [](const Float4& x) { return exp(x); },
        [](const Float4& x) { return log(x); },
        [](const Float4& x) { return exp2Approx(x); },
        [](const Float4& x) { return log2Approx(x); },
        [](const Float4& x) { return powApprox(x, Float4(2.2f, -0.5f, 3.f, 0.25f)); },
    };
    // Ordinary values sit beside NaN, infinity, -0 and arguments outside a domain, so a special
    // case that spilled into a neighbouring lane would show.
    const Float4 inputs[] = {
        Float4(0.5f, -3.f, 1e-20f, 1000.f),
        Float4(NaN, 1.f, -0.f, 7.f),
        Float4(-1.f, INF, 0.999f, -100.f),
    };
    for (size_t f = 0; f < std::size(functions); ++f) {
        for (const Float4& in : inputs) {
            const Float4 all = functions[f](in);
            for (int lane = 0; lane < 4; ++lane) {
                Float4 single(in[lane]);
                // The exponents must repeat those of the last entry in functions. Calling that
                // entry on a broadcast input would give lane 0 the exponent 2.2 whichever lane is
                // being checked.
                if (f == 10) {
                    // powApprox: broadcast the exponent of this lane too.
                    const float exponents[] = {2.2f, -0.5f, 3.f, 0.25f};
                    single = powApprox(single, Float4(exponents[lane]));
                } else {
                    single = functions[f](single);
                }
                EXPECT_EQ(bitsOf(all[lane]), bitsOf(single[0])) << "function " << f << " lane " << lane;
            }
        }
    }
}

// The functions built on exact IEEE operations only (no reciprocal estimates, whose bits differ
// between processor makers) give the same bits in the full and the legacy build on every machine.
TEST(FourLaneMath, ExactFunctionsGiveTheSameBitsInEveryBuild) {
    // Starts from the 64-bit FNV-1a offset basis and uses its prime, but takes a whole 32-bit lane
    // per step instead of a byte. The hash depends on order, so moving, adding or removing a mix
    // call changes the expected constant.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](const Float4& v) {
        for (int i = 0; i < 4; ++i) {
            hash = (hash ^ bitsOf(v[i])) * 0x100000001b3ull;
        }
    };
    for (int i = 0; i < 40000; ++i) {
        // Four spreads at once: near zero, moderate, large and extreme arguments.
        const float t = float(i) / 40000.f;
        // t runs from 0 to just below 1. The middle step, i = 20000, gives t = 0.5 and puts zero
        // in all four lanes; the last lane spans -200 to 200 and so passes the limits of exp and
        // exp2Approx on both sides.
        const Float4 x(t * 7.f - 3.5f, t * 200.f - 100.f, t * 2e4f - 1e4f, (t - 0.5f) * 400.f);
        // atan and acos are not part of the hash; the lane and accuracy tests cover them.
        mix(sin(x));
        mix(cos(x));
        const auto [s, c] = sincos(x);
        mix(s);
        mix(c);
        mix(exp(x));
        mix(exp2Approx(x));
        // log needs positive arguments: abs removes the sign, and the small addend is there for
        // the step where x is zero. The factors spread the lanes over many exponents, up to about
        // 200 * 1e30 = 2e32, still finite.
        const Float4 positive = abs(x) * Float4(1e-3f, 1.f, 1e3f, 1e30f) + Float4(1e-38f);
        mix(log(positive));
        mix(log2Approx(positive));
        mix(powApprox(positive, Float4(2.2f, -0.5f, 1.f / 2.2f, 0.01f)));
    }
    // One changed bit in any hashed result is enough to fail. The message prints the new hash in
    // hexadecimal.
    EXPECT_EQ(hash, 0x7c7101bad5d1b619ull) << std::hex << hash;
}

// Dense grids against double precision. Each bound is the measured worst case with a small
// margin; the comment gives the measurement.
struct Accuracy {
    // Becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits and underscores.
    const char* id;
    const char* name;
    std::function<Float4(const Float4&)> f;
    // A plain function pointer, which the std functions cannot fill directly without choosing an
    // overload; the wrappers below fix the double version.
    double (*reference)(double);
    // Both ends belong to the grid. With logSpaced, lo and hi must be positive.
    double lo, hi;
    bool logSpaced;
    // The error is divided by |reference|, so the reference must not be zero on the grid. That is
    // why the log row around 1 uses absolute errors.
    bool relative;
    double bound;
};

double stdSin(double x) { return std::sin(x); }
double stdCos(double x) { return std::cos(x); }
double stdAtan(double x) { return std::atan(x); }
double stdAcos(double x) { return std::acos(x); }
double stdExp(double x) { return std::exp(x); }
double stdLog(double x) { return std::log(x); }
double stdExp2(double x) { return std::exp2(x); }
double stdLog2(double x) { return std::log2(x); }
// The exponent is the float 2.2f widened to double, about 4.8e-8 above 2.2, because powApprox
// receives that value; using 2.2 would count the difference as an error of the function.
double stdPow22(double x) { return std::pow(x, double(2.2f)); }
double stdPowInv22(double x) { return std::pow(x, double(1.f / 2.2f)); }

// sincos has rows of its own because its bounds are far tighter: 1e-7 for the sine over [-1e4,
// 1e4], against 1e-3 for sin.
Float4 sinePart(const Float4& x) { return std::get<0>(sincos(x)); }
Float4 cosinePart(const Float4& x) { return std::get<1>(sincos(x)); }
Float4 sinF(const Float4& x) { return sin(x); }
Float4 cosF(const Float4& x) { return cos(x); }
Float4 pow22(const Float4& x) { return powApprox(x, Float4(2.2f)); }
Float4 powInv22(const Float4& x) { return powApprox(x, Float4(1.f / 2.2f)); }

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of its raw bytes.
void PrintTo(const Accuracy& a, std::ostream* os) {
    *os << a.name;
}

class FourLaneMathAccuracy : public testing::TestWithParam<Accuracy> {};

TEST_P(FourLaneMathAccuracy, WithinTheMeasuredBound) {
    const Accuracy& a = GetParam();
    // 2^21 points, a multiple of 4, so the groups of four leave no remainder.
    const int points = 1 << 21;
    double worst = 0, worstAt = 0;
    for (int i = 0; i < points; i += 4) {
        float x[4];
        for (int k = 0; k < 4; ++k) {
            const double t = double(i + k) / double(points - 1);
            // Log spacing multiplies x by a constant factor per step. From 2 to 1e38, t = 0.5
            // gives about 1.4e19, where linear spacing would give 5e37 and hardly touch the small
            // exponents.
            x[k] = float(a.logSpaced ? a.lo * std::pow(a.hi / a.lo, t) : a.lo + (a.hi - a.lo) * t);
        }
        const Float4 y = a.f(Float4::loadUnaligned(x));
        for (int k = 0; k < 4; ++k) {
            // The reference gets the argument after rounding to float, so the rounding of the grid
            // point is not counted as an error.
            const double ref = a.reference(double(x[k]));
            // Must come before the comparison below: a NaN error is never greater than worst and
            // would go unnoticed.
            ASSERT_TRUE(std::isfinite(y[k])) << a.name << "(" << x[k] << ")";
            double err = std::fabs(double(y[k]) - ref);
            if (a.relative) {
                err /= std::fabs(ref);
            }
            if (err > worst) {
                worst = err;
                worstAt = x[k];
            }
        }
    }
    EXPECT_LE(worst, a.bound) << a.name << ": worst error at x = " << worstAt;
}

// The final lambda names each instance by its id, as in
// Grids/FourLaneMathAccuracy.WithinTheMeasuredBound/Exp. The Exp range stops at 88, below the
// saturation point of 88.376.
INSTANTIATE_TEST_SUITE_P(
    Grids, FourLaneMathAccuracy,
    testing::Values(
        // Absolute errors of sin and cos grow with |x| through the single-precision pi.
        Accuracy{"SinNearZero", "sin over [-pi, pi]", sinF, stdSin, -3.1416, 3.1416, false, false, 2.5e-7},       // 1.3e-7
        Accuracy{"CosNearZero", "cos over [-pi, pi]", cosF, stdCos, -3.1416, 3.1416, false, false, 3e-7},         // 2.1e-7
        Accuracy{"Sin100", "sin over [-100, 100]", sinF, stdSin, -100, 100, false, false, 1e-5},             // 5.3e-6
        Accuracy{"Cos100", "cos over [-100, 100]", cosF, stdCos, -100, 100, false, false, 1e-5},             // 8.5e-6
        Accuracy{"Sin1e4", "sin over [-1e4, 1e4]", sinF, stdSin, -1e4, 1e4, false, false, 1e-3},             // 7.6e-4
        Accuracy{"Cos1e4", "cos over [-1e4, 1e4]", cosF, stdCos, -1e4, 1e4, false, false, 1.5e-3},           // 1.25e-3
        Accuracy{"SincosSine1e4", "sincos sine over [-1e4, 1e4]", sinePart, stdSin, -1e4, 1e4, false, false, 1e-7}, // 7.8e-8
        Accuracy{"SincosCosine1e4", "sincos cosine over [-1e4, 1e4]", cosinePart, stdCos, -1e4, 1e4, false, false, 1e-7},
        // Seven terms of Euler's series: the truncation peaks at |x| = 1.
        Accuracy{"Atan", "atan over [-100, 100]", [](const Float4& x) { return atan(x); }, stdAtan, -100, 100, false, false,
                 3e-3}, // 2.7e-3
        Accuracy{"Acos", "acos over [-1, 1]", [](const Float4& x) { return acos(x); }, stdAcos, -1, 1, false, false,
                 6e-3}, // 5.4e-3
        Accuracy{"Exp", "exp over [-87, 88] (relative)", [](const Float4& x) { return exp(x); }, stdExp, -87, 88, false,
                 true, 1.5e-7}, // 8.1e-8
        Accuracy{"LogNearOne", "log over [0.5, 2]", [](const Float4& x) { return log(x); }, stdLog, 0.5, 2, false, false,
                 1e-7}, // 3.9e-8
        Accuracy{"LogLarge", "log over [2, 1e38] (relative)", [](const Float4& x) { return log(x); }, stdLog, 2, 1e38, true, true,
                 1.5e-7}, // 8.1e-8
        Accuracy{"LogSmall", "log over [1e-37, 0.5] (relative)", [](const Float4& x) { return log(x); }, stdLog, 1e-37, 0.5, true,
                 true, 1.5e-7},
        Accuracy{"Exp2Approx", "exp2Approx over [-126, 127] (relative)", [](const Float4& x) { return exp2Approx(x); }, stdExp2,
                 -126, 127, false, true, 1e-4}, // 7.5e-5
        Accuracy{"Log2Approx", "log2Approx over [1e-3, 1e3]", [](const Float4& x) { return log2Approx(x); }, stdLog2, 1e-3, 1e3,
                 true, false, 7e-5}, // 5.8e-5
        Accuracy{"PowApprox22", "powApprox(x, 2.2) over [1e-3, 10] (relative)", pow22, stdPow22, 1e-3, 10, false, true,
                 2.5e-4}, // 1.6e-4
        Accuracy{"PowApproxInv22", "powApprox(x, 1/2.2) over [1e-3, 10] (relative)", powInv22, stdPowInv22, 1e-3, 10, false, true,
                 1.5e-4}), // 9.2e-5
    [](const testing::TestParamInfo<Accuracy>& info) { return std::string(info.param.id); });

} // namespace
} // namespace Velmix
