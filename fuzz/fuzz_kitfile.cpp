// libFuzzer target: the kit file reader in every mode and the standard data readers, on arbitrary
// content. Besides the sanitizers it checks that a failed read says why, that a kit written in
// either layout reads back and writes the same text again, and that the kit window's loaders
// leave the kits in use untouched when a read fails. The readers take the values as the file
// holds them, so nothing is asked of the values themselves.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "caldialogs/core/cal_kit_form_engine.h"
#include "caldialogs/core/kit_file.h"

using namespace tam;

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "kit file check failed: %s\n", what);
        std::abort();
    }
}

void CheckWriteBack(const KitFile& k) {
    for (KitLayout layout : {KitLayout::Editor, KitLayout::Store}) {
        const std::string first = WriteKitFile(k, layout);
        const auto again = ReadKitFile(first, ThruBlock::Read);
        Require(bool(again), "written kit reads back");
        Require(ReadKitFile(first, ThruBlock::SkipLines).value.has_value(), "written kit reads back on port 2");
        Require(WriteKitFile(*again.value, layout) == first, "written kit is stable");
    }
}

bool SameKit(const CalKitPort& a, const CalKitPort& b) {
    return a.KitName == b.KitName && a.KitMale == b.KitMale && a.OpenC == b.OpenC &&
           a.ShortL == b.ShortL && a.ShortOffset == b.ShortOffset &&
           a.OpenOffset == b.OpenOffset && a.ShortDelay == b.ShortDelay && a.OpenDelay == b.OpenDelay &&
           a.ShortLoss == b.ShortLoss && a.OpenLoss == b.OpenLoss && a.LoadAvail == b.LoadAvail &&
           a.LoadRead == b.LoadRead && a.ShortOpenAvail == b.ShortOpenAvail && a.ShortOpenOn == b.ShortOpenOn &&
           a.LoadData == b.LoadData && a.ShortData == b.ShortData && a.OpenData == b.OpenData;
}

struct Fixture {
    ScriptedDialogs dialogs;
    Session s{Profile::Program, nullptr, &dialogs};
    CalKitFormEngine form{s};
    // The loaders read a file: one in the temporary folder, removed at exit.
    std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz_kitfile_" + std::to_string(::getpid()) + ".kit")).string();
    Fixture() { s.InitGlobals(); }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fx;
    const std::string content(reinterpret_cast<const char*>(data), size);

    for (ThruBlock mode : {ThruBlock::Read, ThruBlock::SkipLines}) {
        const auto r = ReadKitFile(content, mode);
        if (!r) {
            Require(!r.error.empty(), "a failure says why");
            continue;
        }
        if (mode == ThruBlock::Read) CheckWriteBack(*r.value);
    }
    (void)ReadStandardData3(content);
    (void)ReadStandardData9(content);

    // The kit window's loaders: a failed read changes no kit in use.
    std::ofstream(fx.path, std::ios::binary | std::ios::trunc) << content;
    for (int port : {1, 2}) {
        DataModel& m = fx.s.m();
        const CalKitPort p1 = m.P1, p2 = m.P2;
        const bool thru = m.ThruAvail;
        const KitTable<9> thruData = m.ThruData;
        fx.dialogs.Clear();
        fx.dialogs.fileAnswers = {fx.path};
        if (!fx.form.LoadKit(port)) {
            Require(SameKit(m.P1, p1) && SameKit(m.P2, p2), "failed load keeps the kits");
            Require(m.ThruAvail == thru && m.ThruData == thruData, "failed load keeps the thru");
        }
    }
    return 0;
}
