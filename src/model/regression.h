#pragma once
// Least-squares polynomial fit of degree 0 to 4. Points are accumulated as power sums (they are not
// kept); the coefficients are solved on demand from the normal equations.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tam {

// An error raised by an object's operation, with the number and source its caller reports.
class ObjectError : public std::runtime_error {
public:
    ObjectError(int32_t number, std::string source, const std::string& description)
        : std::runtime_error(description), Number(number), Source(std::move(source)) {}
    int32_t Number;
    std::string Source;
};

class RegressionObject {
public:
    static constexpr int32_t kMaxDegree = 4;

    RegressionObject();

    // Drops all points and the fit; the degree stays.
    void init();
    // The coefficient of x^|exponent|; 0 above the effective degree.
    double Coeff(int32_t exponent);
    int32_t Degree() const { return degree_; }
    // 0 to 4: drops all points and sets the degree. Any other value throws ObjectError 6000 and leaves
    // the object unchanged.
    void Degree(int32_t value);
    int32_t XYCount() const { return static_cast<int32_t>(s_[0]); }
    void XYAdd(double x, double y);
    // The fitted polynomial at x; 0 with no points.
    double RegVal(double x);

private:
    // Degree lowered to XYCount - 1 when there are too few points; -1 with none.
    int32_t EffectiveDegree() const;
    void CalcCoeffs();
    void BuildNormalEq(int32_t d);
    bool GaussSolve(int32_t d);

    std::array<double, 2 * kMaxDegree + 1> s_{}; // sums of x^k
    std::array<double, kMaxDegree + 1> t_{};     // sums of y x^i
    std::array<std::array<double, kMaxDegree + 2>, kMaxDegree + 1> a_{};
    std::array<double, kMaxDegree + 1> c_{};
    int32_t degree_ = 2;
    bool solved_ = false;
};

} // namespace tam
