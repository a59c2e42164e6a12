#pragma once

// The default mail texts of a project's MailTemplates table: the files <Type>_<State>.txt in the
// UI folder's texts/, and in texts/earlier/ the texts those files held in earlier versions of the
// program (<Type>_<State>.<n>.txt), so that a project made with an earlier default gets today's.

#include <filesystem>
#include <string>

#include "database/sql_database.h"

namespace kv::appdata {

// The text of a default mail text file, as UTF-8 (a file that is not UTF-8 is read as Windows-1252).
std::string DefaultMailTextOfFile(const std::filesystem::path& file);
// A mail text as MailTemplates stores it: the JSON object {"Mailbody": text} in Base64.
std::string StoredMailTemplate(const std::string& mailbody);

// Gives every row of MailTemplates whose text is word for word an earlier default of its file
// (line-end form and blanks at the text's ends aside) today's default of that file. One write
// transaction; a row is changed only while it still holds the text it was read with, so a text
// saved meanwhile by another instance stays. Returns the number of rows changed.
int RenewEarlierDefaultMailTexts(db::TSQLDatabase& db, const std::filesystem::path& textsFolder);

}  // namespace kv::appdata
