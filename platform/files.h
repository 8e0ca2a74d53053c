// File access, and the two folders of the game: the one it reads from and the one it writes to.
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

/// Replaces a file's content in one step: the bytes go to a temporary file of a name no other
/// writer uses, made new in the same folder, which takes the old file's mode, is flushed to disk
/// and then renamed over the old one, and the folder is flushed after the rename. A crash, a kill, a power cut or a full disk leaves either the old
/// or the new content, never a mix. False when it failed; the old file is then untouched and
/// no temporary file is left behind. A link in the file's place is replaced, never written
/// through. Where no temporary file can be made (a folder that is not writable) a writable
/// plain file is written in place; a link or anything else there is then left alone.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

/// Folder part of a path, with the trailing separator ("/a/b/game" gives "/a/b/").
std::string FolderOf(const std::string& path);

/// The file that, beside the executable, keeps the game portable: it then reads and writes
/// everything in the executable's own folder. The build folder has one; an install has none.
inline constexpr const char* kPortableMarker = "volkarin.portable";

/// True when the portable marker sits beside the executable.
bool IsPortable(const std::string& exe_path);

/// The folder the game reads its files from (questions, sums, cues, home page), with the
/// trailing separator: the executable's folder when portable; installed, <prefix>/share/volkarin/
/// found from <prefix>/bin/ (so the install can move), or the executable's folder when that
/// is missing.
std::string DataFolderFor(const std::string& exe_path);

/// The folder the game writes its files to (records, kept game, contest page, its lock), with
/// the trailing separator: the executable's folder when portable, otherwise the player's
/// $XDG_DATA_HOME/volkarin/ (~/.local/share/volkarin/ by default). Created, with mode 0700 and
/// any missing parents, when it does not exist yet; whether that worked, SaveFolderUsable says.
std::string SaveFolderFor(const std::string& exe_path);

/// True when files can be made and replaced in `folder`.
bool SaveFolderUsable(const std::string& folder);

/// Full path of the running executable.
std::string ExecutablePath();
