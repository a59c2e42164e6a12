#pragma once

#include <cstddef>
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

// A visible browser keeps its singleton socket in its temp folder, in its profile or in the
// program's temp folder, and a socket's path holds at most 107 bytes, of which the browser's own
// part takes 45: a temp folder deeper than this leaves it no room. Its profile's files would
// pass the browser's path limits there too.
inline constexpr std::size_t kBrowserTempFolderLimit = 62;
// Where the browsers' profiles lie when the temp folder is deeper than that: short, and where
// every user may make a private folder of a name nobody can guess.
inline constexpr const char* kShortTempFolder = "/tmp";

// A new folder (mode 0700) named prefix + six random characters in the temp folder, with the
// record of this process as its maker; empty when it cannot be made.
std::filesystem::path Make(const std::string& prefix);
// The same for the browsers' profiles: in the temp folder while its path holds at most
// kBrowserTempFolderLimit characters, else in kShortTempFolder (the temp folder when none can be
// made there).
std::filesystem::path MakeForBrowsers(const std::string& prefix);

// Adds a process that the maker started to work in the folder (a script and what it starts there) to
// the folder's record: the folder counts as running until the maker and every such process ended.
// False when the folder has no record or it cannot be written.
bool RecordHelper(const std::filesystem::path& folder, long pid);

// Removes a run folder together with what a browser of it made elsewhere in the temp folder (the
// folder of its singleton socket); true when the folder is gone.
bool Remove(const std::filesystem::path& folder);

// The folder in which the browser of profile keeps its singleton socket, as the profile's link
// names it while the browser runs (the browser unlinks it when it quits): empty when there is none,
// or it is not this user's or not named as the browser names it.
std::filesystem::path LinkedBrowserSocketFolder(const std::filesystem::path& profile);
// Removes such a folder, checked again; for a browser that was ended before it could remove it.
void RemoveBrowserSocketFolder(const std::filesystem::path& folder);

// Whether the folder's maker has ended. A folder without a record is someone else's, or one still
// being set up, and counts as running; unless it holds nothing but the record being written and
// stayed unchanged far longer than making a folder takes: its maker was killed while making it.
bool MakerHasEnded(const std::filesystem::path& folder);

// Removes the run folders in tempFolder (when empty: the temp folder and, where the browsers'
// profiles go elsewhere, kShortTempFolder too) that belong to this user and whose maker has ended;
// returns how many. The record goes last, so a folder that could not be emptied (a browser of the
// ended run still writing) is tried again at the next start.
int RemoveAbandoned(const std::filesystem::path& tempFolder = {});

}  // namespace RunFolders

}  // namespace kv::base
