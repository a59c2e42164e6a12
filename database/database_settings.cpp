// The settings of one database connection: the SQLite file, or the MySQL server and login.
#include "database/database_settings.h"

#include "base/exceptions.h"
#include "base/case_mapping.h"
#include "base/stream_text.h"

namespace kv::db {

namespace {

// Both joins and splits use this one character; a backslash counts as part of a name.
constexpr char kDelimiter = '/';

// Puts the lowest byte first by shifting, so the bytes are the same whatever the byte order of the
// machine. The port 3306, hexadecimal 0CEA, is written as EA 0C.
template <typename T>
void WriteLittleEndian(base::TStream& stream, T value) {
    unsigned char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(value) >> (8 * i));
    stream.WriteBuffer(bytes, sizeof(T));
}

// Counterpart of WriteLittleEndian; both must be used with the same T, since the stream holds no
// sizes. The bytes are gathered unsigned and cast at the end, which brings negative values back:
// four bytes FF read as std::int32_t give -1.
template <typename T>
T ReadLittleEndian(base::TStream& stream) {
    unsigned char bytes[sizeof(T)];
    stream.ReadBuffer(bytes, sizeof(T));
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

}  // namespace

// "/data" and "a.kv" give "/data/a.kv". An empty Path gets no delimiter, as "/a.kv" would point to
// the root folder. The MySQL fields keep their values.
void TDatabaseSettings::SetSQlite(const std::string& Path, const std::string& FileName) {
    DatabaseType = sqlDBSQLite;
    std::string folder = Path;
    if (!folder.empty() && folder.back() != kDelimiter) folder += kDelimiter;
    SQliteRecipientsDatabaseName = folder + FileName;
}

// With "/data/a.kv" stored, "b.kv" gives "/data/b.kv". While no name is stored, the value is taken
// whole, so a full path may be given then.
void TDatabaseSettings::SetSQliteRecipientsDatabaseName(const std::string& value) {
    if (SQliteRecipientsDatabaseName.empty()) {
        SQliteRecipientsDatabaseName = value;
        return;
    }
    std::size_t slash = SQliteRecipientsDatabaseName.rfind(kDelimiter);
    std::string folder = slash == std::string::npos ? std::string() : SQliteRecipientsDatabaseName.substr(0, slash + 1);
    SQliteRecipientsDatabaseName = folder + value;
}

// Cuts behind the last delimiter, so this and GetSQliteRecipientsDatabaseName put together give
// the stored name again.
std::string TDatabaseSettings::GetSQliteRecipientsDatabaseNamePath() const {
    std::size_t slash = SQliteRecipientsDatabaseName.rfind(kDelimiter);
    return slash == std::string::npos ? std::string() : SQliteRecipientsDatabaseName.substr(0, slash + 1);
}

std::string TDatabaseSettings::GetSQliteRecipientsDatabaseName() const {
    std::size_t slash = SQliteRecipientsDatabaseName.rfind(kDelimiter);
    return slash == std::string::npos ? SQliteRecipientsDatabaseName : SQliteRecipientsDatabaseName.substr(slash + 1);
}

// For MySQL the password may be empty, but the server, user and a port other than 0 are required.
// The flag lets a caller connect before a database has been chosen; it has no effect on SQLite.
bool TDatabaseSettings::SettingsComplete(bool MissingMySQLDBNameAllowed) const {
    if (DatabaseType == sqlDBSQLite && !SQliteRecipientsDatabaseName.empty()) return true;
    if (DatabaseType == sqlDBMySQL)
        return !MySQLServerName.empty() && !MySQLUserName.empty() && MySQLServerPort != 0 &&
               (MissingMySQLDBNameAllowed || !MySQLDBName.empty());
    return false;
}

// The fields follow each other without tags, so their order and widths must match LoadFromStream
// exactly. CompareWith and AssignFrom rest on this form too: a field left out here is neither
// compared nor copied.
bool TDatabaseSettings::SaveToStream(base::TStream& Stream, const std::string& ProjectPath) const {
    // A leftover SQLite name is dropped for MySQL, so it can't make two equal MySQL settings look
    // different.
    std::string fileName = DatabaseType == sqlDBMySQL ? std::string() : SQliteRecipientsDatabaseName;
    if (!ProjectPath.empty() && !fileName.empty()) {
        std::string project = ProjectPath;
        if (project.back() != kDelimiter) project += kDelimiter;
        // The folders are compared without regard to case: "/Proj/a.kv" with the project path
        // "/proj" is written as "a.kv".
        if (base::LowerCaseText(GetSQliteRecipientsDatabaseNamePath()) == base::LowerCaseText(project))
            fileName = GetSQliteRecipientsDatabaseName();
    }
    base::WriteUTF8StringToStream(fileName, Stream);
    // LoadFromStream reads these four bytes and ignores their value, but they must be there or
    // every later field would shift.
    WriteLittleEndian<std::int32_t>(Stream, 256);
    WriteLittleEndian<std::uint8_t>(Stream, static_cast<std::uint8_t>(DatabaseType));
    base::WriteUTF8StringToStream(MySQLServerName, Stream);
    base::WriteUTF8StringToStream(MySQLDBName, Stream);
    base::WriteUTF8StringToStream(MySQLUserName, Stream);
    // The form lives only in memory, so the password is kept as it is: enciphering it under a key
    // held in the same memory would protect nothing, and the text keeps every character.
    base::WriteUTF8StringToStream(MySQLPassword, Stream);
    base::WriteUTF8StringToStream(MySQLTablePrefix, Stream);
    WriteLittleEndian<std::uint16_t>(Stream, MySQLServerPort);
    base::WriteUTF8StringToStream(MySQLServerConnectionEncoding, Stream);
    WriteLittleEndian<std::int32_t>(Stream, MySQLConnectTimeout);
    WriteLittleEndian<std::int32_t>(Stream, MySQLReadTimeout);
    WriteLittleEndian<std::int32_t>(Stream, MySQLWriteTimeout);
    return true;
}

void TDatabaseSettings::LoadFromStream(base::TStream& Stream) {
    // Comes first so that an exception further down leaves the defaults behind.
    SetDefaults();
    if (Stream.Size() == 0) return;
    // A stream fresh from ToStream stands at its end and is read from the start.
    if (Stream.Position() >= Stream.Size()) Stream.SetPosition(0);
    // Filled completely before it replaces this object, so a stream that breaks off leaves no
    // half-read settings.
    TDatabaseSettings read;
    read.SQliteRecipientsDatabaseName = base::ReadUTF8StringFromStream(Stream);
    // A stream may end after the file name; the other fields then keep their defaults.
    if (Stream.Position() < Stream.Size()) {
        ReadLittleEndian<std::int32_t>(Stream);  // marker, not looked at
        std::uint8_t type = ReadLittleEndian<std::uint8_t>(Stream);
        // Checked before the cast, so no value outside the enumeration gets into DatabaseType.
        if (type > sqlDBMySQL) throw base::EReadError("Unknown database type " + std::to_string(type));
        read.DatabaseType = static_cast<TSQLDatabaseType>(type);
        read.MySQLServerName = base::ReadUTF8StringFromStream(Stream);
        read.MySQLDBName = base::ReadUTF8StringFromStream(Stream);
        read.MySQLUserName = base::ReadUTF8StringFromStream(Stream);
        read.MySQLPassword = base::ReadUTF8StringFromStream(Stream);
        read.MySQLTablePrefix = base::ReadUTF8StringFromStream(Stream);
        read.MySQLServerPort = ReadLittleEndian<std::uint16_t>(Stream);
        read.MySQLServerConnectionEncoding = base::ReadUTF8StringFromStream(Stream);
        // MySQL's utf8 holds at most three bytes per character, utf8mb4 all four. AssignFrom reads
        // through here as well, so copies get the same replacement.
        if (read.MySQLServerConnectionEncoding == "utf8") read.MySQLServerConnectionEncoding = "utf8mb4";
        read.MySQLConnectTimeout = ReadLittleEndian<std::int32_t>(Stream);
        read.MySQLReadTimeout = ReadLittleEndian<std::int32_t>(Stream);
        read.MySQLWriteTimeout = ReadLittleEndian<std::int32_t>(Stream);
    }
    *this = read;
}

std::unique_ptr<base::TMemoryStream> TDatabaseSettings::ToStream(const std::string& ProjectPath) const {
    auto stream = std::make_unique<base::TMemoryStream>();
    SaveToStream(*stream, ProjectPath);
    return stream;
}

// The empty project path keeps the folder in the name, so files of the same name in different
// folders count as different.
bool TDatabaseSettings::CompareWith(const TDatabaseSettings& Settings) const {
    return ToStream("")->Bytes() == Settings.ToStream("")->Bytes();
}

void TDatabaseSettings::AssignFrom(const TDatabaseSettings& DatabaseSettings) {
    auto stream = DatabaseSettings.ToStream("");
    // ToStream leaves the position at the end of what it wrote.
    stream->SetPosition(0);
    TDatabaseSettings copy;
    copy.LoadFromStream(*stream);
    // Not part of the stream form, so it is carried over by hand; without this line a copy would
    // always get the default, true.
    copy.MySQLAutoCreateSpecialFunctions = DatabaseSettings.MySQLAutoCreateSpecialFunctions;
    *this = copy;
}

void TDatabaseSettings::AssignTo(TDatabaseSettings& DatabaseSettings) const { DatabaseSettings.AssignFrom(*this); }

}  // namespace kv::db
