#pragma once
// Whole-file text reads and atomic text saves, shared by every reader and writer of the system.
#include <string>

namespace tam {

// Writes `text` (any bytes: the image files are saved through it too) as the file `path`: into
// a new file beside it, renamed over the target only when complete, so a failed save leaves the
// previous file as it was, and a save ended at any moment leaves the old file or the new one
// and nothing beside: the new file has no name before the instant of the rename where the file
// system allows, the process's exit removes its temporary files, and a temporary file left by a
// process killed meanwhile is removed by the next save of the file.
// The path is walked a name at a time and all the work done in the folder it leads to, so that
// every link met (a folder's, one within the text of another link, the file's own name) is seen.
// As a plain write would: a file its user may not write is refused, and through a link the file
// it names is written (made when missing), except a link in a sticky folder that anyone may write
// which is neither the saving user's nor the folder owner's: wherever it stands in the path, it is
// refused ("<link>: a link in a shared folder that belongs to another user is not followed") and
// nothing behind it touched, as hardened systems refuse to follow it, whatever this machine's
// setting. `createFolder` makes the missing folders of the path as the walk meets them, under
// the same rule. What is not a regular file is refused and left alone: a folder ("<path>: is a
// folder, not a file", a path ending in a slash among them), a device or a FIFO ("<path>: not a
// regular file"). The replaced file's owner, group, mode and extended attributes (its ACL among
// them) are kept, read from that very file: a name that changes meanwhile (a link put in its
// place, another file) is resolved again, a few times, then given up ("<path>: the file kept
// changing during the save; nothing was written").
// Where the new file cannot be given them, or cannot be made beside the target, or the rename is
// refused, or the file has other hard links, the file itself is written instead, under its lock
// (flock) so that saves of it take turns, its room reserved first past its end (so that a full
// disk keeps the old text where the file system can tell beforehand). Another program may hold
// that lock (a reader's shared lock): the save waits for it a few seconds, then is refused
// ("<path>: is in use by another program"), the old text kept.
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

// Appends `text` to the file `path`, made when missing (the log, which is only ever appended to).
// Its path is walked as a save's is, under the same rule for links in shared folders, missing
// folders made on the way where `createFolder` says so, and what is not a regular file is refused
// in the same words; SIGXFSZ is held as a save holds it, so that the file size limit fails the
// append ("File too large") instead of ending the process.
SaveOutcome AppendTextFile(const std::string& path, const std::string& text, bool createFolder = false);

// The whole content of a file; false (with the failure's description) when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& content, std::string& error);

} // namespace tam
