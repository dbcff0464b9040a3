#pragma once
// Point records and receiver reads. A direction of a point is four receivers (a0 and a3 the
// references of ports 1 and 2, b0 and b3 their receivers), each as two signed 32-bit words least
// significant byte first (a 32-byte record), or at raw-sample points (at or below 900 kHz) as
// 128-byte blocks of 32 samples that the PC filters and demodulates itself.

#include <array>
#include <cstdint>
#include <span>

#include "services/session.h"

namespace tam {

struct RxValues {
    cdouble a0, a3, b0, b3;
};

inline constexpr size_t kRecordBytes = 32;      // one direction of a plain point
inline constexpr size_t kBlockBytes = 128;      // one receiver of a raw-sample point
inline constexpr size_t kRawDirectionBytes = 4 * kBlockBytes;

// The 17 coefficients of the raw-sample filter: a windowed sinc, normalised to a sum of 1.
std::array<double, 17> RawFilterCoefficients();
// Fills the session's RawFilterCoef (once, at start-up).
void InitRawFilter(Session& s);

// One receiver value from a raw-sample block (short blocks read as zero samples), decoded with the
// bandwidth index raised to at least 2.
cdouble DecodeRawBlock(std::span<const uint8_t> block, int bwIndex, const std::array<double, 17>& coef);
// A 32-byte record (short records read as zero bytes) or four 128-byte blocks.
RxValues DecodeRecord(std::span<const uint8_t> record, int bwIndex);
RxValues DecodeRawDirection(std::span<const uint8_t> blocks, int bwIndex, const std::array<double, 17>& coef);

// Raw ratios: forward S11 = b0/a0, S21 = b3/a0; reverse S22 = b3'/a3', S12 = b0'/a3'; the full
// point takes the switch terms out with r = a3/a0 and r' = a0'/a3'.
void FwdRatios(const RxValues& f, cdouble& s11, cdouble& s21);
void RevRatios(const RxValues& r, cdouble& s22, cdouble& s12);
void FullRatios(const RxValues& f, const RxValues& r, cdouble& s11, cdouble& s21, cdouble& s12, cdouble& s22);

// Whether a point processor may read the point after `counter` points of the running sweep: never
// past NumPoints, whatever surplus the instrument sends (it stays queued), and only once half of
// that point's bytes are queued: 16 or 256 (raw-sample point) in a forward sweep, 32 or 512 in a
// two-port sweep.
bool PointReady(Session& s, int counter, bool twoPort);

// The sweep readers: they read one point's bytes off the link in stream order (waiting for them
// through the link's reads, every word or block of the point however the earlier ones came) and
// raise the overload warnings (the program only). They return false when the instrument stopped
// sending within the point (a short read): the values are then meaningless.
bool ReadFwdPoint(Session& s, cdouble& s11, cdouble& s21, int bwIndex, int rawFlag);
bool ReadRevPoint(Session& s, cdouble& s22, cdouble& s12, int bwIndex, int rawFlag);
bool ReadFullPoint(Session& s, cdouble& s11, cdouble& s21, cdouble& s12, cdouble& s22, int bwIndex, int rawFlag);
// The sixteen receiver values of a two-port point, without ratios (receiver-data diagnostic);
// false after a short read, as the sweep readers report it.
bool ReadRawPoint(Session& s, RxValues& fwd, RxValues& rev, int bwIndex, int rawFlag);

// Single-point reads: "YU", one forward record measured at once at the rest point. The port 2
// and S21 reads return false when the instrument stopped sending within the record (a short
// read): the missing bytes read as zeros.
void ReadRefLevel(Session& s, cdouble& a0);
bool ReadPort2Level(Session& s, cdouble& b3);
bool ReadS21Now(Session& s, cdouble& s21, double& magnitude);

} // namespace tam
