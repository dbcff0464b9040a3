#pragma once
// Whole-file text reads and atomic text saves, shared by every reader and writer of the system.
#include <sys/types.h>

#include <string>

namespace tam::paths {
class LockWait;
}

namespace tam {

// Writes `text` (any bytes: the image files are saved through it too) as the file `path`: into
// a new file beside it, renamed over the target only when complete, so a failed save leaves the
// previous file as it was, and a save ended at any moment leaves the old file or the new one
// and, at most, a hidden temporary file beside until the next save of the file. Where the file
// system makes unnamed files, the new file has no name while it is written: a new target is
// linked under its own name once complete; one that replaces a file is linked first under a
// hidden name beside it (`.<name>.<hex>.tmp`), then renamed over it, so that a process killed
// between the two leaves that name. Where the file system makes none, the new file has such a
// name from the start. The process's exit removes its temporary files, and a temporary file left
// by a process killed meanwhile is removed by the next save of the file.
// The path is walked a name at a time and all the work done in the folder it leads to, so that
// every link met (a folder's, one within the text of another link, the file's own name) is seen.
// As a plain write would: a file its user may not write is refused, and through a link the file
// it names is written (made when missing), except a link in a sticky folder that anyone may write
// which is neither the saving user's nor the folder owner's: wherever it stands in the path, it is
// refused ("<link>: a link in a shared folder that belongs to another user is not followed") and
// nothing behind it touched. That is the save's own rule, stricter than the system's (which
// covers only the last name of a path, where the machine turns it on): path_walk.h, shared by
// every writer. `createFolder` makes the missing folders of the path as the walk meets them,
// where `mkdir -p` would: those the path names, never those a link's text names (behind a link
// whose target is missing the save says the folder is missing). What is not a regular file is
// refused and left alone: a folder ("<path>: is a folder, not a file", a path ending in a slash
// among them), a device or a FIFO ("<path>: not a regular file"). The replaced file's owner, group, mode and extended attributes (its ACL among
// them) are kept, read from that very file: a name that changes meanwhile (a link put in its
// place, another file) is resolved again, a few times, then given up ("<path>: the file kept
// changing; nothing was written").
// Where the new file cannot be given them, or cannot be made beside the target, or the rename is
// refused, or the file has other hard links, the file itself is written instead, under its lock
// (flock) so that saves of it take turns, its room reserved first past its end (so that a full
// disk keeps the old text where the file system can tell beforehand). A refused reservation
// leaves the file as it was, its modification time included: most file systems change nothing
// when they refuse (tmpfs, btrfs); those that set the time as they begin and keep what they
// reserved before the disk was full (ext4, XFS) have the time set back and that room freed by a
// writer who may set the time (the file's owner, root); another writer cannot set it back, and
// frees the room, the time being moved already (where it is not, the room stays reserved past the
// end instead, until the file's next write). Written so, a file may be seen part written, and a
// write that fails part way (or a kill) leaves it so. Another program may hold that lock (a
// reader's shared lock): the save waits for it 5 s in all, however often the file at the name
// changes meanwhile, then is refused ("<path>: is in use by another program"), the old text kept.
// A name that keeps changing otherwise is given up ("<path>: the file kept changing; nothing was
// written").
// A text longer than the process's file size limit (RLIMIT_FSIZE) is refused before anything is
// written, either way ("<path>: File too large"); the saving thread has SIGXFSZ blocked while it
// saves, and one its writes raise is taken back, so that a limit lowered during a save fails the
// save instead of ending the process. Other failures give the system's reason ("<path>: Permission
// denied"). A save reported done is on disk, its folder synced; should that last sync fail, the
// new file is in place but the failure is reported. A process forked while another thread saves
// may save and end as any other.
struct SaveOutcome {
    std::string error; // "" when saved, else the failure's description
};
SaveOutcome SaveTextFile(const std::string& path, const std::string& text, bool createFolder = false);
// The same save within `wait`, the wait for locks of a longer write that takes another lock first
// (the registry's: its lock file, then the file itself, 5 s in all).
SaveOutcome SaveTextFile(const std::string& path, const std::string& text, paths::LockWait& wait,
                         bool createFolder = false);

// Appends `text` to the file `path`, made when missing (the log, which is only ever appended to):
// the file size limit and the room on the disk are checked first, so that either refuses the text
// before anything is written ("<path>: File too large", "<path>: No space left on device"), the
// file left as it was, its modification time included where the file system leaves it or the
// writer may set it back (as for a save written in place; room a file system kept of the refused
// reservation stays past the end for the next entries). A file not there yet is made with the
// text whole (an unnamed file, named once written), so a refused first text leaves none, where
// the file system makes unnamed files; elsewhere the file is made first and stays, empty, when the
// text is refused. Nothing is ever cut from the file nor the file removed: another program may append to
// it at any moment without taking its lock (a shell's `>>`), and its text is never cut. So a write
// that fails part way all the same (a file system that reserves no room, a limit lowered during
// the append, a failing disk) leaves the part it wrote, an unfinished line; a text that is made
// of lines (ending with its line end, "\r\n" or "\n") is appended on a line of its own, its line
// end put first where the file's last line is unfinished (where the file may be read). Appends of
// one file take turns under that lock, as in-place saves do, waiting for another program's as
// they do (5 s in all). Its path is walked as a save's is, under the same rule for links and
// missing folders, what is not a regular file is refused in the same words, and SIGXFSZ is held
// as a save holds it.
SaveOutcome AppendTextFile(const std::string& path, const std::string& text, bool createFolder = false);

// The whole content of a file; false (with the failure's description, in the save's words for a
// folder: "<path>: is a folder, not a file") when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& content, std::string& error);

// The content of the open file `fd` from its offset to its end, however long it has grown
// meanwhile: 0, else the errno of the failure. `size`, its size in the status the caller has of
// it already, is the room made for it at first.
int ReadOpenFile(int fd, off_t size, std::string& content);

} // namespace tam
