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
// nothing behind it touched. That is the save's own rule, stricter than the system's (which
// covers only the last name of a path, where the machine turns it on): path_walk.h, shared by
// every writer. `createFolder` makes the missing folders of the path as the walk meets them,
// where `mkdir -p` would: those the path names, never those a link's text names (behind a link
// whose target is missing the save says the folder is missing). What is not a regular file is
// refused and left alone: a folder ("<path>: is a folder, not a file", a path ending in a slash
// among them), a device or a FIFO ("<path>: not a regular file"). The replaced file's owner, group, mode and extended attributes (its ACL among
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

// Appends `text` to the file `path`, made when missing (the log, which is only ever appended to),
// whole or not at all: the file size limit and the room on the disk are checked first, so that
// either refuses the text before anything is written ("<path>: File too large", "<path>: No space
// left on device"), and what a failed write put there all the same is cut off again (a file the
// append made is removed), so the file is as it was. Only where another program appends to it
// meanwhile without taking the file's lock does such a part stay, before that program's text,
// which is never cut. Appends of one file take turns under that lock, as in-place saves do,
// waiting for another program's as they do. Its path is walked as a save's is, under the same
// rule for links and missing folders, what is not a regular file is refused in the same words,
// and SIGXFSZ is held as a save holds it.
SaveOutcome AppendTextFile(const std::string& path, const std::string& text, bool createFolder = false);

// The whole content of a file; false (with the failure's description, in the save's words for a
// folder: "<path>: is a folder, not a file") when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& content, std::string& error);

} // namespace tam
