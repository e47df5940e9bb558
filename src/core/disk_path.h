// The disk boundary. Engine paths are CP932 bytes written the Windows way
// ("Data\BG01.PNG"); the disk is UTF-8 and case-sensitive. Every file the
// engine touches on disk goes through these routines: '\' becomes '/'
// (character-aware), the path is converted to UTF-8, tried as given and, when
// that fails, resolved one component at a time ignoring ASCII case. Folder
// listings are cached; the engine's own creations and deletions refresh them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The UTF-8 form of an engine path with '/' separators, not resolved.
std::string DiskPathFromEngine(std::string_view cp932Path);

// The UTF-8 path of an existing file or folder named by the engine path in
// any ASCII case, or the unresolved form when nothing matches.
std::string ResolveDiskPath(std::string_view cp932Path);

// Opens a file with an fopen mode (regular files only, as OpenRegularFile).
// Reading modes resolve the whole path; writing modes ("w", "a", "+") resolve
// the folders and create the last component as given.
FILE* OpenDiskFile(std::string_view cp932Path, const char* mode);

// Opens a file named by a UTF-8 disk path (already resolved) with an fopen
// mode, regular files only: the open does not wait (a FIFO with no writer, a
// device), anything but a regular file is refused with a line on stderr. A
// failure records its cause (core/file_failure.h). dirFd, when not -1, is the
// folder a relative path is taken from.
FILE* OpenRegularFile(const std::string& utf8Path, const char* mode, int dirFd = -1);

// Replaces a file as a whole: the bytes go to a temporary file in the same
// (resolved) folder, which is flushed, synced and renamed over the old file,
// so a failed write leaves the old file as it was. True on success.
bool WriteDiskFileAtomically(std::string_view cp932Path, const void* bytes, size_t length);

// Deletes a file (resolved like a read). True on success.
bool DeleteDiskFile(std::string_view cp932Path);

// True when the path names an existing file or folder. The last component may
// hold the wildcards '*' and '?', which match any name of that folder.
bool DiskPathExists(std::string_view cp932Path);

// Creates a folder and the folders above it that are missing (each existing
// level resolved ignoring case). True when the folder exists afterwards.
bool CreateDiskFolders(std::string_view cp932Path);

// Names (UTF-8) in a folder given as a UTF-8 disk path, sorted ignoring ASCII
// case; "." and ".." are left out. Empty when the folder cannot be read.
std::vector<std::string> ListDiskFolder(const std::string& utf8Folder);

// Whether two disk names (UTF-8) are equal ignoring ASCII case, as the
// resolution above matches them.
bool EqualDiskNames(std::string_view a, std::string_view b);

// Forgets every cached folder listing (after files were made outside the engine).
void InvalidateDiskListings();

}  // namespace orv
