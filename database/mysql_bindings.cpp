// The client-side parameter and result buffers of one MySQL statement.
#include "database/mysql_bindings.h"

#include <cstring>

#include "base/ansi_code_page.h"
#include "database/mysql_client_library.h"

namespace kv::db {

namespace {

// Moves the value into bindings and points the bind at that copy, so bindings must outlive the
// statement's run.
void BindBytes(TMySQLParamBindings& bindings, MYSQL_BIND& bind, enum_field_types type, std::string bytes) {
    // An empty text is stored as NULL.
    if (bytes.empty()) {
        // No copy is made here, and the buffer stays null.
        bind.buffer_type = MYSQL_TYPE_NULL;
        return;
    }
    std::string& copy = bindings.Bytes.emplace_back(std::move(bytes));
    bind.buffer_type = type;
    // The address is taken after the move, since a short string keeps its characters inside the
    // object itself. The length pointer stays null from BindParameter's memset, so the client
    // takes the size from buffer_length.
    bind.buffer = copy.data();
    bind.buffer_length = copy.size();
}

// The copy is always 8 bytes wide and read as signed, which fits the MYSQL_TYPE_LONGLONG that
// every caller passes.
void BindInteger(TMySQLParamBindings& bindings, MYSQL_BIND& bind, enum_field_types type, long long value) {
    long long& copy = bindings.Integers.emplace_back(value);
    bind.buffer_type = type;
    bind.buffer = &copy;
}

// Only a missing stream becomes NULL; an empty one is sent as a blob of length 0, unlike empty
// text in BindBytes.
void BindStream(MYSQL_BIND& bind, enum_field_types type, base::TMemoryStream* stream) {
    bind.buffer_type = type;
    if (stream == nullptr) {
        bind.buffer_type = MYSQL_TYPE_NULL;
        return;
    }
    // Bound in place: the caller keeps the stream alive until the statement has run.
    bind.buffer = const_cast<char*>(stream->Bytes().data());
    bind.buffer_length = stream->Bytes().size();
}

// Text counts as true only when it is "1", the same rule as FieldAsBool.
bool BoolOf(const TVariant& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text == "1";
    return VariantToBool(value);
}

}  // namespace

void BindParameter(TMySQLParamBindings& bindings, MYSQL_BIND& bind, const TSQLBindValue& value) {
    // Clears pointers, lengths and flags, so the helpers set only the members they need.
    std::memset(&bind, 0, sizeof bind);
    switch (value.FieldType) {
        case ftInteger:
            // Narrowed to 32 bits before it is sent as 64: 4294967297 becomes 1.
            BindInteger(bindings, bind, MYSQL_TYPE_LONGLONG,
                        static_cast<std::int32_t>(VariantToInt64(value.Value)));
            break;
        case ftDouble:
        case ftNumeric:
            // Floats and decimals travel as text, and the server converts them to the column's
            // type.
            BindBytes(bindings, bind, MYSQL_TYPE_STRING, DbFloatToStr(VariantToDouble(value.Value)));
            break;
        case ftAnsiText:
            // Through the 8-bit code page, as such values are stored: characters outside it become "?".
            BindBytes(bindings, bind, MYSQL_TYPE_STRING,
                      base::AnsiToUTF8(base::UTF8ToAnsi(VariantToText(value.Value))));
            break;
        case ftBlob:
            BindStream(bind, MYSQL_TYPE_BLOB, value.BlobValue);
            break;
        case ftBlobSmall:
            BindStream(bind, MYSQL_TYPE_TINY_BLOB, value.BlobValue);
            break;
        case ftBlobMedium:
            BindStream(bind, MYSQL_TYPE_MEDIUM_BLOB, value.BlobValue);
            break;
        case ftBlobLarge:
            BindStream(bind, MYSQL_TYPE_LONG_BLOB, value.BlobValue);
            break;
        case ftNull:
            bind.buffer_type = MYSQL_TYPE_NULL;
            break;
        case ftInt64:
            BindInteger(bindings, bind, MYSQL_TYPE_LONGLONG, VariantToInt64(value.Value));
            break;
        case ftBoolean:
            BindInteger(bindings, bind, MYSQL_TYPE_LONGLONG, BoolOf(value.Value) ? 1 : 0);
            break;
        case ftText:
            BindBytes(bindings, bind, MYSQL_TYPE_STRING, VariantToText(value.Value));
            break;
        default:
            bind.buffer_type = MYSQL_TYPE_DECIMAL;
            break;
    }
}

// The statement is closed before its bindings are deleted, because its binds point into their
// buffers. Each pointer is set to null afterwards, so a second call finds nothing to free.
void ReleaseStatementParts(TMySQLClientLibrary& client, TSQLDatabaseStatement& Stmt) {
    if (Stmt.MySQLDBStmt != nullptr) client.mysql_stmt_close(static_cast<MYSQL_STMT*>(Stmt.MySQLDBStmt));
    Stmt.MySQLDBStmt = nullptr;
    // The record holds a plain void pointer; the cast back to the real type is what makes delete
    // run the destructors of the copies.
    delete ParamBindingsOf(Stmt);
    Stmt.MySQLRequestBind = nullptr;
    Stmt.MySQLRequestParamCount = 0;
    if (Stmt.MySQLDirectResult != nullptr)
        client.mysql_free_result(static_cast<MYSQL_RES*>(Stmt.MySQLDirectResult));
    Stmt.MySQLDirectResult = nullptr;
    delete ResultBindingsOf(Stmt);
    Stmt.MySQLResultBind = nullptr;
    Stmt.MySQLBuffer.clear();
}

}  // namespace kv::db
