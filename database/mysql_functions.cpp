// The stored SQL functions every MySQL connection installs in its database, so that the same SQL
// runs on both engines. Day numbers count days since 30 December 1899, as the program's
// date-times do; the date functions compute from that day, so the server's time zone plays no part.
#include <vector>

#include "database/mysql_database.h"
#include "database/mysql_table.h"

namespace kv::db {

namespace {

// Builds the text of nine SQL functions and installs them in the connected MySQL database.
// StoredFunctions supplies names, signatures and body lines; CreateSpecialFunctions turns each
// entry into a DROP and a CREATE statement and runs both without raising errors. Success is judged
// afterwards, by reading the function list back from the server and throwing for the first missing
// name. The connection's DateFormat is written into the bodies, so a later change reaches them
// only when they are created again.
struct TStoredFunction {
    const char* Name;
    const char* Parameters;
    const char* Returns;
    bool Utf8Result;
    std::vector<std::string> Body;
};

// MySQL demands handlers after the variable declarations, so a body lists this line behind its
// last declared variable. An SQL error then ends the function with 0 instead of failing the
// calling query.
const char* const kExitHandler = "DECLARE EXIT HANDLER FOR SQLEXCEPTION RETURN 0;";
// The date-time of a day number, whatever the session's time zone.
const char* const kDayZero = "'1899-12-30 00:00:00'";

// The argument is an SQL expression, here a parameter or variable of the stored function. The
// fraction of a day becomes seconds: 25569.5 gives 2209204800 seconds, which is 1970-01-01
// 12:00:00. ROUND keeps a time held as a binary fraction from falling a second short.
std::string DateTimeOfDayNumber(const std::string& dayNumber) {
    return std::string("TIMESTAMPADD(SECOND, ROUND((") + dayNumber + ") * 86400), " + kDayZero + ")";
}

// The Unix conversions rest on 25569, the day number of 1 January 1970: 43200 seconds become 43200
// / 86400 + 25569 = 25569.5, and the way back rounds to whole seconds.
std::vector<TStoredFunction> StoredFunctions(const std::string& dateFormat) {
    // STRTODATE parses and DATETIMETOSTR prints with this same expression, so the two agree on the
    // format.
    std::string format = "GET_FORMAT(DATE,\"" + dateFormat + "\")";
    // REPLACEi resumes its search behind the inserted text: ('a-a', 'a', 'aa') becomes 'aa-a', is
    // searched on from position 3 and ends as 'aa-aa'. The counter safe stops it after 10000
    // replacements. HASBIRTHDAY compares month and day without the year: first the check date,
    // then the date DaysPlusMinus days away, then the days between. For 24 December, a check date
    // of 22 December and 3 days, the match comes at d = 2.
    return {
        {"REPLACEi",
         "raw text, find_str varchar(1000), replace_str varchar(1000)",
         "text",
         true,
         {"    declare ret text;", "    declare len int;", "    declare hit int;", "    declare safe int;",
          "    if find_str is null or find_str=\"\" or replace_str is null then", "        return raw;",
          "    end if;", "    set safe=10000;", "    set ret=raw;",
          // Positions count characters, and the search goes on behind the inserted text.
          "    set len=char_length(find_str);", "    set hit=LOCATE(find_str,ret);",
          "    while hit>0 and safe>0 do",
          "        set ret=concat(substring(ret,1,hit-1),replace_str,substring(ret,hit+len));",
          "        set hit=LOCATE(find_str,ret,hit+char_length(replace_str));", "        set safe=safe-1;",
          "    end while;", "    return ret;"}},
        {"UNIXTimeToTamberDateTime",
         "UnixTime BIGINT",
         "DOUBLE",
         false,
         {"    return ( (UnixTime / 86400) + 25569 );"}},
        {"TamberDateTimeToUNIXTime",
         "TamberTime DOUBLE",
         "BIGINT",
         false,
         {"    return ROUND((TamberTime - 25569) * 86400);"}},
        {"STRTODATE",
         "Adate varchar(255)",
         "DOUBLE",
         false,
         {"    DECLARE mysqldate DATE;", kExitHandler,
          "    SET mysqldate = STR_TO_DATE(Adate, " + format + ");",
          std::string("    return DATEDIFF(mysqldate, ") + kDayZero + ");"}},
        {"STRTOTIME",
         "Atime varchar(255)",
         "TEXT",
         true,
         {"    DECLARE hit int;", "    DECLARE temp varchar(255);", "    SET hit=LOCATE(\" \", Atime);",
          "    SET temp=Atime;", "    IF hit > 0 THEN", "      SET temp = substring(Atime, hit + 1);",
          "    END IF;", "    return temp;"}},
        {"DATETIMETOSTR",
         "Adate DOUBLE",
         "TEXT",
         true,
         {"    return DATE_FORMAT(" + DateTimeOfDayNumber("Adate") + ", " + format + ");"}},
        {"AGEFROMDATES",
         "Date_old DOUBLE, Date_new DOUBLE, DaysDiff INT",
         "INT",
         false,
         {"    return ABS(Date_new - Date_old) - DaysDiff;"}},
        {"DATEINMONTHRANGE",
         "FirstDayOfMonth INT, LastDayOfMonth INT, AMonth INT, Adate double",
         "TINYINT",
         false,
         {"    DECLARE mysqldate datetime;", "    DECLARE day INT;", "    DECLARE month INT;",
          "    DECLARE year INT;", kExitHandler, "    SET mysqldate = " + DateTimeOfDayNumber("Adate") + ";",
          "    SET day = DAYOFMONTH(mysqldate);", "    SET month = MONTH(mysqldate);",
          "    SET year = YEAR(mysqldate);",
          "    return ((day >= FirstDayOfMonth) AND (day <= LastDayOfMonth)) AND (month = AMonth);"}},
        {"HASBIRTHDAY",
         "NowDate DOUBLE, CheckDate TEXT, DaysPlusMinus INT",
         "TINYINT",
         false,
         {"    DECLARE mysqldateNowDate datetime;",
          "    DECLARE mysqldateCheckDate datetime;",
          "    DECLARE tamberCheckDate DOUBLE;",
          "    DECLARE ret TINYINT;",
          "    DECLARE d INT;",
          "    DECLARE m INT;",
          kExitHandler,
          "    SET tamberCheckDate = STRTODATE(CheckDate);",
          "    SET mysqldateNowDate = " + DateTimeOfDayNumber("NowDate") + ";",
          "    SET mysqldateCheckDate = " + DateTimeOfDayNumber("tamberCheckDate") + ";",
          "    IF DATE_FORMAT(mysqldateNowDate, \"%m-%d\") = DATE_FORMAT(mysqldateCheckDate, \"%m-%d\") OR",
          "       DATE_FORMAT(mysqldateNowDate, \"%m-%d\") = DATE_FORMAT(DATE_ADD(mysqldateCheckDate, "
          "INTERVAL "
          "DaysPlusMinus DAY), \"%m-%d\") THEN",
          "      return 1;",
          "    END IF;",
          "    IF DaysPlusMinus > 0 THEN",
          "      SET d = 1;",
          "      SET m = MONTH(mysqldateNowDate) - 1;",
          "      IF m = 0 THEN SET m = 12; END IF;",
          "      lplus: LOOP",
          "        IF DATE_FORMAT(mysqldateNowDate, \"%m-%d\") = DATE_FORMAT(DATE_ADD(mysqldateCheckDate, "
          "INTERVAL d "
          "DAY), \"%m-%d\") OR",
          "           CONCAT(m, DATE_FORMAT(mysqldateNowDate, \"-%d\")) = "
          "DATE_FORMAT(DATE_ADD(mysqldateCheckDate, "
          "INTERVAL d DAY), \"%m-%d\") THEN",
          "          return 1;",
          "        END IF;",
          "        SET d = d + 1;",
          "        IF d >= DaysPlusMinus THEN LEAVE lplus; END IF;",
          "      END LOOP lplus;",
          "    END IF;",
          "    IF DaysPlusMinus < 0 THEN",
          "      SET d = 1;",
          "      SET m = MONTH(mysqldateNowDate) + 1;",
          "      IF m = 13 THEN SET m = 1; END IF;",
          "      lminus: LOOP",
          "        IF DATE_FORMAT(mysqldateNowDate, \"%m-%d\") = DATE_FORMAT(DATE_SUB(mysqldateCheckDate, "
          "INTERVAL d "
          "DAY), \"%m-%d\") OR",
          "           CONCAT(m, DATE_FORMAT(mysqldateNowDate, \"-%d\")) = "
          "DATE_FORMAT(DATE_SUB(mysqldateCheckDate, "
          "INTERVAL d DAY), \"%m-%d\") THEN",
          "          return 1;",
          "        END IF;",
          "        SET d = d + 1;",
          "        IF d >= ABS(DaysPlusMinus) THEN LEAVE lminus; END IF;",
          "      END LOOP lminus;",
          "    END IF;",
          "    return 0;"}},
    };
}

}  // namespace

// The results are format names that MySQL's GET_FORMAT accepts. A value not listed falls to EUR,
// so the bodies still get a valid name.
std::string TMySQLDatabase::MySQLDateFormatName(TMySQLDateFormat format) {
    switch (format) {
        case dfUSA:
            return "USA";
        case dfJIS:
            return "JIS";
        case dfISO9075:
            return "ISO";
        case dfINTERNAL:
            return "INTERNAL";
        case dfEUR:
        default:
            return "EUR";
    }
}

void TMySQLDatabase::CreateSpecialFunctions() {
    for (const TStoredFunction& function : StoredFunctions(MySQLDateFormatName(DateFormat))) {
        // CREATE FUNCTION fails on a name already taken, so the previous definition goes first; IF
        // EXISTS covers the first installation.
        ExecSQLDirectNoRaiseError("DROP FUNCTION IF EXISTS " + MySQLQuoteName(function.Name) + ";\r\n",
                                  false);
        std::string sql = "CREATE FUNCTION " + MySQLQuoteName(function.Name) + "(" + function.Parameters +
                          ") RETURNS " + function.Returns + "\r\n";
        // The character set is part of the return type, so it must follow RETURNS directly.
        // Without it the database's default would apply.
        if (function.Utf8Result) sql += "CHARACTER SET utf8\r\n";
        // With binary logging on, the server by default refuses a function that declares neither
        // determinism nor its use of data.
        sql += "DETERMINISTIC\r\nBEGIN\r\n";
        for (const std::string& line : function.Body) sql += line + "\r\n";
        sql += "END;\r\n";
        ExecSQLDirectNoRaiseError(sql, false);
    }
    TDatabaseStringArray existing = GetStoredFunctions();
    // These names repeat those in StoredFunctions and must be kept in step with them. Their order
    // decides which name the exception shows when several are missing.
    for (const char* name : {"AGEFROMDATES", "DATEINMONTHRANGE", "DATETIMETOSTR", "TamberDateTimeToUNIXTime",
                             "HASBIRTHDAY", "REPLACEi", "STRTODATE", "STRTOTIME", "UNIXTimeToTamberDateTime"})
        if (!DbStringInArray(name, existing))
            throw EMySQLException(0, std::string("Stored function ") + name + " couldn't be created.");
}

// The kind goes into the statement unchanged and is FUNCTION or PROCEDURE. A closed database gives
// an empty list, not an error.
static TDatabaseStringArray StoredRoutines(TMySQLDatabase& db, const char* kind) {
    TDatabaseStringArray names;
    if (!db.IsDatabaseOpen()) return names;
    auto table = db.GetTable(
        std::string("SHOW ") + kind + " STATUS WHERE Db = " + db.quote(db.DatabaseName()) + ";", true);
    // Column 0 of the SHOW result is the database, column 1 the routine's name.
    for (; !table->Eof(); table->Next()) names.push_back(table->GetFieldsW(1));
    return names;
}

TDatabaseStringArray TMySQLDatabase::GetStoredFunctions() {
    return StoredRoutines(*this, "FUNCTION");
}

TDatabaseStringArray TMySQLDatabase::GetStoredProcedures() {
    return StoredRoutines(*this, "PROCEDURE");
}

}  // namespace kv::db
