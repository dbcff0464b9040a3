#include "platform/path_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tam::paths {

std::string Message(const std::string& path, int err) {
    switch (err) {
    case kNotRegular: return path + ": not a regular file";
    case kFolder: return path + ": is a folder, not a file";
    case kForeignLink: return path + ": a link in a shared folder that belongs to another user is not followed";
    case kInUse: return path + ": is in use by another program";
    case kKeptChanging:
    case kChanged: return path + ": the file kept changing; nothing was written";
    case kMoved: return path + ": moved elsewhere during the removal; the rest was left";
    case kTreeKeptChanging:
        return path + ": another program kept changing the tree during the removal; the rest was left";
    case kRoot: return path + ": the root folder (\"/\") is never removed";
    default: return path + ": " + std::strerror(err);
    }
}

Place::~Place() {
    if (dir >= 0) ::close(dir);
}

namespace {

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A name of a path still to walk, and where it ends in the path the caller gave (npos when it
// comes from a link's text).
struct Step {
    std::string name;
    size_t end;
};

// Puts the names of `path` on `todo`, the first on top; "." says nothing and is left out. True
// when the path names a folder itself: it ends with a slash, "." or "..". `given`: the path is the
// caller's own.
bool PushNames(std::string_view path, bool given, std::vector<Step>& todo) {
    std::vector<Step> steps;
    for (size_t at = 0; at < path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string_view n = path.substr(at, end - at);
        if (!n.empty() && n != ".") steps.push_back({std::string(n), given ? end : std::string::npos});
        at = end + 1;
    }
    todo.insert(todo.end(), steps.rbegin(), steps.rend());
    const size_t slash = path.rfind('/');
    const std::string_view tail = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    return tail.empty() || tail == "." || tail == "..";
}

// True when the link `st`, in the folder `folder`, is one the rule does not follow (the rule in
// the header): in a sticky folder that anyone may write, neither the user's nor the folder owner's.
bool ForeignLink(const struct stat& st, const struct stat& folder) {
    return S_ISLNK(st.st_mode) && (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
           st.st_uid != ::geteuid() && st.st_uid != folder.st_uid;
}

// What the walk is to end at: the file a path names, or the folder it names.
enum class Want { File, Folder };

// Walks the path as the rule in the header has it; the link's owner and text are read from the
// very link opened. For a file: `at` holds the folder and the file's name; for a folder: `at.dir`
// is that folder. 0, else the reason (an errno or one of the header's).
int Walk(const std::string& path, Want want, bool makeFolders, Place& at) {
    at.shown = path; // what the system's reasons name, as a plain open of the path would
    if (path.empty()) return ENOENT;
    std::vector<Step> todo;
    bool folderOnly = PushNames(path, true, todo) || want == Want::Folder;
    const auto restart = [&] { // from the root
        if (at.dir >= 0) ::close(at.dir);
        at.dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        return at.dir >= 0;
    };
    if (path.front() == '/' ? !restart() : (at.dir = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) return errno;
    std::string here = path.front() == '/' ? "/" : ""; // the path of at.dir as shown
    int links = 0, made = 0;
    while (!todo.empty()) {
        const Step step = std::move(todo.back());
        const std::string& name = step.name;
        todo.pop_back();
        const bool file = todo.empty() && !folderOnly; // the name of the file to write
        const std::string shown = links == 0 ? path.substr(0, step.end) : Join(here, name);
        const int fd = ::openat(at.dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) return errno;
            if (file) {
                at.name = name; // made by the writer
                at.shown = shown;
                return 0;
            }
            // Made, then walked into as if it had been there; another process may make it
            // meanwhile. Only a name of the path as given, as `mkdir -p` makes them, and the last
            // one only where a folder is wanted: a path to a file that ends at a folder is no file.
            const bool given = step.end != std::string::npos;
            if (!makeFolders || !given || (todo.empty() && want != Want::Folder) || ++made > 40) return ENOENT;
            if (::mkdirat(at.dir, name.c_str(), 0777) != 0 && errno != EEXIST) return errno;
            todo.push_back(step);
            continue;
        }
        struct stat st {}, folder {};
        if (::fstat(fd, &st) != 0 || (S_ISLNK(st.st_mode) && ::fstat(at.dir, &folder) != 0)) {
            const int err = errno;
            ::close(fd);
            return err;
        }
        if (S_ISLNK(st.st_mode)) {
            char to[PATH_MAX];
            const bool refused = ForeignLink(st, folder);
            const ssize_t size = refused || links >= 40 ? 0 : ::readlinkat(fd, "", to, sizeof to);
            const int err = errno;
            ::close(fd);
            if (refused) {
                at.shown = shown; // the link
                return kForeignLink;
            }
            if (++links > 40) return ELOOP; // the system's own limit on links in one path
            if (size < 0) return err;
            if (size == 0) return ENOENT;
            if (static_cast<size_t>(size) == sizeof to) return ENAMETOOLONG;
            const std::string_view text(to, static_cast<size_t>(size));
            // What the link names takes its place: a folder when it ends so, or when the path did.
            const bool last = todo.empty();
            if (PushNames(text, false, todo) && last) folderOnly = true;
            if (text.front() == '/') {
                if (!restart()) return errno;
                here.assign(1, '/'); // (a literal here trips a false warning of GCC 12)
            }
            continue;
        }
        if (S_ISDIR(st.st_mode) && !file) {
            ::close(at.dir);
            at.dir = fd;
            here = shown;
            continue;
        }
        ::close(fd);
        if (!file) return ENOTDIR; // a file where the path has a folder
        at.name = name; // the file, or what stands at its name: the writer examines it
        at.shown = shown;
        return 0;
    }
    if (!here.empty()) at.shown = here; // the path ends at a folder: that folder
    return want == Want::Folder ? 0 : kFolder;
}

} // namespace

std::string AtFile(const std::string& path, bool makeFolders, const std::function<int(const Place&)>& act) {
    for (int round = 0;; ++round) {
        Place at;
        int err = Walk(path, Want::File, makeFolders, at);
        if (!err) err = act(at);
        if (err == kChanged) {
            if (round < 3) continue;
            return Message(path, kKeptChanging);
        }
        return err ? Message(at.shown, err) : "";
    }
}

std::string MakeFolders(const std::string& path) {
    Place at;
    const int err = Walk(path, Want::Folder, true, at);
    return err ? Message(at.shown, err) : "";
}

int OpenRegular(int dir, const std::string& name, int flags, mode_t mode, int& fd, struct stat& st, bool& created) {
    fd = -1;
    created = false;
    // Should another have come meanwhile: a link is not followed, nor a FIFO's reader waited for,
    // nor a terminal taken. A file this call makes is one it knows to be new.
    const int how = (flags & ~O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A file that others make and remove as this one opens it (a lock file) is looked at again, a
    // while.
    for (int tries = 0;; ++tries) {
        struct stat named {};
        const bool exists = ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return errno;
        if (exists && S_ISLNK(named.st_mode)) return kChanged; // put there since the walk
        // A device, a FIFO or a folder is never written as a file, nor opened: opening alone may
        // act on a device.
        if (exists && !S_ISREG(named.st_mode)) return S_ISDIR(named.st_mode) ? kFolder : kNotRegular;
        if (!exists && !(flags & O_CREAT)) return 0;
        fd = exists ? ::openat(dir, name.c_str(), how) : ::openat(dir, name.c_str(), how | O_CREAT | O_EXCL, mode);
        if (fd < 0) {
            const int err = errno;
            if (err == (exists ? ENOENT : EEXIST)) {
                if ((flags & O_CREAT) && tries < 100) continue;
                return kChanged;
            }
            return err == ELOOP || err == ENXIO || err == EISDIR ? kChanged : err;
        }
        const int err = ::fstat(fd, &st) != 0                                               ? errno
                        : !S_ISREG(st.st_mode)                                              ? kChanged
                        : exists && (st.st_dev != named.st_dev || st.st_ino != named.st_ino) ? kChanged
                                                                                             : 0;
        if (err) {
            ::close(fd);
            fd = -1;
            return err;
        }
        created = !exists;
        return 0;
    }
}

int OpenHeld(int dir, const std::string& name, int flags, mode_t mode, LockWait& wait, int& fd, struct stat& st,
             bool& created) {
    for (int tries = 0;; ++tries) {
        if (const int err = OpenRegular(dir, name, flags, mode, fd, st, created); err || fd < 0) return err;
        int err = LockForWriting(fd, wait);
        struct stat named {};
        if (!err && ::fstat(fd, &st) != 0) err = errno;
        if (!err && (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
                     named.st_ino != st.st_ino))
            err = kChanged;
        if (!err) return 0;
        // Lifted before the close, as a child forked meanwhile would keep it.
        ::flock(fd, LOCK_UN);
        ::close(fd);
        fd = -1;
        if (err != kChanged || tries >= 100) return err;
    }
}

// Polled, as a wait in flock could not be ended without a signal handler of the process's.
constexpr auto kLockWait = std::chrono::seconds(5);

std::chrono::steady_clock::time_point LockWait::Until() {
    if (!until_) until_ = std::chrono::steady_clock::now() + kLockWait;
    return *until_;
}

int LockForWriting(int fd, LockWait& wait) {
    const auto until = wait.Until();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return 0; // a file system without locks lets none be taken
        if (std::chrono::steady_clock::now() >= until) return kInUse;
        ::usleep(1000);
    }
}

// The removal of a tree (RemoveTree), by file descriptor.
namespace {

// The folders of the tree held open at once, at most: the deepest of those being emptied. One
// above them is closed on the way down and opened again on the way up, from the folder below it
// (".."), and only where it is still the folder that was left (its device and inode): a tree of
// any depth is removed with a few descriptors, as `rm -rf` removes it.
constexpr size_t kOpenFolders = 16;

// What another program may change in the tree while it is removed, in all, before the removal
// gives it up (kTreeKeptChanging): each name found in a folder read again, put there after it was
// read; each name found in a folder changed since the removal began, as it is first read, whose own
// status changed since as well (made, moved or filled ahead of the walk); each folder or link put
// at a name as it was being removed, and each folder filled again as it was removed. Counted across
// the whole removal, not a folder at a time, and by the names, not the readings, so that a program
// that keeps filling the tree stops it however it spreads what it adds, however much faster than
// the removal it is and however far ahead of it it stays. A change that adds nothing to a folder
// (its mode changed, a name of it removed, a removal of the same tree going on) leaves its names
// uncounted, and so does the removal's own change of a file's other links.
constexpr size_t kChanges = 10000;

// The change past kChanges found by a folder's reading (Begin): the removal stops, naming that
// folder, as it does where a reading again finds it.
constexpr int kPastBound = -100;

// Whether `a` is a time later than `b`.
bool After(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The time `t` and `d` later.
timespec Later(timespec t, std::chrono::nanoseconds d) {
    const auto ns = t.tv_nsec + d.count();
    t.tv_sec += static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
}

// A file, by its device and inode.
struct Inode {
    dev_t dev;
    ino_t ino;
    bool operator==(const Inode&) const = default;
};
struct InodeHash {
    size_t operator()(const Inode& i) const noexcept { return std::hash<ino_t>()(i.ino) * 31 + i.dev; }
};

// The names in the folder open as `fd`, read whole from its start through that descriptor itself,
// so that a folder that may be read but not searched (mode 0400, 0600) is read, as `rm -rf` reads
// it: 0, else the errno. `folders`: only those of folders, and of entries whose kind the file
// system does not tell.
int ReadNames(int fd, std::vector<std::string>& names, bool folders = false) {
    names.clear();
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    alignas(dirent64) char entries[32768];
    for (;;) {
        const ssize_t size = ::getdents64(fd, entries, sizeof entries);
        if (size <= 0) return size < 0 ? errno : 0;
        for (ssize_t at = 0; at < size;) {
            const auto* e = reinterpret_cast<const dirent64*>(entries + at);
            at += e->d_reclen;
            const std::string_view n = e->d_name;
            if (n != "." && n != ".." && (!folders || e->d_type == DT_DIR || e->d_type == DT_UNKNOWN))
                names.emplace_back(n);
        }
    }
}

// What the whole removal goes by.
struct Removal {
    size_t changes = 0; // another program's, in all (kChanges)
    // When it began, and the time as last read, both on the clock of the tree's own file system,
    // which gave the statuses their times: a status changed in between (ctime: no program can set
    // it, and a move sets it too) was changed meanwhile, whatever the machine's clock says (a
    // network share's server ahead of it or behind). The file system's time is read from a folder
    // of the tree, its times set to now (as `touch` sets them, and as the removal's own removals in
    // it set them), which every file system stamps on its own clock: no change made before has a
    // later time, and none made after it an earlier one, the file system's grain aside (a change
    // within the first tick may go uncounted). That folder is the top; where the top's times may
    // not be set (a folder neither the user's nor writable by the user, a folder made immutable),
    // nothing in it can be removed either, and the first folder in it on the same file system whose
    // times may be set stands in (it stays: the top keeps it). Only where there is none (a file
    // system mounted read-only, folders of others all the way down to the user's) the machine's
    // clock stands in; where that is behind the file system's, the statuses changed in the last
    // moments before the removal would lie after its start, and a tree nobody changes be taken for
    // one being filled. The removal's first removal in the tree stamps that folder's status on the
    // file system's clock, read back at once, against the machine's clock read just after: no later
    // than the file system's time then, so the start moved on by what the machine's clock is seen
    // to be behind is still no later than the removal's true start. A time
    // later than the file system's own now is no change made meanwhile but one from a clock ahead
    // of it (a clock stepped back since, a disk from another machine); once that clock has reached
    // it, as the walk comes to it, it cannot be told from a change made meanwhile and counts as one.
    timespec start{}, now{};
    std::chrono::steady_clock::time_point read{}; // when `now` was read, on the steady clock
    int timed = -1;                               // the folder the readings set the times of; -1: the clock
    Inode timedAt{};                              // its device and inode
    bool unseen = false;                          // the clock stands in, how far behind not yet seen
    struct stat root {};                          // "/", never removed (kRoot)
    // The files of more than one link of which the removal removed one, and the status time that
    // gave the others (that removal's own, not another program's change), until it removes the last.
    std::unordered_map<Inode, timespec, InodeHash> unlinked;

    Removal() = default;
    Removal(const Removal&) = delete;
    Removal& operator=(const Removal&) = delete;
    ~Removal() {
        if (timed >= 0) ::close(timed);
    }
    // The file system's time now, into `t`: whether it could be read.
    bool Read(timespec& t) const {
        struct stat st {};
        if (timed < 0) return ::clock_gettime(CLOCK_REALTIME, &t) == 0;
        if (::futimens(timed, nullptr) != 0 || ::fstat(timed, &st) != 0) return false;
        t = st.st_ctim;
        return true;
    }
    // Takes the folder open as `fd`, of status `st`, for the readings, where its times may be set
    // and it is not the root, reading the start: whether it could.
    bool TimeFrom(int fd, const struct stat& st) {
        if (st.st_dev == root.st_dev && st.st_ino == root.st_ino) return false;
        timed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (timed >= 0 && Read(start)) {
            timedAt = {st.st_dev, st.st_ino};
            return true;
        }
        if (timed >= 0) ::close(timed);
        timed = -1;
        return false;
    }
    // Begins the readings of the time, the top folder open as `fd`: from the top, else from the
    // first folder in it whose times may be set, else from the machine's clock.
    void Start(int fd) {
        struct stat top {}, st {};
        std::vector<std::string> folders;
        if (::fstat(fd, &top) == 0 && !TimeFrom(fd, top) && ReadNames(fd, folders, true) == 0)
            for (const std::string& name : folders) {
                const int in = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                const bool taken = in >= 0 && ::fstat(in, &st) == 0 && st.st_dev == top.st_dev && TimeFrom(in, st);
                if (in >= 0) ::close(in);
                if (taken) break;
            }
        if (timed < 0) ::clock_gettime(CLOCK_REALTIME, &start);
        unseen = timed < 0;
        now = start;
        read = std::chrono::steady_clock::now();
    }
    // After the removal's own removal of an entry of the folder open as `dir`: where the clock
    // stands in, the first such moves the start on by as much as the clock is behind the file
    // system's, as the folder's status, stamped by that removal, says.
    void Removed(int dir) {
        if (!unseen) return;
        unseen = false;
        struct stat st {};
        timespec clock{};
        if (::fstat(dir, &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &clock) != 0)
            return;
        if (!After(st.st_ctim, clock)) return; // in step, or ahead: the start stands
        const auto behind = std::chrono::seconds(st.st_ctim.tv_sec - clock.tv_sec) +
                            std::chrono::nanoseconds(st.st_ctim.tv_nsec - clock.tv_nsec);
        start = Later(start, behind);
    }
    // Whether a status changed at `t` changed during the removal. The time is read again only for
    // a time later than its last reading and the time passed since, as the steady clock measures
    // it (how long, not when): a change made since has no later time.
    bool Within(const timespec& t) {
        if (!After(t, start)) return false;
        if (!After(t, Later(now, std::chrono::steady_clock::now() - read))) return true;
        if (timespec got {}; Read(got)) {
            if (After(got, now)) now = got;
            read = std::chrono::steady_clock::now();
        }
        return !After(t, now);
    }
    // Whether the status `st` is the one this removal gave a file in removing another link of it,
    // or the folder whose times it sets.
    bool Own(const struct stat& st) const {
        if (st.st_dev == timedAt.dev && st.st_ino == timedAt.ino) return true;
        if (unlinked.empty()) return false;
        const auto it = unlinked.find({st.st_dev, st.st_ino});
        return it != unlinked.end() && !After(st.st_ctim, it->second);
    }
};

// A folder being emptied.
struct Level {
    std::string name;               // in the folder above: the paths of messages are made of these
    std::vector<std::string> names; // of its last reading, removed up to `next`
    size_t next = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;          // -1 while closed
    int unread = 0;       // why it could not be read, where it could not: it is removed only where empty
    bool read = false;    // since it was opened: what a reading finds now was put there meanwhile
    bool changed = false; // changed during the removal, as its first reading found: each name looked at
    bool kept = false;    // an entry of it could not be removed: it is left, and what holds it
};

// Removes the folder `name` of `dir`, which could not be opened or read (`err`), where it is empty
// and the folder above allows, as `rm -rf` removes it: 0 when it is gone, ENOTDIR where a file
// stands at the name now; else why not: `err` where it holds something, as that kept it from being
// emptied, or why the folder above refused. The folder a link led to (".") is left: `err`.
int RemoveUnread(int dir, const std::string& name, int err) {
    if (name == ".") return err;
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    return errno == ENOTEMPTY || errno == EEXIST ? err : errno;
}

// Removes the file `name` of `dir`, `st` its status as looked at: 0 when it is gone, else the
// errno. Where it has other links, the status time that the removal gives them is noted
// (Removal::unlinked), read from the file itself, held for it.
int RemoveFile(int dir, const std::string& name, const struct stat& st, Removal& r) {
    const int held = st.st_nlink > 1 ? ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    const bool removed = ::unlinkat(dir, name.c_str(), 0) == 0;
    const int err = removed || errno == ENOENT ? 0 : errno;
    if (removed) r.Removed(dir);
    struct stat after {};
    if (!err && held >= 0 && ::fstat(held, &after) == 0 && after.st_nlink > 0)
        r.unlinked[{after.st_dev, after.st_ino}] = after.st_ctim;
    else if (!err && !r.unlinked.empty())
        r.unlinked.erase({st.st_dev, st.st_ino});
    if (held >= 0) ::close(held);
    return err;
}

// Begins the removal of the entry `l.name` of `dir`, never following a link: what stands at the
// name is looked at without following it, and a folder is opened with O_NOFOLLOW, so that one
// replaced by a link meanwhile is removed as the link it has become. What is no folder is removed
// (0, `l.fd` -1), or left where `folderOnly` (ENOTDIR); a folder is opened into `l`, to be emptied
// (0, `l.fd` open), unless it is the root (kRoot); one that cannot be opened is removed where it is
// empty (RemoveUnread). Else the errno; an entry gone meanwhile is removed. `listed`: the name comes
// from the first reading of a folder changed meanwhile, and is one of the removal's changes where
// its own status changed meanwhile too, not by the removal itself (kPastBound past them); so is
// each look again at a name changed meanwhile (kTreeKeptChanging past them).
int Begin(int dir, Level& l, bool folderOnly, bool listed, Removal& r) {
    for (bool again = false;; again = true) {
        if (again && ++r.changes > kChanges) return kTreeKeptChanging;
        struct stat st {};
        if (::fstatat(dir, l.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
        if (listed && !again && !r.Own(st) && r.Within(st.st_ctim) && ++r.changes > kChanges)
            return kPastBound;
        if (!S_ISDIR(st.st_mode)) {
            if (folderOnly) return ENOTDIR;
            const int err = RemoveFile(dir, l.name, st, r);
            if (err == EISDIR) continue; // a folder put there meanwhile
            return err;
        }
        const int fd = ::openat(dir, l.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return 0;
            if (errno == ENOTDIR || errno == ELOOP) continue; // no folder any more
            if (const int err = RemoveUnread(dir, l.name, errno); err != ENOTDIR) return err;
            continue;
        }
        // The root is known as it is opened, however the path came to it: nothing can put it
        // there after this look.
        const int err = ::fstat(fd, &st) != 0                                            ? errno
                        : st.st_dev == r.root.st_dev && st.st_ino == r.root.st_ino ? kRoot
                                                                                       : 0;
        if (err) {
            ::close(fd);
            return err;
        }
        l.fd = fd;
        l.dev = st.st_dev;
        l.ino = st.st_ino;
        l.names.clear();
        l.next = 0;
        l.unread = 0;
        l.read = l.changed = l.kept = false;
        return 0;
    }
}

// Opens again the folder `l`, closed on the way down, as the one above the folder open as
// `below`: 0, or kMoved where that is another folder now (`below` was moved out of it
// meanwhile), nothing in it removed; else the errno of opening it. `ofBelow`: the failure concerns
// `below` (moved, or no longer to be looked through: its search permission taken), not `l`.
int Reopen(int below, Level& l, bool& ofBelow) {
    const int fd = ::openat(below, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        const int look = ::openat(below, "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ofBelow = look < 0;
        if (look >= 0) ::close(look);
        return err;
    }
    struct stat st {};
    const int err = ::fstat(fd, &st) != 0 ? errno : st.st_dev != l.dev || st.st_ino != l.ino ? kMoved : 0;
    ofBelow = err == kMoved;
    if (err)
        ::close(fd);
    else
        l.fd = fd;
    return err;
}

// The path of the entry `name` of the folder levels[depth - 1] as shown, `shown` naming the
// first folder: made only for a message, so that a level keeps its name alone.
std::string ShownPath(const std::string& shown, const std::vector<Level>& levels, size_t depth,
                      const std::string& name) {
    if (depth == 0) return shown;
    std::string path = shown;
    const auto add = [&](const std::string& n) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += n;
    };
    for (size_t i = 1; i < depth; ++i) add(levels[i].name);
    add(name);
    return path;
}

// What of its entry RemoveEntry removes.
enum class First {
    Any,      // the entry, whatever it is
    Folder,   // the entry where it is a folder (the path named a folder), else nothing (ENOTDIR)
    Contents, // what the folder holds, the folder left (one that a link led to)
};

// Removes the entry `name` of `dir` (a folder with all it holds) as `first` has it, shown as
// `shown`: 0, else the reason, `where` naming the entry it concerns. Depth first, without
// recursion: each folder is read whole, its names removed, and read again until none is left (a
// folder read while entries go may skip some), then removed from the folder above. An entry that
// cannot be removed is left, and the folders that hold it, and the removal goes on with the rest,
// as `rm -rf` goes on: the first such failure is the answer, unless the removal stops short of the
// end (the root met, a folder moved out, another program's changes past the bound, a folder above
// that cannot be opened again), which is.
int RemoveEntry(int dir, const std::string& name, First first, const std::string& shown, std::string& where) {
    std::vector<Level> levels; // the folders being emptied, from the first down
    struct CloseAll {
        std::vector<Level>& levels;
        ~CloseAll() {
            for (const Level& l : levels)
                if (l.fd >= 0) ::close(l.fd);
        }
    } closeAll{levels};
    Removal r;
    int failed = 0; // the first failure gone on past
    // The one place where the entry a failure concerns is named: `entry` of the folder
    // levels[depth - 1]. The removal stops at it (its reason returned), or goes on (0), the folder
    // holding the entry left.
    const auto stop = [&](size_t depth, const std::string& entry, int err) {
        where = ShownPath(shown, levels, depth, entry);
        return err;
    };
    const auto fail = [&](size_t depth, const std::string& entry, int err) {
        if (depth == 0 || err == kRoot || err == kTreeKeptChanging) return stop(depth, entry, err);
        if (!failed) failed = stop(depth, entry, err);
        levels[depth - 1].kept = true;
        return 0;
    };
    if (::stat("/", &r.root) != 0) return stop(0, name, errno);
    const auto above = [&] { return levels.empty() ? dir : levels.back().fd; };
    // Removes an entry of the deepest folder, or enters it where it is a folder.
    const auto begin = [&](Level l, bool listed) {
        if (const int err = Begin(above(), l, levels.empty() && first != First::Any, listed, r))
            return err == kPastBound ? stop(levels.size() - 1, levels.back().name, kTreeKeptChanging)
                                     : fail(levels.size(), l.name, err);
        if (l.fd < 0) return 0;
        levels.push_back(std::move(l));
        if (levels.size() > kOpenFolders) {
            Level& far = levels[levels.size() - 1 - kOpenFolders];
            if (far.fd >= 0) ::close(far.fd);
            far.fd = -1;
        }
        return 0;
    };
    Level top;
    top.name = name;
    if (const int err = begin(std::move(top), false)) return err;
    if (!levels.empty()) r.Start(levels.back().fd); // the removal begins: the times are read from here
    while (!levels.empty()) {
        Level& l = levels.back();
        if (l.next < l.names.size()) {
            Level entry;
            entry.name = l.names[l.next++];
            if (const int err = begin(std::move(entry), l.changed)) return err;
            continue;
        }
        // Read again until empty; not where something in it was left.
        if (!l.kept && !l.unread) {
            l.unread = ReadNames(l.fd, l.names);
            l.next = 0;
            if (!l.unread && !l.names.empty()) {
                // Another program's: what a reading again finds; and, of what a first reading of a
                // folder changed since the removal began finds, each name changed since as well
                // (Begin): the folder looked at after the reading, so as to see what it found.
                if (std::exchange(l.read, true)) {
                    if ((r.changes += l.names.size()) > kChanges)
                        return stop(levels.size() - 1, l.name, kTreeKeptChanging);
                    l.changed = false;
                } else {
                    struct stat st {};
                    l.changed = ::fstat(l.fd, &st) != 0 || r.Within(st.st_ctim);
                }
                continue;
            }
        }
        // Emptied, or left: its entries done, it is removed from the folder above, opened again
        // first where it was closed.
        Level done = std::move(l);
        levels.pop_back();
        bool ofBelow = false;
        const int reopened = levels.empty() || levels.back().fd >= 0 ? 0 : Reopen(done.fd, levels.back(), ofBelow);
        ::close(done.fd);
        done.fd = -1;
        // Named: the folder climbed from, where the failure is its own; else the folder above,
        // which could not be opened again.
        if (reopened) return ofBelow ? stop(levels.size(), done.name, reopened)
                                     : stop(levels.size() - 1, levels.back().name, reopened);
        if (done.kept) { // what it holds was named
            if (levels.empty()) break;
            levels.back().kept = true;
            continue;
        }
        if (levels.empty() && first == First::Contents) {
            if (done.unread) return stop(0, done.name, done.unread);
            break;
        }
        int err = done.unread ? RemoveUnread(above(), done.name, done.unread) : 0;
        if (!done.unread) {
            if (::unlinkat(above(), done.name.c_str(), AT_REMOVEDIR) == 0)
                r.Removed(above());
            else if (errno != ENOENT)
                err = errno;
        }
        if (!err) continue;
        // Filled again, or something else put at the name, meanwhile: begun again.
        if (err != ENOTEMPTY && err != EEXIST && err != ENOTDIR) {
            if (const int stopped = fail(levels.size(), done.name, err)) return stopped;
            continue;
        }
        if (++r.changes > kChanges) return stop(levels.size(), done.name, kTreeKeptChanging);
        if (const int stopped = begin(std::move(done), false)) return stopped;
    }
    return failed;
}

// Removes what the folder that `path` leads to holds, by the walk's rule, and leaves the folder,
// which the path cannot remove; `shown` names it. For a path of a link to a folder, named with a
// closing slash (`link`: the link's folder and name as the path's walk found them), and for "/".
// Once it is emptied, a link still there is named as `rm -rf` names it ("Not a directory"); one
// that went with the rest (a link to a folder that held it) names nothing any more.
std::string RemoveContents(const std::string& path, const std::string& shown, const Place* link) {
    Place to;
    if (const int err = Walk(path, Want::Folder, false, to))
        return err == ENOENT ? "" : Message(err == ENOTDIR ? shown : to.shown, err);
    std::string where;
    if (const int err = RemoveEntry(to.dir, ".", First::Contents, shown, where)) return Message(where, err);
    struct stat st {};
    if (link && ::fstatat(link->dir, link->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return "";
    return Message(shown, ENOTDIR);
}

} // namespace

std::string RemoveTree(const std::string& path) {
    if (path.empty()) return Message(path, ENOENT);
    // The last name, and the folder it is in as the caller wrote it; closing slashes make the path
    // name a folder, as they do for `rm -rf`.
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const size_t slash = path.rfind('/', end - 1), from = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(from, end - from);
    if (name == "." || name == "..") return Message(path, EINVAL);
    if (name.empty()) return RemoveContents(path, path, nullptr); // "/", refused as it is opened
    const bool folder = end < path.size();
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    Place at;
    if (const int err = Walk(parent, Want::Folder, false, at))
        return err == ENOENT || err == ENOTDIR ? "" : Message(at.shown, err); // nothing there to remove
    at.name = name;
    // The last name as messages show it, its closing slashes kept.
    const std::string shown = (slash == std::string::npos ? name : Join(at.shown, name)) + path.substr(end);
    struct stat st {}, above {};
    if (::fstatat(at.dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? "" : Message(shown, errno);
    if (S_ISLNK(st.st_mode)) {
        if (::fstat(at.dir, &above) != 0) return Message(shown, errno);
        if (ForeignLink(st, above)) return Message(shown, kForeignLink);
    }
    // A link there is followed by the rule, as the walk follows a link on the way.
    if (folder && S_ISLNK(st.st_mode)) return RemoveContents(path, shown, &at);
    if (folder && !S_ISDIR(st.st_mode)) return Message(shown, ENOTDIR);
    std::string where;
    const int err = RemoveEntry(at.dir, name, folder ? First::Folder : First::Any, shown, where);
    return err ? Message(where, err) : "";
}

} // namespace tam::paths
