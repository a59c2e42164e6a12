#pragma once

#include <string>

namespace kv::test {

// Statements on a database file through a plain connection of its own, as another program would
// run them. A failing statement is reported as a test failure.
void ExecSql(const std::string& file, const std::string& sql);
// The first column of the first row; empty when there is none.
std::string SqlFirstValue(const std::string& file, const std::string& sql);

}  // namespace kv::test
