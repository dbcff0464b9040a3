#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include "platform/path_walk.h"
#include "platform/process_forks.h"

namespace tam {

namespace {

// A name with a NUL would be cut there by the system and name another file.
bool BadName(const std::string& path) { return path.find('\0') != std::string::npos; }
const char* const kBadName = "Bad file name";

// The temporary file's name: a short head of the target's name (for whoever finds one left by a
// crash) and a random tail, never longer than 54 bytes whatever the target's length, so that
// every name the file system takes for the target can be saved.
std::string TempHead(const std::string& targetName) {
    size_t keep = std::min<size_t>(targetName.size(), 32);
    // Cut between characters, never inside a UTF-8 sequence.
    while (keep > 0 && keep < targetName.size() && (static_cast<unsigned char>(targetName[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + targetName.substr(0, keep) + ".";
}
constexpr size_t kTailSize = 16 + 4; // hexadecimal digits, ".tmp"

std::string TempName(const std::string& targetName) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char tail[kTailSize + 1];
    std::snprintf(tail, sizeof tail, "%016llx.tmp", static_cast<unsigned long long>(rng()));
    return TempHead(targetName) + tail;
}

bool IsTempName(std::string_view name, const std::string& head) {
    if (name.size() != head.size() + kTailSize || name.substr(0, head.size()) != head ||
        name.substr(name.size() - 4) != ".tmp")
        return false;
    const std::string_view hex = name.substr(head.size(), 16);
    return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A temporary file is locked by the save that makes it for as long as it has a name (flock, which
// the system lifts when the process ends however it ends). One that no process holds was left by
// a save ended in the instant between naming its new file and the rename, or on a file system
// without unnamed files at any moment: the next save of the file removes it.
void RemoveLeftTemporaries(int dir, const std::string& targetName) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return; // a folder its user may not list
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    const std::string head = TempHead(targetName);
    while (const dirent* e = ::readdir(d)) {
        struct stat named {}, held {};
        // Never opens anything but a plain file: opening a device may act on it.
        if (!IsTempName(e->d_name, head) || ::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        const int t = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (t < 0) continue;
        // Still the file that was locked: its maker may have renamed it meanwhile.
        if (::flock(t, LOCK_EX | LOCK_NB) == 0 && ::fstat(t, &held) == 0 &&
            ::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dir, e->d_name, 0);
        ::close(t);
    }
    ::closedir(d);
}

// Locks a named temporary file just made; false when a save sweeping for left files took it
// first (it removes it, or has). A file system without locks lets none be taken.
bool HoldNamed(int dir, const std::string& name, int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    struct stat named {}, held {};
    return ::fstat(fd, &held) == 0 && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Temporary files while they have a name, removed by the process's exit (or quick_exit) should it
// come during a save. Names are only given with the lock held; once the exit handler has run, any
// other thread that would give one waits for the process's end instead (the old file stays as it
// was), for a while: should the exit wait for that thread, the save goes on.
struct Pending {
    int dir;
    std::string name;
    pid_t process; // a forked child's exit leaves its parent's files alone
    Pending* next;
};
// The list's lock, and the thread that holds it: the exit handler, run on that very thread by a
// signal handler's exit() that interrupted it amid a change of the list, does not wait for itself.
struct PendingLock {
    ForkMutex m;
    std::atomic<pid_t> holder{0};
    void lock() {
        m.lock();
        holder = ::gettid();
    }
    void unlock() {
        holder = 0;
        m.unlock();
    }
};
// Never destroyed: a thread may still save while the process's exit handlers run.
PendingLock& pendingLock = *new PendingLock;
Pending* pending = nullptr;
pid_t exitingThread = 0;

// A forked child finds the lock made anew (process_forks.h) and starts with a list of its own: the
// parent's temporaries are the parent's (entries on the stacks of threads it does not have), and
// the child's process is not ending.
void StartPendingInChild() {
    pending = nullptr;
    exitingThread = 0;
    pendingLock.holder = 0;
}

void RemovePendingAtExit() {
    // On the thread that holds the lock, the list is as that thread left it between two of its
    // steps, each of which leaves it whole.
    std::unique_lock lk(pendingLock, std::defer_lock);
    if (pendingLock.holder.load() != ::gettid()) lk.lock();
    exitingThread = ::gettid();
    for (Pending* p = pending; p; p = p->next)
        if (p->process == ::getpid()) ::unlinkat(p->dir, p->name.c_str(), 0);
}

// As the program or the library loads, so that a forked child's save registers nothing: that takes
// the C library's lock of its exit handlers, which a child may find held for good (by a thread of
// the parent's that registered one at the fork).
[[maybe_unused]] const bool gProcessHandlers = [] {
    InstallForkSteps(ForkStage::Saves, {nullptr, nullptr, StartPendingInChild});
    RegisterAtExit(RemovePendingAtExit);
    RegisterAtQuickExit(RemovePendingAtExit);
    return true;
}();

// Gives the temporary file a name through `give` (true when done, else errno set) and keeps it
// in the list until Forget.
template <class Give>
bool NameAndRecord(Pending& entry, Give give) {
    std::unique_lock lk(pendingLock);
    for (int wait = 0; wait < 200 && exitingThread != 0 && exitingThread != ::gettid(); ++wait) {
        lk.unlock();
        ::usleep(10000);
        lk.lock();
    }
    const bool named = give();
    const int err = errno;
    if (named) {
        entry.process = ::getpid();
        entry.next = pending;
        std::atomic_signal_fence(std::memory_order_release); // whole before it is in the list
        pending = &entry;
    }
    lk.unlock();
    errno = err;
    return named;
}

void Forget(Pending& entry) {
    std::lock_guard lk(pendingLock);
    for (Pending** p = &pending; *p; p = &(*p)->next)
        if (*p == &entry) {
            *p = entry.next;
            break;
        }
}

// A rename is only lasting once its folder is on disk: without this, a power cut after a save
// reported done could bring the old file back. A folder its user may not read cannot be synced.
int SyncFolder(int dir) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? 0 : errno;
    const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return err;
}

// Writes the whole text at the file's offset (its end, for a file opened for appending); 0, else
// the errno of the failure.
int WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// What a listing or reading of extended attributes gives (`read(buffer, size)` as the system
// calls take them); false when it fails, errno set. One that grows between its size and its
// reading is read again, a few times: one that another program keeps growing fails with ERANGE.
template <class Read>
bool AttributeText(Read read, std::string& out) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        out.resize(static_cast<size_t>(size));
        const ssize_t got = read(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false; // else it grew meanwhile
    }
    errno = ERANGE;
    return false;
}

// The names of a file's extended attributes; a file system without them gives none.
template <class List>
bool AttributeNames(List list, std::vector<std::string>& names) {
    std::string all;
    if (!AttributeText(list, all)) return errno == ENOTSUP;
    for (size_t at = 0; at < all.size();) {
        const size_t end = std::min(all.find('\0', at), all.size());
        names.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// Gives the new file `fd` exactly the extended attributes of the file open as `old`, the access
// ACL among them (as "system.posix_acl_access"): those it took from its folder and the old file
// lacks are removed. False when any of them cannot be carried over.
bool CarryAttributes(int old, int fd) {
    std::vector<std::string> oldNames, newNames;
    if (!AttributeNames([&](char* b, size_t n) { return ::flistxattr(old, b, n); }, oldNames) ||
        !AttributeNames([&](char* b, size_t n) { return ::flistxattr(fd, b, n); }, newNames))
        return false;
    for (const std::string& n : newNames)
        if (std::find(oldNames.begin(), oldNames.end(), n) == oldNames.end() && ::fremovexattr(fd, n.c_str()) != 0)
            return false;
    std::string want, have;
    for (const std::string& n : oldNames) {
        if (!AttributeText([&](char* b, size_t s) { return ::fgetxattr(old, n.c_str(), b, s); }, want))
            return false;
        // One the process may not set may already be right (a security label given by the folder).
        if (AttributeText([&](char* b, size_t s) { return ::fgetxattr(fd, n.c_str(), b, s); }, have) && have == want)
            continue;
        if (::fsetxattr(fd, n.c_str(), want.data(), want.size(), 0) != 0) return false;
    }
    return true;
}

// Makes the new file `fd` what the replaced one (open as `oldFd`, of status `old`) was to the
// system: owner, group, permissions and extended attributes. False where any of them cannot be
// made so (another user's file saved by an ordinary user, an attribute the process may not set):
// the rename would change who may use the file.
bool TakeOver(int fd, const struct stat& old, int oldFd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    // The owner goes first, as a change of owner clears the set-ID bits.
    if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
    if (::fchmod(fd, old.st_mode & 07777) != 0 || !CarryAttributes(oldFd, fd) || ::fstat(fd, &st) != 0) return false;
    // Setting an ACL clears a set-group-ID bit that the process may not set.
    return st.st_uid == old.st_uid && st.st_gid == old.st_gid && (st.st_mode & 07777) == (old.st_mode & 07777);
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// After a reservation past the end of the file `fd` was refused (`before`: the file's status when
// it began, under its lock), puts back what the refusal changed, where that leaves the file as it
// was. Most file systems change nothing when they refuse (tmpfs and btrfs undo a reservation they
// cannot complete): then nothing is done. Others (ext4, XFS) set the file's modification time as
// they begin, and keep the blocks they reserved before the disk was full (on a nearly full disk,
// all that was left). The time is set back where this writer may (the file's owner, or a
// privileged process; another writer cannot). Where `mayCut` (a save, which replaces the whole
// text), the blocks kept are freed by cutting the file at its own length, which sets the time
// again: only where the time is set back after it, or had been moved already by the refusal
// itself; else they stay reserved past the end, the file's next write using them or its last cut
// freeing them. An append never cuts (another program may append meanwhile without the lock): the
// blocks stay for the next entries. Once another program has changed the file's length meanwhile,
// nothing is put back, and where it does while the time is being set back, its change is marked
// again (the time set to now) rather than hidden.
void UndoRefusedRoom(int fd, const struct stat& before, bool mayCut) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_size != before.st_size) return;
    const bool kept = now.st_blocks > before.st_blocks, moved = !SameTime(now.st_mtim, before.st_mtim);
    if (!kept && !moved) return;
    const timespec back[2] = {{0, UTIME_OMIT}, before.st_mtim};
    const bool setBack = ::futimens(fd, back) == 0;
    if (kept && mayCut && (setBack || moved) && ::ftruncate(fd, before.st_size) == 0 && setBack)
        (void)::futimens(fd, back);
    if (setBack && ::fstat(fd, &now) == 0 && now.st_size != before.st_size) {
        const timespec changed[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        (void)::futimens(fd, changed);
    }
}

// Writes the text into the existing file `fd` itself, as a plain write does, the text formed whole
// before. Saves of one file take turns: each holds the file's lock from before its write until
// the length is set and the file synced, so that two at once never leave parts of each; its wait
// for the lock is `wait`, the save's one. Its room is reserved first where the file system
// allows, beyond its end so that no reader meanwhile nor an end of the process meets bytes that
// are not text, and so that a full disk leaves the old text (and the file's times: a refused
// reservation leaves the file as it was); then it is written from the start, the length set and
// the file synced. 0, else the reason of the failure.
int WriteInPlace(int fd, const std::string& text, paths::LockWait& wait) {
    if (const int busy = paths::LockForWriting(fd, wait)) return busy;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    const off_t size = static_cast<off_t>(text.size());
    if (!err && size > st.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) {
        err = errno;
        UndoRefusedRoom(fd, st, true);
    }
    if (!err) err = WriteAll(fd, text);
    if (!err && ::ftruncate(fd, size) != 0) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    // Lifted here, not by the close: a child forked meanwhile shares the descriptor and would keep it.
    ::flock(fd, LOCK_UN);
    return err;
}

// The process's file size limit stops a write at it, leaving part of the text: in place, the
// start of the new text before the rest of the old. So a longer text is refused before anything
// is written, either way.
bool BeyondSizeLimit(size_t size) {
    rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

// A write past that limit raises SIGXFSZ, whose default action ends the process; the limit may
// still be lowered during a save (by prlimit from another process). So the saving thread has it
// blocked while it saves, and one the save raised is taken back before it is let through again:
// the write fails with EFBIG instead. The signal's disposition, the program's own, is left alone.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld() {
        sigemptyset(&xfsz_);
        sigaddset(&xfsz_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &xfsz_, &was_);
        sigset_t pending;
        pendingBefore_ = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }
    ~FileSizeSignalHeld() {
        sigset_t pending;
        if (!pendingBefore_ && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
            const timespec now{0, 0};
            while (sigtimedwait(&xfsz_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &was_, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

private:
    sigset_t xfsz_, was_;
    bool pendingBefore_ = false;
};

// Gives the unnamed file `fd` the name `as` in the folder `dir`: through the process's own table of
// files, which needs no privilege; with AT_EMPTY_PATH, which most systems keep to privileged
// processes, where there is no such table. False with errno set (EEXIST: the name is taken).
bool NameUnnamed(int fd, int dir, const std::string& as) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dir, as.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT && ::linkat(fd, "", dir, as.c_str(), AT_EMPTY_PATH) == 0);
}

enum class Replaced { Done, Failed, InPlace, Again };

// The rule: the text goes into a new file beside the target, which replaces the target by a
// rename once complete, so that the target holds the old text or the new one at any moment. Where
// the file system makes unnamed files, that new file has no name while it is written (so a save
// ended meanwhile leaves nothing); once complete it is linked under the target's name where there
// is no target, else under a hidden name beside it (`.<name>.<hex>.tmp`), then renamed over the
// target. Where it makes none, the new file has such a hidden name from the start. A hidden name
// is removed by every exit of the process; one left by a process killed before the rename, by the
// next save of the file.
// `old` is the replaced file's status, null when there is none, and `oldFd` that file open. InPlace
// when the file must be written itself instead, Again when another file has come under the
// target's name meanwhile (`err` the reason, should it go on); `err` tells a failure.
Replaced Replace(int dir, const std::string& name, const std::string& text, const struct stat* old, int oldFd,
                 int& err) {
    // No one but this process reads the new file before it is what the old one was.
    const mode_t mode = old ? 0600 : 0666;
    for (const bool unnamed : {true, false}) {
        Pending entry{dir, {}, 0, nullptr};
        bool named = false;
        int fd = -1;
        if (unnamed) {
            fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd < 0) continue; // the file system makes no unnamed files (or none here: as below)
            ::flock(fd, LOCK_EX);
        } else {
            for (int attempt = 0; attempt < 16 && !named; ++attempt) {
                entry.name = TempName(name);
                named = NameAndRecord(entry, [&] {
                    fd = ::openat(dir, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
                    return fd >= 0;
                });
                if (!named && errno != EEXIST) break;
                // Taken for left over by a save that came between making and locking it.
                if (named && !HoldNamed(dir, entry.name, fd)) {
                    ::close(fd);
                    Forget(entry);
                    named = false;
                }
            }
            if (!named) { // not even a file beside it: the folder is not the user's to write
                err = errno;
                return old ? Replaced::InPlace : Replaced::Failed;
            }
        }
        // Closing lifts the lock: only once the name is gone.
        auto discard = [&] {
            if (named) {
                ::unlinkat(dir, entry.name.c_str(), 0);
                Forget(entry);
            }
            ::close(fd);
        };
        if (old && !TakeOver(fd, *old, oldFd)) {
            discard();
            return Replaced::InPlace;
        }
        if ((err = WriteAll(fd, text)) != 0 || (::fsync(fd) != 0 && (err = errno) != 0)) {
            discard();
            return Replaced::Failed;
        }
        if (unnamed) {
            // A new target takes its name directly.
            auto link = [&](const std::string& as) { return NameUnnamed(fd, dir, as); };
            if (!old) {
                const bool linked = link(name);
                const int linkErr = errno;
                if (linked || linkErr == EEXIST) {
                    ::flock(fd, LOCK_UN);
                    const int closed = ::close(fd) != 0 ? errno : 0;
                    err = linked ? closed : EEXIST;
                    return !linked ? Replaced::Again : err ? Replaced::Failed : Replaced::Done;
                }
            } else {
                for (int attempt = 0; attempt < 16 && !named; ++attempt) {
                    entry.name = TempName(name);
                    named = NameAndRecord(entry, [&] { return link(entry.name); });
                    if (!named && errno != EEXIST) break;
                }
            }
            if (!named) { // it cannot be given one: a named file from the start instead
                ::close(fd);
                continue;
            }
        }
        // Only over a file whose owner and mode the new one took: another may have been put under
        // the name since, a link to some other file among them. Another save of the file may have
        // replaced it meanwhile, as it is. The instant between this look and the rename stays
        // open; what the name gets then is still what the file examined was.
        struct stat now {};
        const bool same = ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                              ? old ? now.st_mode == old->st_mode && now.st_uid == old->st_uid && now.st_gid == old->st_gid
                                    : S_ISREG(now.st_mode)
                              : errno == ENOENT;
        if (!same) {
            discard();
            err = EAGAIN;
            return Replaced::Again;
        }
        if (::renameat(dir, entry.name.c_str(), dir, name.c_str()) != 0) {
            err = errno;
            discard();
            // A folder that refuses the rename (sticky, or the target mounted on its own) may
            // still let the file be written.
            const bool refused = err == EPERM || err == EACCES || err == EBUSY || err == EXDEV;
            return old && refused ? Replaced::InPlace : Replaced::Failed;
        }
        Forget(entry);
        // Lifted before the close, as a child forked meanwhile would keep it: the file is the
        // target now.
        ::flock(fd, LOCK_UN);
        // Synced before: a failure here comes from a file system that reports late.
        err = ::close(fd) != 0 ? errno : 0;
        return err ? Replaced::Failed : Replaced::Done;
    }
    err = EIO; // not reached: the named way always answers
    return Replaced::Failed;
}

// Saves the text as `name` in the folder `dir`, once links have been followed to it: 0, the
// reason of a failure, or kChanged when the name changed meanwhile (a link put in its place,
// another file). `swept` tells whether left temporaries were removed already; `wait` is the
// save's wait for the file's lock, should it be written in place.
int SaveInFolder(int dir, const std::string& name, const std::string& text, bool& swept, paths::LockWait& wait) {
    // The very file replaced or written, held: its owner, mode and attributes are read from it, and
    // opened as a plain write would open it, since a rename ignores the permissions of the file it
    // replaces (a file its user may not write is refused, for the reason that open gives).
    int fd = -1;
    struct stat held {};
    bool created = false;
    int err = paths::OpenRegular(dir, name, O_WRONLY, 0, fd, held, created);
    const bool exists = fd >= 0;
    if (!err && BeyondSizeLimit(text.size())) err = EFBIG;
    if (!err) {
        if (!swept) RemoveLeftTemporaries(dir, name);
        swept = true;
        // The other names of a file with several would keep the old text after a rename.
        Replaced r = exists && held.st_nlink > 1 ? Replaced::InPlace : Replace(dir, name, text, exists ? &held : nullptr, fd, err);
        // Written itself, the file may be seen part written, and a kill may leave it so: that is
        // the nature of writing a file in place, the way taken only where a rename would lose
        // what the file is (its other names, its owner, its attributes, a folder that refuses).
        if (r == Replaced::InPlace) {
            err = WriteInPlace(fd, text, wait);
        } else if (r == Replaced::Again) {
            err = paths::kChanged;
        } else if (r == Replaced::Done) {
            // A save reported done lasts; should this last sync fail, the new file is in place
            // but the failure is reported.
            err = SyncFolder(dir);
        }
    }
    if (fd >= 0) ::close(fd);
    return err;
}

// The line end of a text made of lines ("\r\n" or "\n", as it ends), else "".
std::string_view LineEnd(const std::string& text) {
    if (text.ends_with("\r\n")) return "\r\n";
    if (text.ends_with('\n')) return "\n";
    return {};
}

// What goes before a text made of lines appended to the file `fd`, which ends at `size`, so that
// it starts on a line of its own: after an unfinished last line (the part of an append that
// failed, or another program's line), the text's line end (its LF alone after a CR). Nothing
// before a text that is no line, nor where the file cannot be read (opened for writing only):
// there it cannot be told.
std::string LineStart(int fd, off_t size, const std::string& text) {
    const std::string_view end = LineEnd(text);
    char last = '\n';
    if (end.empty() || size <= 0 || ::pread(fd, &last, 1, size - 1) != 1 || last == '\n') return "";
    return std::string(last == '\r' ? end.substr(end.size() - 1) : end);
}

// Appends the text whole to the file `fd`, opened for appending, on a line of its own
// (LineStart): its lock held, `held` its status then; or not yet named (null: it is empty). The
// file size limit is checked and the room reserved first, so that the limit or a full disk refuses
// the text before any of it is written, the file left as it was, its modification time included
// where the writer may set it back (UndoRefusedRoom, which cuts nothing). Should a write still
// fail (a file system that reserves nothing, a limit lowered meanwhile), what it wrote stays:
// another program may have appended after it without the lock, and no system call cuts a file
// only where nothing came after a given length, so it cannot be told that the end is this
// append's own. The next entry starts on a line of its own after it. 0, else the reason.
int AppendWhole(int fd, const struct stat* held, const std::string& text) {
    if (text.empty()) return 0;
    const off_t size = held ? held->st_size : 0;
    const std::string whole = LineStart(fd, size, text) + text;
    if (BeyondSizeLimit(static_cast<size_t>(size) + whole.size())) return EFBIG;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, static_cast<off_t>(whole.size())) != 0 && errno != EOPNOTSUPP) {
        const int err = errno;
        if (held) UndoRefusedRoom(fd, *held, false);
        return err;
    }
    return WriteAll(fd, whole);
}

enum class Made { Done, Taken, Unnamed };

// A file not there yet is made with its first text whole: an unnamed file in the folder `dir`,
// written, then linked under `name`, so that a text that cannot be written leaves no file, and
// none has to be removed that another program may have opened meanwhile. Done (`err` telling how
// it went); Taken when another file came under the name first (the text is appended to that one);
// Unnamed where the file system makes no unnamed files, or this one cannot be named so: the file
// is made by its name instead.
Made AppendToNewFile(int dir, const std::string& name, const std::string& text, int& err) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return Made::Unnamed;
    err = AppendWhole(fd, nullptr, text);
    Made made = Made::Done;
    if (!err) {
        if (!NameUnnamed(fd, dir, name)) made = errno == EEXIST ? Made::Taken : Made::Unnamed;
    }
    if (::close(fd) != 0 && made == Made::Done && !err) err = errno;
    return made;
}

// Appends the text to the file `fd`, held, that the append opened (`st` its status), and lets
// it go.
int AppendHeld(int fd, const struct stat& st, const std::string& text) {
    int err = AppendWhole(fd, &st, text);
    // Lifted here, not by the close: a child forked meanwhile shares the descriptor and would keep it.
    ::flock(fd, LOCK_UN);
    if (::close(fd) != 0 && !err) err = errno;
    return err;
}

// Appends to the file `name` of `dir` (made when missing), once links have been followed to it:
// appends of one file take turns under its lock, as in-place saves do, each to the file then at
// the name, their wait for the lock `wait`. A file that is not there is made whole with the text
// (AppendToNewFile); where it cannot be made so, it is made by its name, and one the text could
// not be written into then stays, empty or with part of the text: another program may have opened
// it meanwhile. The file is opened for reading too where its user may, to see whether it ends on
// a finished line. 0, the reason of a failure, or kChanged when the name changed meanwhile.
int AppendInFolder(int dir, const std::string& name, const std::string& text, paths::LockWait& wait) {
    for (int tries = 0;; ++tries) {
        int fd = -1;
        struct stat st {};
        bool created = false;
        const auto open = [&](int create) {
            const int err = paths::OpenHeld(dir, name, O_RDWR | O_APPEND | create, 0666, wait, fd, st, created);
            if (err != EACCES) return err;
            return paths::OpenHeld(dir, name, O_WRONLY | O_APPEND | create, 0666, wait, fd, st, created);
        };
        if (const int err = open(0)) return err;
        if (fd >= 0) return AppendHeld(fd, st, text);
        int err = 0;
        const Made made = AppendToNewFile(dir, name, text, err);
        if (made == Made::Done) return err;
        if (made == Made::Taken) {
            if (tries < 100) continue;
            return paths::kChanged;
        }
        if ((err = open(O_CREAT)) != 0) return err;
        if (fd >= 0) return AppendHeld(fd, st, text);
        return paths::kChanged; // not reached: O_CREAT makes the file or says why not
    }
}

} // namespace

SaveOutcome SaveTextFile(const std::string& path, const std::string& text, bool createFolder) {
    paths::LockWait wait; // one for the whole save, however often the path is walked
    return SaveTextFile(path, text, wait, createFolder);
}

SaveOutcome SaveTextFile(const std::string& path, const std::string& text, paths::LockWait& wait, bool createFolder) {
    if (BadName(path)) return {kBadName};
    const FileSizeSignalHeld quiet;
    bool swept = false;
    // The path is walked by the writers' own rule for links (path_walk.h): another user's link in a
    // shared folder is refused wherever it stands in the path, not only as its last name, as the
    // system's protection has it. The temporary file is made in the target's folder (the rename
    // stays atomic) and both names are taken relative to it, so its name never lengthens the
    // target's path. A name that changes during the save is resolved again from the start, a few
    // times.
    return {paths::AtFile(path, createFolder,
                          [&](const paths::Place& at) { return SaveInFolder(at.dir, at.name, text, swept, wait); })};
}

SaveOutcome AppendTextFile(const std::string& path, const std::string& text, bool createFolder) {
    if (BadName(path)) return {kBadName};
    const FileSizeSignalHeld quiet;
    // The path is walked as a save walks it: an append through another user's link in a shared
    // folder would write onto a file of the appender's as surely as a save would.
    paths::LockWait wait; // one for the whole append, however often the path is walked
    return {paths::AtFile(path, createFolder,
                          [&](const paths::Place& at) { return AppendInFolder(at.dir, at.name, text, wait); })};
}

int ReadOpenFile(int fd, off_t size, std::string& content) {
    // Read to its end, whatever the size says: a file may grow meanwhile, or tell none.
    content.clear();
    content.reserve(static_cast<size_t>(std::max<off_t>(size, 0)));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        content.append(buffer, static_cast<size_t>(n));
    }
}

bool ReadTextFile(const std::string& path, std::string& content, std::string& error) {
    if (BadName(path)) {
        error = kBadName;
        return false;
    }
    // A folder is said to be one, in the save's words, whether or not its reader may open it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    int err = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : 0;
    if (fd < 0 ? ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) : !err && S_ISDIR(st.st_mode)) err = paths::kFolder;
    std::string text;
    if (!err) err = ReadOpenFile(fd, st.st_size, text);
    if (fd >= 0) ::close(fd);
    if (err) {
        error = paths::Message(path, err);
        return false;
    }
    content = std::move(text);
    return true;
}

} // namespace tam
