/*
 * Keeps the virtual instrument's decoded Plan in step with its plan memory. The "W", "B", "N" and
 * "YK" handlers write plan memory, then re-decode each affected point record through
 * DecodePlanRecord into a PlanPoint. "W" rebuilds the whole plan from the segment table, while the
 * others re-decode only the points they touched. Points are numbered from 0 across segments in
 * table order, each with a 30-word record starting at its segment's start word.
 */
#include "sim/plan_player.h"

#include <algorithm>
#include <cmath>

#include "sim/plan_decoder.h"
#include "sim/virtual_instrument.h"

namespace tam::sim {

namespace {

// Thirty 16-bit words make the 60-byte record that DecodePlanRecord reads.
constexpr uint32_t kRecordWords = 30;

uint32_t BE(const Bytes& a, size_t from, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | a[from + i];
    return v;
}

// Byte offset in plan memory of point `index` of the plan (0-based over all segments); npos when
// the plan has no such point or its record lies outside the memory.
size_t RecordOffset(const VirtualInstrument& vi, const std::vector<PlanSegmentSetup>& segs, size_t index) {
    for (const PlanSegmentSetup& s : segs) {
        if (index < size_t(s.Points)) {
            // Word addresses double into bytes. For example, a segment at word 100 puts point 2 at
            // byte 2 * (100 + 60) = 320, and the whole 60 bytes must lie inside the memory.
            const size_t at = 2 * (size_t(s.StartWord) + kRecordWords * index);
            return at + 2 * kRecordWords <= vi.PlanMemory.size() ? at : std::string::npos;
        }
        // The index moves on so that it counts from the next segment's first point.
        index -= size_t(s.Points);
    }
    return std::string::npos;
}

void Redecode(VirtualInstrument& vi, const std::vector<PlanSegmentSetup>& segs, size_t index) {
    const size_t at = RecordOffset(vi, segs, index);
    // A point without a record in memory keeps whatever value it already holds.
    if (at == std::string::npos || index >= vi.Plan.size()) return;
    vi.Plan[index] = PlanPointOf(DecodePlanRecord(vi.PlanMemory.data() + at));
}

size_t PlanPoints(const std::vector<PlanSegmentSetup>& segs) {
    size_t n = 0;
    for (const PlanSegmentSetup& s : segs) n += size_t(s.Points);
    return n;
}

size_t CountedBlock(const Bytes& a) { return a.empty() ? 1 : 4 + static_cast<size_t>(a[0]); }

} // namespace

PlanPoint PlanPointOf(const PlanRecordSetup& r) {
    PlanPoint p;
    p.Freq = r.Source.Freq;
    p.Raw = r.RawSample;
    // Without a locked source and LO at the right IF the receivers see no test signal.
    p.Amplitude = r.Measurable() ? std::pow(10.0, r.LevelDbm / 20) : 0;
    return p;
}

void PlayPlanMemory(VirtualInstrument& vi) {
    const auto segs = DecodeSegments(vi.PlanMemory);
    // Every point starts as zero, so a point whose record is missing reads as no signal.
    vi.Plan.assign(PlanPoints(segs), PlanPoint{0, false, 0});
    for (size_t i = 0; i < vi.Plan.size(); ++i) Redecode(vi, segs, i);
}

void InstallPlanPlayer(VirtualInstrument& vi) {
    vi.AddCommand({"W", CountedBlock, [](VirtualInstrument& v, const Bytes& a) {
                       v.WritePlanMemory(BE(a, 1, 3), a.data() + 4, a.size() - 4);
                       PlayPlanMemory(v);
                       v.Ack();
                   }});
    vi.AddCommand({"B", CountedBlock, [](VirtualInstrument& v, const Bytes& a) {
                       const uint32_t word = BE(a, 1, 3);
                       // Bytes round up to words, so 5 bytes touch 3 words.
                       const size_t words = (a.size() - 4 + 1) / 2;
                       v.WritePlanMemory(word, a.data() + 4, a.size() - 4);
                       // Every point whose record the write touched, wherever it lies.
                       const auto segs = DecodeSegments(v.PlanMemory);
                       size_t first = 0;
                       for (const PlanSegmentSetup& s : segs) {
                           const uint64_t end = s.StartWord + uint64_t(kRecordWords) * s.Points;
                           // For example, a segment at word 100 with 2 points ends at word 160. A
                           // 10-word write at word 125 gives lo = 25 / 30 = 0 and hi = 34 / 30 =
                           // 1, so both points are re-decoded. hi is capped at the segment's last
                           // point.
                           if (word + words > s.StartWord && word < end) {
                               const uint32_t lo = word > s.StartWord ? (word - s.StartWord) / kRecordWords : 0;
                               const uint32_t hi = std::min<uint64_t>((word + words - 1 - s.StartWord) / kRecordWords,
                                                                      uint64_t(s.Points) - 1);
                               for (uint32_t i = lo; i <= hi; ++i) Redecode(v, segs, first + i);
                           }
                           // first holds the plan index of the next segment's first point.
                           first += size_t(s.Points);
                       }
                       v.Ack();
                   }});
    // The instrument knows from its segment table how many level triples follow "N".
    vi.AddCommand({"N",
                   [&vi](const Bytes&) { return 1 + 3 * PlanPoints(DecodeSegments(vi.PlanMemory)); },
                   [](VirtualInstrument& v, const Bytes& a) {
                       // Byte 0 is passed over, and one 3-byte triple per point follows. Only
                       // complete triples are used, and a point without a record is skipped.
                       // Neither "N" nor "YK" sends an acknowledge.
                       const auto segs = DecodeSegments(v.PlanMemory);
                       for (size_t i = 0; 1 + 3 * (i + 1) <= a.size(); ++i) {
                           const size_t at = RecordOffset(v, segs, i);
                           if (at == std::string::npos) continue;
                           ApplyLevelBytes(v.PlanMemory.data() + at, a.data() + 1 + 3 * i);
                           Redecode(v, segs, i);
                       }
                   }});
    // Byte 0 is passed over, bytes 1 and 2 give the point number counted from 1, and bytes 3 to 5
    // give its level triple. Point 0, or a point without a record, changes nothing.
    vi.AddCommand({"YK", [](const Bytes&) { return size_t(6); }, [](VirtualInstrument& v, const Bytes& a) {
                       const auto segs = DecodeSegments(v.PlanMemory);
                       const uint32_t point = BE(a, 1, 2);
                       if (point < 1) return;
                       const size_t at = RecordOffset(v, segs, point - 1);
                       if (at == std::string::npos) return;
                       ApplyLevelBytes(v.PlanMemory.data() + at, a.data() + 3);
                       Redecode(v, segs, point - 1);
                   }});
}

} // namespace tam::sim
