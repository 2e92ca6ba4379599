#include "base/geometry/ColorSpaces.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

// CIE 1931 2-degree standard colorimetric observer: x, y, z colour-matching functions from 360 nm
// to 830 nm every 5 nm, as published.
constinit const Float4 Detail::CIE_1931_2DEG[Detail::CIE_1931_ROWS] = {
    Float4(0.0001299f, 0.000003917f, 0.0006061f, 0.f), // 360 nm
    Float4(0.0002321f, 0.000006965f, 0.001086f, 0.f), // 365 nm
    Float4(0.0004149f, 0.00001239f, 0.001946f, 0.f), // 370 nm
    Float4(0.0007416f, 0.00002202f, 0.003486f, 0.f), // 375 nm
    Float4(0.001368f, 0.000039f, 0.006450001f, 0.f), // 380 nm
    Float4(0.002236f, 0.000064f, 0.01054999f, 0.f), // 385 nm
    Float4(0.004243f, 0.00012f, 0.02005001f, 0.f), // 390 nm
    Float4(0.00765f, 0.000217f, 0.03621f, 0.f), // 395 nm
    Float4(0.01431f, 0.000396f, 0.06785001f, 0.f), // 400 nm
    Float4(0.02319f, 0.00064f, 0.1102f, 0.f), // 405 nm
    Float4(0.04351f, 0.00121f, 0.2074f, 0.f), // 410 nm
    Float4(0.07763f, 0.00218f, 0.3713f, 0.f), // 415 nm
    Float4(0.13438f, 0.004f, 0.6456f, 0.f), // 420 nm
    Float4(0.21477f, 0.0073f, 1.0390501f, 0.f), // 425 nm
    Float4(0.2839f, 0.0116f, 1.3856f, 0.f), // 430 nm
    Float4(0.3285f, 0.01684f, 1.62296f, 0.f), // 435 nm
    Float4(0.34828f, 0.023f, 1.74706f, 0.f), // 440 nm
    Float4(0.34806f, 0.0298f, 1.7826f, 0.f), // 445 nm
    Float4(0.3362f, 0.038f, 1.77211f, 0.f), // 450 nm
    Float4(0.3187f, 0.048f, 1.7441f, 0.f), // 455 nm
    Float4(0.2908f, 0.06f, 1.6692f, 0.f), // 460 nm
    Float4(0.2511f, 0.0739f, 1.5281f, 0.f), // 465 nm
    Float4(0.19536f, 0.09098f, 1.28764f, 0.f), // 470 nm
    Float4(0.1421f, 0.1126f, 1.0419f, 0.f), // 475 nm
    Float4(0.09564f, 0.13902f, 0.8129501f, 0.f), // 480 nm
    Float4(0.05795001f, 0.1693f, 0.6162f, 0.f), // 485 nm
    Float4(0.03201f, 0.20802f, 0.46518f, 0.f), // 490 nm
    Float4(0.0147f, 0.2586f, 0.3533f, 0.f), // 495 nm
    Float4(0.0049f, 0.323f, 0.272f, 0.f), // 500 nm
    Float4(0.0024f, 0.4073f, 0.2123f, 0.f), // 505 nm
    Float4(0.0093f, 0.503f, 0.1582f, 0.f), // 510 nm
    Float4(0.0291f, 0.6082f, 0.1117f, 0.f), // 515 nm
    Float4(0.06327f, 0.71f, 0.07824999f, 0.f), // 520 nm
    Float4(0.1096f, 0.7932f, 0.05725001f, 0.f), // 525 nm
    Float4(0.1655f, 0.862f, 0.04216f, 0.f), // 530 nm
    Float4(0.2257499f, 0.9148501f, 0.02984f, 0.f), // 535 nm
    Float4(0.2904f, 0.954f, 0.0203f, 0.f), // 540 nm
    Float4(0.3597f, 0.9803f, 0.0134f, 0.f), // 545 nm
    Float4(0.4334499f, 0.9949501f, 0.008749999f, 0.f), // 550 nm
    Float4(0.5120501f, 1.f, 0.005749999f, 0.f), // 555 nm
    Float4(0.5945f, 0.995f, 0.0039f, 0.f), // 560 nm
    Float4(0.6784f, 0.9786f, 0.002749999f, 0.f), // 565 nm
    Float4(0.7621f, 0.952f, 0.0021f, 0.f), // 570 nm
    Float4(0.8425f, 0.9154f, 0.0018f, 0.f), // 575 nm
    Float4(0.9163f, 0.87f, 0.001650001f, 0.f), // 580 nm
    Float4(0.9786f, 0.8163f, 0.0014f, 0.f), // 585 nm
    Float4(1.0263f, 0.757f, 0.0011f, 0.f), // 590 nm
    Float4(1.0567f, 0.6949f, 0.001f, 0.f), // 595 nm
    Float4(1.0622f, 0.631f, 0.0008f, 0.f), // 600 nm
    Float4(1.0456f, 0.5668f, 0.0006f, 0.f), // 605 nm
    Float4(1.0026f, 0.503f, 0.00034f, 0.f), // 610 nm
    Float4(0.9384f, 0.4412f, 0.00024f, 0.f), // 615 nm
    Float4(0.8544499f, 0.381f, 0.00019f, 0.f), // 620 nm
    Float4(0.7514f, 0.321f, 0.0001f, 0.f), // 625 nm
    Float4(0.6424f, 0.265f, 0.00004999999f, 0.f), // 630 nm
    Float4(0.5419f, 0.217f, 0.00003f, 0.f), // 635 nm
    Float4(0.4479f, 0.175f, 0.00002f, 0.f), // 640 nm
    Float4(0.3608f, 0.1382f, 0.00001f, 0.f), // 645 nm
    Float4(0.2835f, 0.107f, 0.f, 0.f), // 650 nm
    Float4(0.2187f, 0.0816f, 0.f, 0.f), // 655 nm
    Float4(0.1649f, 0.061f, 0.f, 0.f), // 660 nm
    Float4(0.1212f, 0.04458f, 0.f, 0.f), // 665 nm
    Float4(0.0874f, 0.032f, 0.f, 0.f), // 670 nm
    Float4(0.0636f, 0.0232f, 0.f, 0.f), // 675 nm
    Float4(0.04677f, 0.017f, 0.f, 0.f), // 680 nm
    Float4(0.0329f, 0.01192f, 0.f, 0.f), // 685 nm
    Float4(0.0227f, 0.00821f, 0.f, 0.f), // 690 nm
    Float4(0.01584f, 0.005723f, 0.f, 0.f), // 695 nm
    Float4(0.01135916f, 0.004102f, 0.f, 0.f), // 700 nm
    Float4(0.008110916f, 0.002929f, 0.f, 0.f), // 705 nm
    Float4(0.005790346f, 0.002091f, 0.f, 0.f), // 710 nm
    Float4(0.004109457f, 0.001484f, 0.f, 0.f), // 715 nm
    Float4(0.002899327f, 0.001047f, 0.f, 0.f), // 720 nm
    Float4(0.00204919f, 0.00074f, 0.f, 0.f), // 725 nm
    Float4(0.001439971f, 0.00052f, 0.f, 0.f), // 730 nm
    Float4(0.0009999493f, 0.0003611f, 0.f, 0.f), // 735 nm
    Float4(0.0006900786f, 0.0002492f, 0.f, 0.f), // 740 nm
    Float4(0.0004760213f, 0.0001719f, 0.f, 0.f), // 745 nm
    Float4(0.0003323011f, 0.00012f, 0.f, 0.f), // 750 nm
    Float4(0.0002348261f, 0.0000848f, 0.f, 0.f), // 755 nm
    Float4(0.0001661505f, 0.00006f, 0.f, 0.f), // 760 nm
    Float4(0.000117413f, 0.0000424f, 0.f, 0.f), // 765 nm
    Float4(0.00008307527f, 0.00003f, 0.f, 0.f), // 770 nm
    Float4(0.00005870652f, 0.0000212f, 0.f, 0.f), // 775 nm
    Float4(0.00004150994f, 0.00001499f, 0.f, 0.f), // 780 nm
    Float4(0.00002935326f, 0.0000106f, 0.f, 0.f), // 785 nm
    Float4(0.00002067383f, 0.0000074657f, 0.f, 0.f), // 790 nm
    Float4(0.00001455977f, 0.0000052578f, 0.f, 0.f), // 795 nm
    Float4(0.00001025398f, 0.0000037029f, 0.f, 0.f), // 800 nm
    Float4(0.000007221456f, 0.0000026078f, 0.f, 0.f), // 805 nm
    Float4(0.000005085868f, 0.0000018366f, 0.f, 0.f), // 810 nm
    Float4(0.000003581652f, 0.0000012934f, 0.f, 0.f), // 815 nm
    Float4(0.000002522525f, 0.00000091093f, 0.f, 0.f), // 820 nm
    Float4(0.000001776509f, 0.00000064153f, 0.f, 0.f), // 825 nm
    Float4(0.000001251141f, 0.00000045181f, 0.f, 0.f), // 830 nm
};

// The two given matrices are constant-initialised; the derived ones follow in this order at load.
constinit const AffineTm XYZ2linRGBMatrix(3.2406f, -1.5372f, -0.4986f, 0.f,  //
                                          -0.9689f, 1.8758f, 0.0415f, 0.f,  //
                                          0.0557f, -0.2040f, 1.0570f, 0.f);
constinit const AffineTm linWideRGB2XYZMatrix(0.7161046f, 0.1009296f, 0.1471858f, 0.f, //
                                              0.2581874f, 0.7249378f, 0.0168748f, 0.f, //
                                              0.0000000f, 0.0517813f, 0.7734287f, 0.f);
const AffineTm XYZ2linWideRGBMatrix = linWideRGB2XYZMatrix.inverse();
const AffineTm linRGB2XYZMatrix = XYZ2linRGBMatrix.inverse();
const AffineTm linWideRGB2linRGBMatrix = XYZ2linRGBMatrix * linWideRGB2XYZMatrix;
const AffineTm linRGB2linWideRGBMatrix = linWideRGB2linRGBMatrix.inverse();

const Rgb& linRGB2linWideRGBWhiteScale() {
    static const Rgb scale = [] {
        const Rgb white = linRGB2linWideRGBMatrix * Rgb(1.f, 1.f, 1.f);
        return Rgb(1.f / white.r(), 1.f / white.g(), 1.f / white.b());
    }();
    return scale;
}

XYZ blackbodyColor(float temperature) {
    Float4 acc;
    for (int i = 0; i < Detail::CIE_1931_ROWS; ++i) {
        // Wavelength in micrometres; Planck's law with 2hc^2 and hc/k in micrometre units, times
        // the 5 nm step.
        const float lambda = float(i) * 0.005f + 0.36f;
        const float lambda5 = ((lambda * lambda) * (lambda * lambda)) * lambda;
        const float radiance =
            (1.1910428e14f / lambda5) / (std::exp((1e6f / (lambda * temperature)) * 0.01438777f) - 1.f) * 5.f;
        acc += Detail::CIE_1931_2DEG[i] * radiance;
    }
    const float s = (acc[0] * (1.f / 3.f) + acc[1] * (1.f / 3.f)) + acc[2] * (1.f / 3.f);
    return XYZ(acc / s);
}

Rgb blackbodyLinRgbNormalised(float temperature, const Rgb& fallback) {
    const Rgb c = XYZ2linRGBMatrix * Rgb(blackbodyColor(temperature).asFloat4());
    const float r = std::max(c.r(), 0.f), g = std::max(c.g(), 0.f), b = std::max(c.b(), 0.f);
    const float largest = std::max(std::max(r, g), b);
    if (!(largest > 0.f) || !std::isfinite(largest)) {
        return fallback;
    }
    return Rgb(r / largest, g / largest, b / largest);
}

namespace {

/// Linear sRGB of a black body, each channel at least 1/1000 of the largest. Below about 1900 K
/// the black body lies outside the sRGB gamut: its blue channel drops to zero and below, and
/// ratios of such channels would give negative or unbounded gains.
Rgb blackbodyLinRgb(float temperature) {
    const Rgb c = XYZ2linRGBMatrix * Rgb(blackbodyColor(temperature).asFloat4());
    const float largest = std::max(std::max(c.r(), c.g()), c.b());
    return max(c, Rgb(Float4(largest * 1e-3f)));
}

} // namespace

AffineTm colorAdaptationTransform(float from, float to) {
    const Rgb r1 = blackbodyLinRgb(from);
    const Rgb r2 = blackbodyLinRgb(to);
    Rgb g = r2 / r1;
    g = g / ((g.r() * (1.f / 3.f) + g.g() * (1.f / 3.f)) + g.b() * (1.f / 3.f));

    AffineTm result = AffineTm::IDENTITY;
    result[0] = result[0] * g.r();
    result[1] = result[1] * g.g();
    result[2] = result[2] * g.b();
    return result;
}

} // namespace Velmix
