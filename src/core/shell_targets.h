// What the engine hands to the desktop's opener (platform/shell_open.h): the
// System command's web addresses and files, and the save folder for the F1
// key. Only http and https addresses go out; a file is opened only when its
// real path lies inside the folder it belongs to (the game folder, or the
// disc the game names) and it is neither a program nor a launcher entry.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The address to hand over (UTF-8) for a target beginning with "http": only
// "http://" or "https://" followed by at least one byte, with no control
// characters; empty when refused.
std::string CheckedWebAddress(std::string_view cp932Target);

// The real path (UTF-8) of the file a target names below a folder (CP932;
// "." is the game folder): the target's separators may be '\' or '/', its
// components are matched ignoring case. Empty when the target is empty,
// holds a ".." component, does not exist, resolves (through symbolic links)
// outside the folder, is an executable file, a ".desktop" file, or anything
// but a file or a folder.
std::string CheckedOpenFile(std::string_view cp932Folder, std::string_view cp932Target);

// The System command's "OPEN:" target: a web address, else a file of the game
// folder; when that file cannot be opened and both label and cdPath are given,
// cdPath on the mounted disc whose volume label is label. cdRoot is put before
// the system files the disc is found in (tests). True when something was
// handed to the opener. A refused target gives one line on stderr.
bool OpenShellTarget(std::string_view cp932Target, std::string_view label, std::string_view cdPath,
                     const std::string& cdRoot = "");

// Opens the save folder (F1). False, with one line on stderr, when there is
// none on disk or it cannot be handed over.
bool OpenSaveFolderInShell();

}  // namespace orv
