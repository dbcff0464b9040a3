// The object model's strings, variants, coercions and the registry file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/ini.h"
#include "platform/com/registry.h"
#include "platform/com/variant.h"
#include "testsupport/fakes.h"
#include "testsupport/hang_watch.h"
#include "testsupport/users.h"

namespace tam::test {
namespace {

using com::Variant;

TEST(ComStrings, LengthPrefixedBytesKeptUnchanged) {
    const char bytes[] = {'a', '\0', '\xff', 'b'};
    TLBSTR s = TLSysAllocStringLen(bytes, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TLSysStringLen(s), 4u);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(s - 4), 4u);
    EXPECT_EQ(com::BstrText(s), std::string(bytes, 4));
    EXPECT_EQ(s[4], '\0');
    TLSysFreeString(s);
    EXPECT_EQ(com::BstrText(nullptr), "");
    EXPECT_EQ(TLSysStringLen(nullptr), 0u);
}

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const com::RunTimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(ComCoercion, TextNumbersIntegersAndFlags) {
    struct TextCase {
        Variant v;
        const char* text;
    } texts[] = {{Variant::Double(2.5e-15), "2.5E-15"}, {Variant::Double(0.5), "0.5"},
                 {Variant::Single(0.1f), "0.1"},        {Variant::Int(-7), "-7"},
                 {Variant::Bool(true), "True"},        {Variant(), ""},
                 {Variant::Double(1e15), "1E+15"},      {Variant::Text("x y"), "x y"}};
    for (auto& c : texts) EXPECT_EQ(com::VarText(c.v.get()), c.text);
    struct IntCase {
        Variant v;
        int value; // or the run-time error when error is set
        int error;
    } ints[] = {{Variant::Double(2.5), 2, 0},         {Variant::Double(3.5), 4, 0},
                {Variant::Text("-2.5"), -2, 0},       {Variant::Double(32767.5), 0, 6},
                {Variant::Double(-32768.4), -32768, 0}, {Variant::Text("1,5"), 0, 13},
                {Variant::Text("12abc"), 0, 13},      {Variant::Null(), 0, 94},
                {Variant::Text(" 42 "), 42, 0},       {Variant::Bool(true), -1, 0}};
    for (auto& c : ints) {
        int16_t got = 0;
        EXPECT_EQ(ErrorOf([&] { got = com::VarInt(c.v.get()); }), c.error) << com::VarText(Variant::Long(c.value).get());
        if (!c.error) {
            EXPECT_EQ(got, c.value);
        }
    }
    EXPECT_EQ(ErrorOf([] { com::VarSingle(Variant::Double(1e39).get()); }), 6);
    EXPECT_EQ(ErrorOf([] { com::VarLong(Variant::Double(3e9).get()); }), 6);
    struct FlagCase {
        Variant v;
        bool value;
        int error;
    } flags[] = {{Variant::Text("True"), true, 0}, {Variant::Text("false"), false, 0}, {Variant::Int(0), false, 0},
                 {Variant::Double(2), true, 0},    {Variant::Text("yes"), false, 13}, {Variant::Null(), false, 94}};
    for (auto& c : flags) {
        bool got = false;
        EXPECT_EQ(ErrorOf([&] { got = com::VarBool(c.v.get()); }), c.error);
        if (!c.error) {
            EXPECT_EQ(got, c.value);
        }
    }
    // By reference, through a variant reference too.
    double d = 4.25;
    TLVARIANT ref{};
    ref.vt = TL_VT_R8 | TL_VT_BYREF;
    ref.u.pdblVal = &d;
    TLVARIANT outer{};
    outer.vt = TL_VT_VARIANT | TL_VT_BYREF;
    outer.u.pvarVal = &ref;
    EXPECT_EQ(com::VarDouble(outer), 4.25);
    EXPECT_EQ(com::VarText(outer), "4.25");
}

// The names in a folder.
std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(ComRegistry, RegisterAndUnregisterOnlyTheServersSections) {
    TempDocs dir;
    const std::string path = dir.path() + "/reg/registry.ini";
    setenv("TAMBRELINK_REGISTRY", path.c_str(), 1);
    {
        std::filesystem::create_directories(dir.path() + "/reg");
        std::ofstream f(path);
        f << "[Other.Thing]\nCLSID={00000000-0000-0000-0000-000000000001}\n";
    }
    TLTypeTable t{};
    t.classId = {0x32A66BBC, 0xD2F7, 0x4ED9, {0xA1, 0xF1, 0x1A, 0x06, 0x31, 0xE1, 0x74, 0x84}};
    t.libraryId = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    t.progId = "Tambrelink.Tambrex";
    t.className = "Tambrex";
    t.interfaceName = "_Tambrex";
    t.threadingModel = "Apartment";
    t.helpString = "help";
    t.lcid = 0x409;
    ASSERT_EQ(com::RegisterServerSections(t, "/opt/lib/libTambrelink.so"), "");
    ASSERT_EQ(com::RegisterServerSections(t, "/opt/lib/libTambrelink.so"), ""); // again: no duplicates
    // Nothing beside the registry: no lock file, no temporary file.
    EXPECT_EQ(Entries(dir.path() + "/reg"), std::set<std::string>{"registry.ini"});
    auto ini = com::ParseIni(com::ReadWholeFile(path));
    EXPECT_EQ(ini.size(), 5u);
    EXPECT_EQ(com::IniValue(ini, "Tambrelink.Tambrex", "CLSID"), "{32A66BBC-D2F7-4ED9-A1F1-1A0631E17484}");
    const std::string cls = "CLSID\\{32A66BBC-D2F7-4ED9-A1F1-1A0631E17484}";
    EXPECT_EQ(com::IniValue(ini, cls, "InprocServer32"), "/opt/lib/libTambrelink.so");
    EXPECT_EQ(com::IniValue(ini, cls, "ThreadingModel"), "Apartment");
    EXPECT_EQ(com::IniValue(ini, "TypeLib\\{00000001-0002-0003-0405-060708090A0B}\\1.0", "LCID"), "409");
    ASSERT_EQ(com::UnregisterServerSections(t), "");
    EXPECT_EQ(Entries(dir.path() + "/reg"), std::set<std::string>{"registry.ini"});
    ini = com::ParseIni(com::ReadWholeFile(path));
    ASSERT_EQ(ini.size(), 1u);
    EXPECT_EQ(ini[0].name, "Other.Thing");
    TLGUID g{};
    EXPECT_TRUE(com::ParseGuid(com::GuidText(t.classId), g));
    EXPECT_TRUE(com::SameGuid(g, t.classId));
    EXPECT_FALSE(com::ParseGuid("{32A66BBC-D2F7}", g));
    unsetenv("TAMBRELINK_REGISTRY");
}

// Writers at once, each registering and unregistering a server of its own many times over, each on
// an open lock file of its own as separate processes have: no writer's change is lost (the lock file
// that each removes when done is never held by two), and nothing is left beside the registry.
TEST(ComRegistry, WritersAtOnceLoseNoChange) {
    TempDocs dir;
    const std::string folder = dir.path() + "/reg", path = folder + "/registry.ini";
    setenv("TAMBRELINK_REGISTRY", path.c_str(), 1);
    constexpr int kWriters = 6, kRounds = 15;
    std::vector<std::string> progIds;
    for (int i = 0; i < kWriters; ++i) progIds.push_back("Writer" + std::to_string(i) + ".Server");
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            TLTypeTable t{};
            const auto id = static_cast<uint32_t>(i + 1);
            t.classId = {id, 1, 0, {}};
            t.libraryId = {id, 2, 0, {}};
            t.interfaceId = {id, 3, 0, {}};
            t.progId = progIds[i].c_str();
            t.className = t.interfaceName = t.threadingModel = t.helpString = "x";
            for (int round = 0; round < kRounds; ++round) {
                if (!com::RegisterServerSections(t, "/opt/lib" + std::to_string(i) + ".so").empty()) ++failed;
                if (round + 1 < kRounds && !com::UnregisterServerSections(t).empty()) ++failed;
            }
        });
    }
    for (std::thread& w : writers) w.join();
    unsetenv("TAMBRELINK_REGISTRY");
    EXPECT_EQ(failed, 0);
    const auto ini = com::ParseIni(com::ReadWholeFile(path));
    EXPECT_EQ(ini.size(), 4u * kWriters);
    for (int i = 0; i < kWriters; ++i)
        EXPECT_NE(com::IniValue(ini, progIds[i], "CLSID"), "") << progIds[i];
    EXPECT_EQ(Entries(folder), std::set<std::string>{"registry.ini"});
}

// Another program holding locks: a child process that takes them (`take`, false when it cannot),
// then runs `then` and, should that return, keeps what it holds until it is ended (by the caller,
// or with the test, however that ends). Answers once they are held: the child, or -1.
pid_t StartHolder(const std::function<bool()>& take, const std::function<void()>& then) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t test = ::getpid();
    const pid_t holder = ::fork();
    if (holder == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test) ::_exit(1);
        ::close(ready[0]);
        if (!take()) ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        then();
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char x = 0;
    const bool held = holder > 0 && ::read(ready[0], &x, 1) == 1;
    ::close(ready[0]);
    if (!held && holder > 0) ::waitpid(holder, nullptr, 0);
    return held ? holder : -1;
}

// Registers in a child process, ended should it hang (waiting for good: testsupport/hang_watch.h,
// what it saw said): 10 when registered, 11 when it says `inUse` is in use by another program, 12
// for anything else, -1 when ended by a signal; `waited` is how long it took, in seconds.
int RegisterInAChild(const std::string& inUse, double& waited) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t registering = ::fork();
    if (registering == 0) {
        TLTypeTable t{};
        t.progId = "Tambrelink.Tambrex";
        t.className = t.interfaceName = t.threadingModel = t.helpString = "x";
        const std::string said = com::RegisterServerSections(t, "/opt/lib/libTambrelink.so");
        ::_exit(said.empty() ? 10 : said == inUse + ": is in use by another program" ? 11 : 12);
    }
    const test::Waited w = test::WaitUnlessHung(registering, "the registering child");
    waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!w.hung.empty()) ADD_FAILURE() << w.hung;
    return WIFEXITED(w.status) ? WEXITSTATUS(w.status) : -1;
}

// Another program holding the registry's lock (here a shared lock, kept 300 ms or for good) is waited
// for a few seconds at most: a lock let go is waited out and the server registered; one kept makes
// registering say the registry is in use, the registry as it was. Each in a child process.
TEST(ComRegistry, ALockAnotherProgramKeepsIsWaitedForAWhileAtMost) {
    TempDocs dir;
    const std::string path = dir.path() + "/registry.ini", lock = path + ".lock";
    setenv("TAMBRELINK_REGISTRY", path.c_str(), 1);
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "a lock let go after 300 ms" : "a lock kept");
        const pid_t holder = StartHolder(
            [&] {
                const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                return fd >= 0 && ::flock(fd, LOCK_SH) == 0;
            },
            [&] {
                if (letGo) {
                    ::usleep(300000);
                    ::_exit(0);
                }
            });
        ASSERT_GT(holder, 0);
        double waited = 0;
        const int registered = RegisterInAChild(lock, waited);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        EXPECT_EQ(registered, letGo ? 10 : 11);
        EXPECT_EQ(std::filesystem::exists(path), letGo);
        if (!letGo) {
            EXPECT_GE(waited, 4.0);
        }
        std::filesystem::remove(path);
        std::filesystem::remove(lock);
    }
    unsetenv("TAMBRELINK_REGISTRY");
}

// One registration waits 5 s in all for the locks it takes in turn. Another program holds the
// registry's lock for 4 s, and for good the registry itself, which has a second name and so is
// written in place under its own lock: registering says the registry is in use once the one wait
// has ended, not after a second wait of its own, and the registry is as it was. In child processes.
TEST(ComRegistry, TheLockAndTheRegistryAreWaitedForOnceInAll) {
    TempDocs dir;
    const std::string path = dir.path() + "registry.ini", lock = path + ".lock", before = "[Other]\nName=kept\n";
    setenv("TAMBRELINK_REGISTRY", path.c_str(), 1);
    std::ofstream(path) << before;
    ASSERT_EQ(::link(path.c_str(), (dir.path() + "second-name.ini").c_str()), 0);
    int heldLock = -1;
    const pid_t holder = StartHolder(
        [&] {
            heldLock = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            const int heldFile = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            return heldLock >= 0 && heldFile >= 0 && ::flock(heldLock, LOCK_SH) == 0 && ::flock(heldFile, LOCK_SH) == 0;
        },
        [&] {
            ::usleep(4000000);
            ::flock(heldLock, LOCK_UN);
        });
    ASSERT_GT(holder, 0);
    double waited = 0;
    const int registered = RegisterInAChild(path, waited);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    unsetenv("TAMBRELINK_REGISTRY");
    EXPECT_EQ(registered, 11);
    // 5 s and what it takes to give up, counted from the child's start: short of the 4 s the first
    // lock is held and then 5 s more, however loaded the machine.
    EXPECT_GE(waited, 4.5);
    EXPECT_LT(waited, 4.0 + 5.0);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

// The registry's lock and folder are reached as every save reaches its file: another user's link in
// a shared folder (a lock file planted beside the registry as a link to a missing file, or the
// configuration folder) is not followed, registering says why, naming the link, and nothing is
// made behind it; by root, and by an ordinary user meeting a second one's link. The user's own link
// is written through, and the lock file made through it removed again.
TEST(ComRegistry, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << test::kNotRoot;
    namespace fs = std::filesystem;
    TempDocs dir;
    fs::permissions(dir.path(), fs::perms::all);
    constexpr uid_t kOrdinary = OrdinaryUser::kId, kSecond = 65533;
    const std::string closed = dir.path() + "closed", own = dir.path() + "own";
    fs::create_directory(closed);
    fs::create_directory(own);
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    ASSERT_EQ(::chown(own.c_str(), kOrdinary, kOrdinary), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    const struct {
        const char* what;
        bool byRoot;
        uid_t linkOwner;
        bool followed;
    } cases[] = {{"root, an ordinary user's link", true, kOrdinary, false},
                 {"an ordinary user, a second one's link", false, kSecond, false},
                 {"an ordinary user, the user's own link", false, kOrdinary, true}};
    TLTypeTable t{};
    t.progId = "Tambrelink.Tambrex";
    t.className = t.interfaceName = t.threadingModel = t.helpString = "x";
    int n = 0;
    for (const auto& c : cases)
        for (const bool lockLink : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (lockLink ? ", the lock file" : ", the configuration folder"));
            const std::string shared = dir.path() + "shared" + std::to_string(++n) + "/", target = c.byRoot ? closed : own;
            fs::create_directory(shared);
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            const std::string link = shared + (lockLink ? "registry.ini.lock" : "config");
            fs::create_symlink(lockLink ? target + "/missing.lock" : target, link);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
            if (lockLink) {
                setenv("TAMBRELINK_REGISTRY", (shared + "registry.ini").c_str(), 1);
            } else {
                unsetenv("TAMBRELINK_REGISTRY");
                setenv("XDG_CONFIG_HOME", link.c_str(), 1);
            }
            std::string said;
            {
                std::optional<OrdinaryUser> user;
                if (!c.byRoot) user.emplace();
                said = com::RegisterServerSections(t, "/opt/lib/libTambrelink.so");
            }
            unsetenv("TAMBRELINK_REGISTRY");
            unsetenv("XDG_CONFIG_HOME");
            EXPECT_EQ(said, c.followed ? "" : link + ": a link in a shared folder that belongs to another user is not followed");
            EXPECT_TRUE(fs::is_symlink(link));
            // Behind the link: the registry's folder and file where followed, nothing else.
            const std::set<std::string> behind = c.followed && !lockLink ? std::set<std::string>{"tambrelink"} : std::set<std::string>{};
            EXPECT_EQ(Entries(target), behind);
            const std::string registry = lockLink ? shared + "registry.ini" : target + "/tambrelink/registry.ini";
            EXPECT_EQ(fs::exists(registry), c.followed);
            for (const std::string& name : Entries(target)) fs::remove_all(target + "/" + name);
        }
}

} // namespace
} // namespace tam::test
