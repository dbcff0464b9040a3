#pragma once
// Low-pass time-domain transform: the sweep's points (collected by the trace values) become the
// step response against time. Point i of the sweep is taken as the spectrum at i x step and a dc
// term is added; the spectrum is windowed, mirrored and inverse transformed to the impulse
// response, summed to the step response, and sampled through a natural cubic spline.

#include <cstdint>
#include <string>
#include <vector>

namespace tam {

class Session;

class TimeDomain {
public:
    static constexpr int kMaxInput = 4096;
    static constexpr int kMaxLength = 2 * kMaxInput;

    // The point counts the transform is made for: 512, 1024, 2048 and 4096.
    static bool IsTDPointCount(int32_t numPoints);

    TimeDomain();

    // Input: point i of the sweep at index i (1 to 4096).
    std::vector<double> TDInRe, TDInIm;
    // Work copy of the half spectrum, index 0 the dc term.
    std::vector<double> TDSpecRe, TDSpecIm;
    // Impulse response, index 0 to L - 1.
    std::vector<double> TDImpulse;
    // Step response and the spline's second derivatives, index 1 to L.
    std::vector<double> TDStepResp;
    std::vector<double> TDSplineY2;

    // Fills TDImpulse and TDStepResp from the input and NumPoints.
    void ComputeTD(Session& s, const std::string& window, const std::string& termination, int order,
                   double resistance);
    // The dc term from the first three points: the parabola through them at frequency 0, held to -1..+1.
    void ExtrapolateDC();
    // One more than the modified Bessel function I0 truncated after 21 terms (the Kaiser weight is
    // a ratio of two of them).
    static double BesselI0(double x);
    static constexpr double Factorial(int k) {
        double f = 1;
        for (int i = 2; i <= k; ++i) f *= i;
        return f;
    }

    // Fits the spline through the step response on its time grid.
    void TDSplineSetup(Session& s);
    // The step response at time t (seconds).
    double TDSplineValue(Session& s, double t);

    // Transform length for the session's plan: 2 x NumPoints, 2048 for another count (library: 2048).
    static int TransformLength(const Session& s);
    // Knots of the spline: count and spacing (seconds); 0 knots when the plan has none.
    static int SplineKnots(Session& s, double& spacing);

private:
    void InverseTransform(int length);
    std::vector<double> fftRe_, fftIm_, splineU_;
};

} // namespace tam
