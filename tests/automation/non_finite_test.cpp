// Numbers that are no numbers (NaN) or endless ones, given to the operations with range checks:
// each is refused with the operation's own answer before anything is sent or stored.

#include <limits>

#include "lib_rig.h"
#include "sim/siggen_player.h"

namespace tam::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(LibraryNonFinite, RefusedBeforeAnythingIsSentOrStored) {
    struct Case {
        const char* name;
        std::function<std::string(Tambrex&)> call;
        const char* answer;
    };
    auto cw = [](Variant f, Variant u, Variant t) {
        return [=](Tambrex& x) { return com::VarText(x.SetCWmode(f.get(), V(101).get(), u.get(), t.get()).get()); };
    };
    auto enh = [](const char* key, Variant k) { return [=](Tambrex& x) { return x.SetEnhance(V(key).get(), k.get()); }; };
    auto gen = [](Variant mhz, Variant dbm) {
        return [=](Tambrex& x) { return x.SetSigGen(V("CW").get(), mhz.get(), dbm.get()); };
    };
    const Case cases[] = {
        {"CW NaN frequency", cw(V(kNaN), V(0), V(2)), "Invalid Frq parameter"},
        {"CW NaN time", cw(V(1000), V(0), V(kNaN)), "Invalid time parameter"},
        {"CW NaN level", cw(V(1000), V(kNaN), V(2)), "Invalid power parameter"},
        {"CW endless level", cw(V(1000), V(-kInf), V(2)), "Invalid power parameter"},
        {"SMOO NaN", enh("SMOO", V(kNaN)), "Error"},
        {"POWR NaN", enh("POWR", V(kNaN)), "Error"},
        {"POWR endless", enh("POWR", V(kInf)), "Error"},
        {"generator NaN level", gen(V(1000), V(kNaN)), "Error"},
        {"generator NaN frequency", gen(V(kNaN), V(0)), "Error"},
        {"generator endless frequency", gen(V(kInf), V(0)), "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibRig r;
        const auto player = sim::InstallSigGenPlayer(r.vi);
        r.Open(100, 10, 51);
        ASSERT_EQ(r.t.SetEnhance(V("SMOO").get(), V(3).get()), "OK");
        const std::string plan = r.t.GetInfo("FREQPLAN");
        r.vi.ClearTranscript();
        EXPECT_EQ(c.call(r.t), c.answer);
        EXPECT_TRUE(r.vi.Commands().empty());
        EXPECT_EQ(r.t.GetInfo("FREQPLAN"), plan);
        EXPECT_FALSE(r.m().Plan.CWMode);
        EXPECT_EQ(r.m().Enh.SmoothPercent, 3);
        EXPECT_TRUE(r.m().Enh.SmoothingOn);
        EXPECT_EQ(player->Output().Starts, 0);
    }
}

} // namespace
} // namespace tam::test
