#pragma once

#include <string>

namespace kv::test {

// Statements on a database file through a plain connection of its own, as another program would
// run them. A failing statement is reported as a test failure.
void ExecSql(const std::string& file, const std::string& sql);
// The first column of the first row; empty when there is none.
std::string SqlFirstValue(const std::string& file, const std::string& sql);

// Marks the database file as one the engine may read but not write (its header names a later write
// format), so every connection opened on it from now on fails each write with SQLITE_READONLY, as
// on a read-only medium; unlike file permissions this holds for root as well. No connection may be
// open on the file.
void MakeReadOnlyForTheEngine(const std::string& file);

}  // namespace kv::test
