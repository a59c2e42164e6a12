#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// A new, empty file with the extension Ext (including its point) in a folder of TempFolder that only
// the user can enter; the file is created under its unique name in one step (O_EXCL, mode 0600), so
// no other process can take or foresee the name. The caller writes it and deletes it when done.
// Raises EFCreateError when no file can be created there, EArgumentException for an Ext that holds
// a path delimiter.
std::string NewTempFileName(std::string_view Ext);
// The user's own folder below TempFolder (mode 0700, with a trailing delimiter) in which
// NewTempFileName creates its files: only the user's processes can put anything there.
std::string PrivateTempFolder();
// True when a temporary file can be created in the folder (it is deleted again).
bool IsFolderWritable(const std::string& Folder);
// True when the file does not exist or can be opened for writing (it is closed again at once).
bool IsFileWritable(const std::string& FileName);
// False for a network path ("//server/share" or "\\server\share", or a folder on a network file
// system such as NFS or SMB); true for a relative name and for local file systems.
bool IsLocalDrivePath(const std::string& FileName);
// The path checked component by component on disk: a folder gets a trailing delimiter, a missing
// component or a file in the middle of the path gives an empty text.
std::string LongPathFromShort(const std::string& Path);
// The absolute, normalised path ("." and ".." resolved), checked as LongPathFromShort does; the
// absolute path itself when it does not exist (yet).
std::string ExpandLongFileName(const std::string& FileName);

}  // namespace kv::base
