#pragma once

// The client-side buffers of one MySQL statement: the parameter bindings with copies of the bound
// values, and the result bindings with one growing buffer per column. A statement record
// (TSQLDatabaseStatement) holds them as opaque pointers; these types own the memory.

#include <deque>
#include <string>
#include <vector>

#include <mariadb/mysql.h>

#include "database/database_types.h"

namespace kv::db {

class TMySQLClientLibrary;

struct TMySQLParamBindings {
    std::vector<MYSQL_BIND> Binds;
    // Copies of integer, float and text values; a deque keeps their addresses while it grows.
    std::deque<std::string> Bytes;
    std::deque<long long> Integers;
};

struct TMySQLResultBindings {
    std::vector<MYSQL_BIND> Binds;
    std::vector<std::vector<char>> Buffers;
    std::vector<unsigned long> Lengths;
    std::vector<my_bool> IsNull;
    std::vector<my_bool> Truncated;
    std::vector<int> FieldTypes;
};

// One parameter binding of a bind value by its type code; the value's copy goes to bindings.
void BindParameter(TMySQLParamBindings& bindings, MYSQL_BIND& bind, const TSQLBindValue& value);

// Releases everything a statement record holds on the client side: the client statement, the
// parameter and result bindings and a direct result. The record keeps its SQL text.
void ReleaseStatementParts(TMySQLClientLibrary& client, TSQLDatabaseStatement& Stmt);

inline TMySQLParamBindings* ParamBindingsOf(TSQLDatabaseStatement& Stmt) {
    return static_cast<TMySQLParamBindings*>(Stmt.MySQLRequestBind);
}
inline TMySQLResultBindings* ResultBindingsOf(TSQLDatabaseStatement& Stmt) {
    return static_cast<TMySQLResultBindings*>(Stmt.MySQLResultBind);
}

}  // namespace kv::db
