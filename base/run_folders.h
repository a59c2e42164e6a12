#pragma once

#include <filesystem>
#include <string>

namespace kv::base {

// Folders that one process of the program or of a tool makes below the temp folder for its run: the
// temp folder of each CGI script run, with its parameter files ("kv-cgi-..."), and the browsers'
// profiles ("<program>-browser-..."). They may hold customer data (an invoice's PDF), so a run
// removes its own when it ends, and since a killed or crashed run cannot, every start removes those
// of this user's runs that ended.
// Each folder records its maker: process id, the process's start time (field 22 of
// /proc/<pid>/stat) and its pid namespace, so a process that later gets the same id is not taken
// for the maker, and a run seen from another namespace is left alone.
namespace RunFolders {

inline constexpr const char* kCGIPrefix = "kv-cgi-";
inline constexpr const char* kBrowserMark = "-browser-";

// A new folder (mode 0700) named prefix + six random characters in the temp folder, with the
// record of this process as its maker; empty when it cannot be made.
std::filesystem::path Make(const std::string& prefix);

// Adds a process that the maker started to work in the folder (a script and what it starts there) to
// the folder's record: the folder counts as running until the maker and every such process ended.
// False when the folder has no record or it cannot be written.
bool RecordHelper(const std::filesystem::path& folder, long pid);

// Removes a run folder together with what a browser of it made elsewhere in the temp folder (the
// folder of its singleton socket); true when the folder is gone.
bool Remove(const std::filesystem::path& folder);

// Whether the folder's maker has ended. A folder without a record is someone else's, or one still
// being set up, and counts as running; unless it holds nothing but the record being written and
// stayed unchanged far longer than making a folder takes: its maker was killed while making it.
bool MakerHasEnded(const std::filesystem::path& folder);

// Removes the run folders in tempFolder (the temp folder when empty) that belong to this user and
// whose maker has ended; returns how many. The record goes last, so a folder that could not be
// emptied (a browser of the ended run still writing) is tried again at the next start.
int RemoveAbandoned(const std::filesystem::path& tempFolder = {});

}  // namespace RunFolders

}  // namespace kv::base
