// Calibration kits of the library: SetKit from numbers and data files, SaveKit and SelectKit
// both ways, and kits that fail to read leaving the kit in force.

#include <limits>

#include "caldialogs/core/kit_file.h"
#include "lib_rig.h"
#include "model/textfmt.h"
#include "platform/text_file.h"

namespace tam::test {
namespace {

std::string Put(LibRig& r, const std::string& name, const std::string& text) {
    const std::string path = r.docs.path() + "/" + name;
    EXPECT_TRUE(SaveTextFile(path, text).error.empty());
    return path;
}

// A standard data file of `cols` numbers per record on the kit grid; `records` of them.
std::string DataFile(int cols, int records, double value) {
    std::string t;
    for (int k = 0; k < records; ++k) {
        t += Format(KitGridFreq(k) / 1e6, "0.0###");
        for (int c = 1; c < cols; ++c) t += " , " + Format(value * c + k * 1e-4, "0.0#####");
        t += "\n";
    }
    return t;
}

struct KitArgs {
    std::string name = "N 3.5";
    std::string sex = "male";
    Variant koff = V(10), koff2 = V(5), cf0 = V(1e-15), cf1 = V(2e-27), cf2 = V(3e-36), cf3 = V(4e-45),
            shortL = V(20), loss1 = V(1.5), loss2 = V(2.5);
    int16_t port = 1;
    std::string mdata = "False", file, tdata = "False", file2;
};

std::string SetKit(LibRig& r, const KitArgs& a) {
    return r.t.SetKit(a.name, a.sex, a.koff.get(), a.koff2.get(), a.cf0.get(), a.cf1.get(), a.cf2.get(), a.cf3.get(),
                      a.shortL.get(), a.loss1.get(), a.loss2.get(), a.port, a.mdata, a.file, a.tdata, a.file2);
}

TEST(LibraryKits, SetKitStoresTheNumbersAndDataFiles) {
    LibRig r;
    KitArgs a;
    a.mdata = "True";
    a.file = Put(r, "load.dat", DataFile(3, 201, 0.01));
    a.tdata = "-1";
    a.file2 = Put(r, "thru.dat", DataFile(9, 205, 0.1)); // records after the 201st are not read
    ASSERT_EQ(SetKit(r, a), "OK");
    const CalKitPort& k = r.m().P1;
    EXPECT_EQ(k.KitName, "N 3.5");
    EXPECT_TRUE(k.KitMale);
    EXPECT_FLOAT_EQ(k.ShortOffset, 0.01f);
    EXPECT_FLOAT_EQ(k.OpenOffset, 0.005f);
    EXPECT_NEAR(k.ShortDelay, 33.356e-12, 0.001e-12);
    EXPECT_NEAR(k.OpenDelay, 16.678e-12, 0.001e-12);
    EXPECT_DOUBLE_EQ(k.ShortL, 2e-11);
    EXPECT_EQ(k.OpenC[3], 4e-45);
    EXPECT_FLOAT_EQ(static_cast<float>(k.OpenLoss), 2.5f);
    EXPECT_TRUE(k.LoadAvail && k.LoadRead);
    EXPECT_FLOAT_EQ(k.LoadData[200][0], 6000.3e6f);
    EXPECT_FLOAT_EQ(k.LoadData[1][2], 0.0201f);
    EXPECT_TRUE(r.m().ThruAvail);
    EXPECT_FLOAT_EQ(r.m().ThruData[200][8], 0.82f);
    EXPECT_EQ(r.st.CalWindow().c.Text4.Text, "N 3.5");

    // Port 1 without a match file switches its load data off; port 2 keeps its switches.
    a.mdata = a.tdata = "False";
    r.m().P2.LoadAvail = r.m().P2.LoadRead = true;
    ASSERT_EQ(SetKit(r, a), "OK");
    EXPECT_FALSE(r.m().P1.LoadAvail || r.m().P1.LoadRead);
    a.port = 2;
    a.name = "port two";
    ASSERT_EQ(SetKit(r, a), "OK");
    EXPECT_TRUE(r.m().P2.LoadAvail && r.m().P2.LoadRead);
    EXPECT_EQ(r.st.CalWindow().c.Text5.Text, "port two");
    EXPECT_TRUE(r.m().ThruAvail); // the thru belongs to port 1
}

TEST(LibraryKits, SetKitFailuresKeepTheKit) {
    LibRig r;
    struct Case {
        const char* name;
        std::function<void(KitArgs&)> change;
    } cases[] = {
        {"flag text", [](KitArgs& a) { a.mdata = "yes"; }},
        {"missing match file", [&](KitArgs& a) { a.mdata = "True", a.file = r.docs.path() + "/none.dat"; }},
        {"truncated thru file",
         [&](KitArgs& a) { a.tdata = "True", a.file2 = Put(r, "short.dat", DataFile(9, 150, 0.1)); }},
        {"offset no number", [](KitArgs& a) { a.koff = V("ten"); }},
        {"loss beyond single", [](KitArgs& a) { a.loss1 = V(1e300); }},
        // Values that are no numbers, or endless, are refused as too large ones are.
        {"NaN C0", [](KitArgs& a) { a.cf0 = V(kNaN); }},
        {"endless C3", [](KitArgs& a) { a.cf3 = V(-kInf); }},
        {"NaN inductance", [](KitArgs& a) { a.shortL = V(kNaN); }},
        {"endless inductance", [](KitArgs& a) { a.shortL = V(kInf); }},
        {"NaN short loss", [](KitArgs& a) { a.loss1 = V(kNaN); }},
        {"NaN open loss", [](KitArgs& a) { a.loss2 = V(kNaN); }},
        {"endless open loss", [](KitArgs& a) { a.loss2 = V(kInf); }},
        {"NaN offset", [](KitArgs& a) { a.koff2 = V(kNaN); }},
    };
    r.st.CalWindow().c.Text4.Text = "before";
    const char* kitKeys[] = {"KITC1", "KITIND1", "KITOPENOFF1", "KITSHORTOFF1", "KITOPENOFFLOSS1", "KITSHORTOFFLOSS1"};
    for (const auto& c : cases) {
        const CalKitPort before = r.m().P1;
        std::vector<std::string> answers;
        for (const char* key : kitKeys) answers.push_back(r.t.GetInfo(key));
        KitArgs a;
        a.name = "changed";
        c.change(a);
        EXPECT_EQ(SetKit(r, a), "Error") << c.name;
        EXPECT_EQ(r.m().P1.KitName, before.KitName) << c.name;
        EXPECT_EQ(r.m().P1.ShortOffset, before.ShortOffset) << c.name;
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(r.t.GetInfo(kitKeys[i]), answers[i]) << c.name;
        EXPECT_FALSE(r.m().ThruAvail) << c.name;
        EXPECT_EQ(r.st.CalWindow().c.Text4.Text, "before") << c.name;
    }
}

TEST(LibraryKits, SaveKitAndSelectKitBothPorts) {
    for (int16_t port : {1, 2}) {
        LibRig r;
        KitArgs a;
        a.port = port;
        a.mdata = "True";
        a.file = Put(r, "load.dat", DataFile(3, 201, 0.02));
        a.tdata = "True";
        a.file2 = Put(r, "thru.dat", DataFile(9, 201, 0.1));
        ASSERT_EQ(SetKit(r, a), "OK");
        CalKitPort& k = port == 1 ? r.m().P1 : r.m().P2;
        k.ShortOpenOn = true; // the store writes no Short/Open data
        const CalKitPort saved = k;
        const std::string path = r.docs.path() + "/k.kit";
        ASSERT_EQ(r.t.SaveKit(V(path.c_str()).get(), port), "OK");
        std::string text, error;
        ASSERT_TRUE(ReadTextFile(path, text, error));
        EXPECT_NE(text.find("#TRUE#"), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 5), "EOF\r\n");

        LibRig b;
        ASSERT_EQ(b.t.SelectKit(path, port), "OK") << port;
        const CalKitPort& got = port == 1 ? b.m().P1 : b.m().P2;
        EXPECT_EQ(got.KitName, saved.KitName);
        EXPECT_EQ(got.ShortOffset, saved.ShortOffset);
        EXPECT_FLOAT_EQ(static_cast<float>(got.OpenDelay), static_cast<float>(saved.OpenDelay));
        EXPECT_EQ(got.OpenC, saved.OpenC);
        EXPECT_EQ(got.ShortLoss, saved.ShortLoss);
        EXPECT_EQ(got.LoadData, saved.LoadData);
        EXPECT_TRUE(got.LoadAvail && got.LoadRead);
        EXPECT_FALSE(got.ShortOpenOn);
        EXPECT_EQ(b.m().ThruAvail, port == 1);
        const auto& w = b.st.kitWindow;
        if (port == 1) {
            EXPECT_EQ(b.m().ThruData, r.m().ThruData);
            EXPECT_EQ(w.Text[1], "N 3.5");
            EXPECT_EQ(w.Text[16], "10.000");
            EXPECT_EQ(w.Text[19], "1.5");
            EXPECT_EQ(w.Check[3], 1);
        } else {
            EXPECT_EQ(w.Text[3], "N 3.5");
            EXPECT_EQ(w.Text[8], "5.000");
            EXPECT_EQ(w.Text[9], "1.00");
            EXPECT_EQ(w.Text[14], "20.00");
        }
    }
}

TEST(LibraryKits, KitWithoutThruAndWithShortOpenData) {
    LibRig r;
    KitFile kit;
    kit.port.KitName = "measured";
    kit.port.ShortDelay = 1e-11;
    for (int i = 0; i < kKitRows; ++i) {
        const float f = static_cast<float>(KitGridFreq(i));
        kit.port.ShortData[i] = {f, -1, 0};
        kit.port.OpenData[i] = {f, 1, 0};
    }
    // The short's phase falls by 10 degrees over the last 30 MHz step.
    kit.port.ShortData[200] = {kit.port.ShortData[200][0], static_cast<float>(std::cos(170 * M_PI / 180)),
                               static_cast<float>(std::sin(170 * M_PI / 180))};
    kit.port.ShortOpenAvail = true;
    kit.port.ShortLoss = 3;
    kit.shortOpenFlag = true;
    const std::string path = Put(r, "m.kit", WriteKitFile(kit, KitLayout::Editor));
    r.st.CalWindow().SelectCalType("Option7");
    r.m().ThruAvail = true;
    ASSERT_EQ(r.t.SelectKit(path, 1), "OK");
    const CalKitPort& k = r.m().P1;
    EXPECT_TRUE(k.ShortOpenOn);
    EXPECT_NEAR(k.ShortOffset, 299792458 * (10 * M_PI / 180) / 30e6 / (4 * M_PI), 1e-4);
    EXPECT_EQ(k.ShortLoss, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(k.ShortDelay), 1e-11f); // kept as read
    EXPECT_FALSE(r.m().ThruAvail);
    EXPECT_EQ(r.st.CalWindow().c.Type, CalKind::Insertable);
    EXPECT_EQ(r.st.kitWindow.Text[15], "No data");
    EXPECT_EQ(r.st.kitWindow.Check[4], 1);
}

// A kit whose Short/Open or thru data has no phase slope where the offsets and the thru length are
// taken (rows at one frequency: a division by zero; rows so close that the length leaves single
// precision) is refused whole, as the program's kit window refuses it: loaded, it gave the short or
// the open an offset of 0 that no data holds (or an endless one).
TEST(LibraryKits, KitDataWithoutAPhaseSlopeIsRefused) {
    KitFile base;
    base.port.KitName = "measured";
    base.port.ShortDelay = 3.3e-12;
    for (int i = 0; i < kKitRows; ++i) {
        const float f = static_cast<float>(KitGridFreq(i));
        const double turn = -4 * M_PI * f * 50e-12; // 50 ps one way: 14.99 mm
        const float c = static_cast<float>(std::cos(turn)), s = static_cast<float>(std::sin(turn));
        const float ct = static_cast<float>(std::cos(turn / 2)), st = static_cast<float>(std::sin(turn / 2));
        base.port.ShortData[i] = {f, -c, -s};
        base.port.OpenData[i] = {f, c, s};
        base.thruData[i] = {f, 0, 0, ct, st, ct, st, 0, 0};
    }
    base.port.ShortOpenAvail = true;
    base.shortOpenFlag = true;
    base.thru = true;
    const auto sameShortRows = [](KitFile& k) { k.port.ShortData[200][0] = k.port.ShortData[199][0]; };
    const auto sameOpenRows = [](KitFile& k) { k.port.OpenData[100][0] = k.port.OpenData[99][0]; };
    struct Case {
        const char* name;
        int16_t port;
        std::function<void(KitFile&)> change;
    } cases[] = {
        {"short rows 200 and 201 at one frequency", 1, sameShortRows},
        {"open rows 100 and 101 at one frequency", 1, sameOpenRows},
        {"port 2: short rows at one frequency", 2, sameShortRows},
        {"port 2: open rows at one frequency", 2, sameOpenRows},
        {"thru rows 200 and 201 at one frequency", 1,
         [](KitFile& k) { k.thruData[200][0] = k.thruData[199][0]; }},
        {"short rows 1e-31 Hz apart", 1,
         [](KitFile& k) {
             k.port.ShortData[199] = {0, -1, 0};
             k.port.ShortData[200] = {1e-31f, static_cast<float>(std::cos(0.2)),
                                      static_cast<float>(std::sin(0.2))};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibRig r;
        KitArgs a;
        a.port = c.port;
        a.tdata = "True";
        a.file2 = Put(r, "thru.dat", DataFile(9, 201, 0.1));
        ASSERT_EQ(SetKit(r, a), "OK");
        const std::string n = c.port == 1 ? "1" : "2";
        const char* keys[] = {"CALKIT", "KITOPENOFF", "KITSHORTOFF", "KITC", "KITIND", "KITSHORTOFFLOSS"};
        std::vector<std::string> answers;
        for (const char* key : keys) answers.push_back(r.t.GetInfo(key + n));
        const bool thruAvail = r.m().ThruAvail;
        const KitTable<9> thru = r.m().ThruData;
        const automation::KitWindowState window = r.st.kitWindow;
        KitFile bad = base;
        c.change(bad);
        EXPECT_EQ(r.t.SelectKit(Put(r, "bad.kit", WriteKitFile(bad, KitLayout::Editor)), c.port), "Error");
        for (size_t i = 0; i < answers.size(); ++i)
            EXPECT_EQ(r.t.GetInfo(keys[i] + n), answers[i]) << keys[i];
        EXPECT_EQ(r.m().ThruAvail, thruAvail);
        EXPECT_TRUE(r.m().ThruData == thru);
        const CalKitPort& k = c.port == 1 ? r.m().P1 : r.m().P2;
        EXPECT_FALSE(k.ShortOpenOn);
        EXPECT_EQ(r.st.kitWindow.Text, window.Text);
        EXPECT_EQ(r.st.kitWindow.Check, window.Check);
        // The same kit with its slopes whole loads.
        EXPECT_EQ(r.t.SelectKit(Put(r, "good.kit", WriteKitFile(base, KitLayout::Editor)), c.port), "OK");
        EXPECT_TRUE(k.ShortOpenOn);
        EXPECT_NEAR(k.ShortOffset, 299792458 * 50e-12, 1e-5);
    }
}

// The library's phase in degrees with its own pi, 3.1415927, written out from the arithmetic rules.
float LibraryPhase(double re, double im) {
    const double pi = 3.1415927;
    double a;
    if (std::fabs(re) < 1e-9) a = std::atan(im / 1e-9);
    else if (re > 0) a = std::atan(im / re);
    else a = std::atan(im / re) + (im >= 0 ? pi : -pi);
    return static_cast<float>(static_cast<double>(static_cast<float>(a)) * 180 / pi);
}

// Offset length from the phase fall between two rows `step` Hz apart, with the library's pi.
float LibraryOffset(float before, float after, double step) {
    float d = before - after;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    d = static_cast<float>(d * 3.1415927 / 180);
    return static_cast<float>(d / step / (4 * 3.1415927) * 299792458);
}

// Values whose phase the program's pi (3.14159265) rounds to another single than the library's
// does: the offsets a kit file's Short/Open data gives must be the library's.
TEST(LibraryKits, ShortOpenOffsetsTakeTheLibrarysPi) {
    for (const auto& [c, s] : {std::pair{0.8320f, 0.5548f}, {0.5635f, 0.8261f}, {0.4019f, 0.9157f}}) {
        SCOPED_TRACE(c);
        LibRig r;
        KitFile kit;
        kit.port.KitName = "measured";
        for (int i = 0; i < kKitRows; ++i) {
            const float f = static_cast<float>(KitGridFreq(i));
            kit.port.ShortData[i] = {f, -1, 0};
            kit.port.OpenData[i] = {f, 1, 0};
        }
        kit.port.ShortData[200] = {kit.port.ShortData[200][0], c, s}; // from 180 degrees to 34 .. 66
        kit.port.OpenData[100] = {kit.port.OpenData[100][0], c, -s};  // from 0 to -34 .. -66
        kit.port.ShortOpenAvail = true;
        kit.shortOpenFlag = true;
        const std::string path = Put(r, "m.kit", WriteKitFile(kit, KitLayout::Editor));
        ASSERT_EQ(r.t.SelectKit(path, 2), "OK");
        // The rows as the kit holds them: frequencies in single-precision Hz (not quite 30 MHz
        // apart), values through the file's text.
        const CalKitPort& k = r.m().P2;
        const auto &s0 = k.ShortData[199], &s1 = k.ShortData[200];
        const auto &o0 = k.OpenData[99], &o1 = k.OpenData[100];
        EXPECT_EQ(k.ShortOffset, LibraryOffset(LibraryPhase(s0[1], s0[2]), LibraryPhase(s1[1], s1[2]),
                                               static_cast<double>(s1[0]) - s0[0]));
        EXPECT_EQ(k.OpenOffset, LibraryOffset(LibraryPhase(o0[1], o0[2]), LibraryPhase(o1[1], o1[2]),
                                              static_cast<double>(o1[0]) - o0[0]));
    }
}

TEST(LibraryKits, FailedLoadsAndStores) {
    LibRig r;
    KitArgs a;
    ASSERT_EQ(SetKit(r, a), "OK");
    const std::string good = r.docs.path() + "/g.kit";
    ASSERT_EQ(r.t.SaveKit(V(good.c_str()).get(), 1), "OK");
    std::string text, error;
    ASSERT_TRUE(ReadTextFile(good, text, error));
    r.m().P1.KitName = "in force";
    // A file cut before the thru flag, and one that is not there, leave the kit in force.
    const std::string cut = text.substr(0, text.find("#FALSE#\r\n#FALSE#") + 9);
    for (const std::string& path : {Put(r, "cut.kit", cut), r.docs.path() + "/none.kit"}) {
        EXPECT_EQ(r.t.SelectKit(path, 1), "Error") << path;
        EXPECT_EQ(r.m().P1.KitName, "in force");
    }
    // "?" asks for the window only with an instrument; the store has no "?" form.
    EXPECT_EQ(r.t.SelectKit("?", 1), "Error");
    EXPECT_TRUE(r.host().windowsShown.empty());
    EXPECT_THROW(r.t.SaveKit(V("?").get(), 1), com::RunTimeError);
    EXPECT_THROW(r.t.SaveKit(V("/no/such/dir/k.kit").get(), 1), com::RunTimeError);
}

} // namespace
} // namespace tam::test
