// File access for the files beside the executable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// Reads at most `limit` bytes from the start of a file; nullopt when it cannot be opened or read.
std::optional<std::vector<unsigned char>> ReadFileBytes(const std::string& path, std::size_t limit);

/// Reads a whole text file; nullopt when it cannot be opened or read. Files larger than
/// `limit` bytes are refused, so a runaway file cannot eat the memory.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit = 64u << 20);

/// Replaces a file's content in one step: the bytes go to a temporary file in the same
/// folder, which is flushed to disk and then renamed over the old one. A crash, a kill or a
/// full disk leaves either the old or the new content, never a mix. False when it failed;
/// the old file is then untouched and no temporary file is left behind. Where no temporary
/// file can be made (a folder that is not writable) a writable file is written in place.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

/// Folder part of a path, with the trailing separator ("/a/b/game" gives "/a/b/").
std::string FolderOf(const std::string& path);

/// The folder the game writes its files to, with the trailing separator: for now the
/// executable's own folder.
std::string SaveFolderFor(const std::string& exe_path);

/// Full path of the running executable.
std::string ExecutablePath();
