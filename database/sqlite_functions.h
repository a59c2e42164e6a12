#pragma once

struct sqlite3;

namespace kv::db {

// Registers on one connection, before any statement runs: Unicode UPPER and LOWER, the NOCASE
// collation, REPLACEi, REGEXP (also the operator form), RegExp_REPLACE, base64_encode/TO_BASE64,
// base64_decode/FROM_BASE64 and concat. True when the last registration succeeded.
bool RegisterSQLiteExtensions(sqlite3* db);

}  // namespace kv::db
