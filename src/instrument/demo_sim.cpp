#include "instrument/demo_sim.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/docs_folder.h"

namespace tam {
namespace {

void ClearReply(DemoState& d) {
    d.DemoReply.clear();
    d.ReplyLength = 0;
    d.ReadPos = 0;
}

void CloseFile(DemoFile& f) { f = DemoFile{}; }

// Loads a data file of decimal byte values separated by "," or line ends. Parsing stops at the
// first item that is not a byte value; reading up to it still works.
bool OpenFile(DemoFile& f, const std::string& name) {
    CloseFile(f);
    const std::string path = DocsPath(name, "Support");
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of(",\r\n", i);
        if (j == std::string::npos) j = text.size();
        size_t a = text.find_first_not_of(" \t", i), b = text.find_last_not_of(" \t", j - 1);
        if (a < j && b != std::string::npos && b >= a) {
            const std::string item = text.substr(a, b - a + 1);
            unsigned v = 0;
            bool ok = item.size() <= 3;
            for (char c : item) ok = ok && c >= '0' && c <= '9', v = v * 10 + unsigned(c - '0');
            if (!ok || v > 255) {
                f.BadItem = true;
                break;
            }
            f.Values.push_back(static_cast<uint8_t>(v));
        }
        i = j + 1;
    }
    f.Open = true;
    return true;
}

// Takes the next n values into the reply; false when the file runs out or holds a bad item.
// A file read to its end is closed, so that the next command starts from its beginning.
bool TakeValues(DemoFile& f, size_t n, std::vector<uint8_t>& reply) {
    if (f.Pos + n > f.Values.size()) return false;
    reply.assign(f.Values.begin() + static_cast<std::ptrdiff_t>(f.Pos),
                 f.Values.begin() + static_cast<std::ptrdiff_t>(f.Pos + n));
    f.Pos += n;
    if (f.Pos == f.Values.size() && !f.BadItem) CloseFile(f);
    return true;
}

std::string Fail(Session& s) {
    ClearReply(s.m().Demo);
    s.dialogs().MsgBox("Unexpected erorr encountered. Check folder " + SupportFolder() +
                       " is installed. Program will close");
    s.shell().EndProgram();
    return "Error";
}

} // namespace

std::string DemoSweepFileName(int dataSet, int bwIndex) {
    if (dataSet < 1 || dataSet > 4 || bwIndex < 0 || bwIndex > 10) return "";
    return "Demo_dat" + std::to_string(dataSet) + "_" + kDemoBandwidthNames[static_cast<size_t>(bwIndex)] + ".dat";
}

void DemoInit(Session& s) {
    DemoState& d = s.m().Demo;
    ClearReply(d);
    CloseFile(d.MemoryFile);
    CloseFile(d.SweepFile);
}

void DemoReset(Session& s) {
    DemoState& d = s.m().Demo;
    ClearReply(d);
    CloseFile(d.SweepFile);
}

std::string DemoSend(Session& s, const std::string& command) {
    if (command.empty()) return "Error";
    DataModel& m = s.m();
    DemoState& d = m.Demo;
    ClearReply(d);
    DemoFile* file = nullptr;
    size_t length = 0;
    switch (command[0]) {
    case 'P':
        length = command.size() > 1 ? static_cast<uint8_t>(command[1]) : 0;
        file = &d.MemoryFile;
        if (!file->Open && !OpenFile(*file, kDemoMemoryFile)) return Fail(s);
        break;
    case 'V': { // read afresh at every "V": always the file's first three values
        DemoFile version;
        length = 3;
        if (!OpenFile(version, kDemoVersionFile) || !TakeValues(version, length, d.DemoReply)) return Fail(s);
        break;
    }
    case 'A':
        // 64 bytes (two 32-byte records) per point. A sweep of more than 1024 points outgrows a
        // 65536-byte reply; it is served whole rather than closing the program over a plan the
        // sweep editor itself offers.
        length = m.Plan.NumPoints > 0 ? static_cast<size_t>(m.Plan.NumPoints) * 64 : 0;
        file = &d.SweepFile;
        if (!file->Open && !OpenFile(*file, DemoSweepFileName(m.Inst.DemoDataSet, m.Enh.BWIndex)))
            return Fail(s);
        break;
    case 'O':
        length = 2;
        d.DemoReply = {'X', 'X'};
        break;
    default:
        return "OK";
    }
    if (file && !TakeValues(*file, length, d.DemoReply)) return Fail(s);
    d.ReplyLength = static_cast<int32_t>(length);
    d.ReadPos = length > 0 ? 1 : 0;
    return "OK";
}

std::string DemoRead(Session& s, int32_t n) {
    DemoState& d = s.m().Demo;
    if (d.ReplyLength <= 0 || n <= 0) return "";
    const int32_t left = d.ReplyLength - d.ReadPos + 1;
    const int32_t k = std::min(n, left);
    std::string out(reinterpret_cast<const char*>(d.DemoReply.data()) + (d.ReadPos - 1), static_cast<size_t>(k));
    d.ReadPos += k;
    if (d.ReadPos > d.ReplyLength) ClearReply(d);
    return out;
}

int32_t DemoQueueCount(Session& s) {
    const DemoState& d = s.m().Demo;
    return d.ReplyLength <= 0 ? 0 : d.ReplyLength - d.ReadPos + 1;
}

std::string DemoPurge(Session& s) {
    ClearReply(s.m().Demo);
    return "OK";
}

void DemoSelect::Load(Session& s) {
    s.m().Inst.DemoChoice = 2;
    Selected = 2;
}

void DemoSelect::ButtonClick(Session& s) { s.m().Inst.DemoChoice = static_cast<int16_t>(Selected); }

void StartDemoMode(Session& s) {
    auto& inst = s.m().Inst;
    inst.DemoActive = true;
    inst.DemoDataSet = (inst.DemoChoice >= 1 && inst.DemoChoice <= 4) ? inst.DemoChoice : int16_t{2};
    DemoInit(s);
    inst.InstrumentOpen = true;
}

} // namespace tam
