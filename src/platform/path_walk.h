#pragma once
// The walk of a path that every writer of the system takes to the file or folder it writes: the
// saves and appends (text_file.h), the registry's lock and folder, the documents folders. One rule
// for links and missing folders, written once.
//
// The path is walked a name at a time from "/" or the working folder, each name opened without
// following it, so that every link met (a folder's, one within the text of another link, the
// file's own name) is seen and followed here, and only as this rule has it: a link in a sticky
// folder that anyone may write (the temporary folder, a shared one) is followed only when it is
// the writing user's or the folder owner's. Another user may have put it there to steer the write
// onto a file of the writer's, so it is refused wherever it stands in the path ("<link>: a link in
// a shared folder that belongs to another user is not followed") and nothing behind it touched.
// That is stricter than the system's own protection of such links, which covers only the last
// name of a path, and only where the machine turns it on. A missing folder is made, where the
// caller asks for it, only where `mkdir -p` would make it: a name of the path as given, never one
// from a link's text (a folder linked to a drive not mounted stays missing, and the write says so,
// instead of filling a folder that the drive hides once mounted).
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tam::paths {

// Why a write is refused, besides the system's reasons (errno values, all positive).
constexpr int kNotRegular = -1;  // a device, a FIFO, a socket
constexpr int kFolder = -2;      // the path names a folder where a file is wanted
constexpr int kForeignLink = -3; // a link the rule above does not follow
constexpr int kInUse = -4;       // another program holds the file's lock
constexpr int kKeptChanging = -5;
constexpr int kChanged = -6; // the name changed since the walk (a link or another file put there): walked again
constexpr int kMoved = -7;   // a folder being removed was moved out of its folder meanwhile (RemoveTree)
constexpr int kTreeKeptChanging = -8; // another program kept changing a tree being removed (RemoveTree)
constexpr int kRoot = -9;             // a folder to remove is the root, "/", however the path led to it (RemoveTree)

// "<path>: <why>", the system's words for its own reasons.
std::string Message(const std::string& path, int err);

// Where a walk led: the folder open, and the name of the file in it (made or not); `shown` is the
// file's path for messages (the caller's own text until a link is followed, then the path the
// links made), or the link or folder where the walk stopped.
struct Place {
    int dir = -1;
    std::string name, shown;
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();
};

// Walks `path` to the file it names and runs `act` in the folder it leads to: `act` answers 0, a
// reason, or kChanged when the name changed under it, which walks the path again, a few times,
// then gives up ("<path>: the file kept changing; nothing was written": a save's, an append's and
// the registry's lock's words alike). A path that names a folder (a closing slash, ".", "..") is
// refused ("<folder>: is a folder, not a file"). `makeFolders` makes the missing folders of the
// path by the rule above. "" when done, else the message.
std::string AtFile(const std::string& path, bool makeFolders, const std::function<int(const Place&)>& act);

// Makes the folder `path` and those missing before it, by the same walk and rule: "" when it is
// there afterwards, else why not.
std::string MakeFolders(const std::string& path);

// Opens the regular file `name` of `dir` as a walk left it, `flags` giving the access (with
// O_CREAT, made with `mode` when missing), never following a link, waiting for a FIFO's reader or
// taking a terminal. 0 with `fd` open (-1 when there is no file and no O_CREAT), `st` its status
// and `created` telling whether this call made it; kFolder or kNotRegular for what it will not
// open; kChanged when the name changed meanwhile; else the errno.
int OpenRegular(int dir, const std::string& name, int flags, mode_t mode, int& fd, struct stat& st, bool& created);

// One write's wait for the lock of the file it writes (a save written in place, an append, the
// registry's lock): 5 s in all from the first time it waits, however many times the file is opened
// and locked again meanwhile (a name that another program keeps pointing at a fresh file it
// holds), and across the walks again of AtFile. Made once per write, before its AtFile, and
// handed to every LockForWriting and OpenHeld of that write: every writer shares the one rule.
class LockWait {
public:
    // When the wait ends: 5 s after the first call.
    std::chrono::steady_clock::time_point Until();

private:
    std::optional<std::chrono::steady_clock::time_point> until_;
};

// Takes the exclusive lock of the open file `fd` that writers of the program hold while they write
// it. Another program may hold it for as long as it likes (a reader's shared lock): this waits
// until `wait` ends, as long as the program's own writers ever hold it, then gives up (once it has
// ended, the lock is tried once). 0 once held, or where the file system has no locks; else kInUse.
int LockForWriting(int fd, LockWait& wait);

// OpenRegular, then LockForWriting, again until the file held is the one at the name: another may
// have removed or replaced it while this one waited for its lock (a lock file removed by its
// holder, a log made anew). All of it within `wait`: a name that keeps changing to files another
// program holds is given up when the wait ends ("is in use by another program"). As OpenRegular
// answers; `st` is the held file's status.
int OpenHeld(int dir, const std::string& name, int flags, mode_t mode, LockWait& wait, int& fd, struct stat& st,
             bool& created);

// Removes `path` and, where it is a folder, all it holds, as `rm -rf` does: "" when it is gone (or
// was never there), else why not ("<path>: <why>"). An entry it cannot remove is left, with the
// folders that hold it, and the removal goes on with the rest, as `rm -rf` goes on; a folder it
// cannot open or read is removed where it is empty and the folder above allows, as `rm -rf` removes
// it, else left ("<folder>: Permission denied"). The answer names the first entry left so, unless
// the removal stopped short of its end (the root, a folder moved, another program's changes, all
// below), which it names instead. The folders before its last name are walked as every writer walks
// them, by the rule above: a link met there that the rule does not follow is refused, naming it,
// and nothing behind it touched. The last name and all under it are removed by file descriptor,
// each entry by its name in its folder as opened, and no link among them is ever followed: a link
// is removed itself, not what it names, and a folder replaced by a link meanwhile is not entered.
// The last name, should it be a link the rule does not follow, is refused as well, as a writer
// would refuse it; links within the tree are only removed. A path ending in "." or ".." is refused.
// The root folder is never emptied, however the path leads to it ("/", a link to it named with a
// closing slash, a folder of the tree it is mounted on): it is known by its device and inode as it
// is opened, and the removal stops there, nothing in it removed ("<path>: the root folder ("/") is
// never removed"), as `rm -rf` refuses it. A path ending in a slash names a folder, as it does for
// `rm -rf`: a file there, or a link to one, is left, and said so ("<path>/: Not a directory") where
// `rm -rf` leaves it silently, with status 0; a link to a folder there is followed by the rule, and
// what that folder holds removed, the folder and the link left ("<path>/: Not a directory" once it
// is emptied, nothing where the link went with the rest: a link to a folder that held it; a failure
// within names its entry by way of "<path>/"); a link that leads nowhere names nothing to remove. A
// tree of any depth is removed, with a few descriptors (the deepest 16 folders being emptied held
// open, not one a level): a folder above them is opened again on the way back up, from the folder
// below it, only where it is still the folder that was left (the same device and inode): where
// another program has moved the folder below elsewhere meanwhile, the removal stops there and
// leaves the rest, naming the folder moved by its path as the removal met it ("<folder>: moved
// elsewhere during the removal; the rest was left"); a folder above that cannot be opened again is
// named itself, and the folder below where it can no longer be climbed out of (its search
// permission taken). What another program changes in the tree meanwhile is taken in (a folder
// filled again read again, a folder or a link put at a name looked at again), up to 10,000 changes
// in all across the whole removal, however they are spread over its folders and however far ahead
// of the removal they are made: each name found in a folder read again, put there after it was
// read, is one; so is each name found as a folder is first read where the folder's status and the
// name's own both changed after the removal began (made, filled or moved in meanwhile), each look
// again at a name, and each folder filled again as it was removed. A change that adds nothing (a
// folder's mode changed, a name of it removed or renamed, another removal of the same tree) counts
// for no more than the names it changed, and the removal's own changes for none (the status time
// that a file's other links take as it removes one, the times it sets, below). The times are those
// of the tree's own file system, whatever the machine's clock says of them (a network share whose
// server's clock differs): the removal reads the file system's time from the top folder, setting
// its access and modification times to now as `touch` does, also where the top is left (a path
// ending in a slash, an entry in it that could not be removed) and on a file system mounted
// `noatime`. Where the top's times may not be set (another user's folder that the user may not
// write, one made immutable), nothing in it can be removed either, and the time is read from the
// first folder in it, on the same file system, whose times may be set, setting those instead; where
// there is none (a file system mounted read-only, no folder in the top that the user may write, the
// user's own folders lying deeper, in another user's), the machine's clock stands in, and the bound
// holds there only with that clock in step with the file system's. Where that clock is behind, the
// removal's first removal of an entry tells by how much (the status time that the file system gives
// the folder the entry was in), and from then on it counts only what lies later than its start by
// more than that. A status of a time later than the file system's now counts for nothing: that is a
// file system written by a clock ahead of its own (a clock stepped back since, a disk from another
// machine), not a change made meanwhile; but one that this clock has reached by the time the walk
// comes to it cannot be told from a change made meanwhile, and counts as one. Past them the removal
// stops, leaving the rest ("<folder>: another program kept changing the tree during the removal;
// the rest was left"). A tree nobody changes meanwhile is removed whole, however large, whatever
// the machine's clock says of its times, but for two cases. Where that clock stands in and is
// behind, more than 10,000 names changed just before the removal began (within the file system's
// grain of time, a tick of its clock, and the moment the first removal takes), or as many on the
// walk's way down to its first removal changed about as long before it began as the clock is
// behind, may be taken for changes made meanwhile. And one whose times are ahead of its file
// system's clock is removed whole only where the walk comes to them before that clock does: where
// more than 10,000 of its names, and their folders, are ahead by less than the removal lasts (a
// clock stepped back a second before), it may be given up as one that another program kept
// changing. What it holds in memory grows with the depth and with the size of the folders on the
// way: every name of every folder from the path's down to the one being emptied, each folder's
// names read whole; and with the files of more than one link of which it has removed one and not
// yet the last.
std::string RemoveTree(const std::string& path);

} // namespace tam::paths
