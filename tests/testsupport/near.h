#pragma once
// Complex results compared within a tolerance on their distance, naming what was compared.

#include <gtest/gtest.h>

#include <complex>
#include <string>

namespace tam::test {

inline void ExpectNear(std::complex<double> got, std::complex<double> want, double tol, const std::string& what) {
    EXPECT_LT(std::abs(got - want), tol) << what << ": " << got << " vs " << want;
}

}  // namespace tam::test
