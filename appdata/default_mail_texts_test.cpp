// Tests of the default mail texts: a project that still holds an earlier default of the program
// gets today's text when it is opened; a text the user changed stays as he wrote it.
#include "appdata/default_mail_texts.h"

#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "appdata/test_project.h"

namespace kv::appdata {
namespace {

// A mail text as a project of an earlier version stored it.
std::string Stored(const std::string& mailbody) {
    return Base64EncodeString(nlohmann::json{{"Mailbody", mailbody}}.dump(-1, ' ', true));
}

std::string Lines(std::initializer_list<const char*> lines, const char* end = "\r\n") {
    std::string text;
    for (const char* line : lines) text += std::string(line) + end;
    return text;
}

const char* const kHead = "Sehr geehrte Damen und Herren,";
const char* const kGreeting = "Mit freundlichen Grüßen";

// The defaults of earlier versions of the program, as their files held them.
const std::string kEarlierReminderFirst = Lines(
    {kHead, "",
     "sicher ist es Ihrer Aufmerksamkeit entgangen, dass die anbei gesendete Rechnung noch offen ist. Wir bitten Sie, "
     "den Betrag in den nächsten Tagen zu überweisen.",
     "", kGreeting});
const std::string kEarlierReminderSecond = Lines(
    {kHead, "",
     "sicher ist es Ihrer Aufmerksamkeit entgangen, dass die anbei gesendete Rechnung noch offen ist. Wir bitten Sie, "
     "den Betrag in den nächsten Tagen zu überweisen. Sollten Sie inzwischen gezahlt haben, betrachten Sie diese "
     "Erinnerung bitte als gegenstandslos.",
     "", kGreeting});
const char* const kEarlierReminder1Paragraph =
    "leider konnten wir für die anbei gesendete Rechnung noch keinen Zahlungseingang feststellen. Bitte überweisen Sie "
    "den offenen Betrag zuzüglich der Mahngebühr umgehend.";
const char* const kEarlierReminder2Paragraph =
    "trotz unserer Mahnung ist die anbei gesendete Rechnung weiterhin offen. Wir fordern Sie auf, den Betrag "
    "zuzüglich der Mahngebühr innerhalb von 10 Tagen zu zahlen.";
const char* const kEarlierReminder3Paragraph =
    "dies ist unsere letzte Mahnung. Begleichen Sie den offenen Betrag zuzüglich der Mahngebühr nicht innerhalb von "
    "7 Tagen, geben wir die Forderung ohne weitere Ankündigung an ein Inkassobüro ab.";

// Today's defaults.
const std::string kReminder = Lines(
    {kHead, "",
     "sicher ist es Ihrer Aufmerksamkeit entgangen, dass die anbei gesendete Rechnung noch offen ist. Sollten Sie "
     "inzwischen gezahlt haben, betrachten Sie diese Erinnerung bitte als gegenstandslos.",
     "", kGreeting});
const std::string kReminder1 =
    Lines({kHead, "", "leider konnten wir für die anbei gesendete Rechnung noch keinen Zahlungseingang feststellen.", "",
           kGreeting});
const std::string kReminder2 =
    Lines({kHead, "", "trotz unserer Mahnung ist die anbei gesendete Rechnung weiterhin offen.", "", kGreeting});
const std::string kReminder3 = Lines(
    {kHead, "",
     "dies ist unsere letzte Mahnung. Geht der unten genannte Betrag nicht fristgerecht bei uns ein, geben wir die "
     "Forderung ohne weitere Ankündigung an ein Inkassobüro ab.",
     "", kGreeting});

// A project opened with the program's own mail texts (ui/texts of the source tree).
class DefaultMailTexts : public test::TProjectTest {
protected:
    DefaultMailTexts() {
        std::filesystem::copy(std::filesystem::path(KV_SOURCE_DIR) / "ui" / "texts", Dir / "ui" / "texts",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    void Store(const std::string& state, const std::string& mailbody) {
        Sql("UPDATE MailTemplates SET DocumentTemplate = '" + Stored(mailbody) +
            "' WHERE DocumentType = 'Invoice' AND DocumentState = '" + state + "'");
    }
    std::string MailbodyOf(const std::string& state) {
        const std::string stored = Sql("SELECT DocumentTemplate FROM MailTemplates WHERE DocumentType = 'Invoice' AND "
                                       "DocumentState = '" + state + "'");
        return nlohmann::json::parse(Base64DecodeString(stored)).at("Mailbody").get<std::string>();
    }
    // Every row of the project's tables, table by table.
    std::map<std::string, std::string> Rows() {
        std::map<std::string, std::string> rows;
        const std::string tables = Sql("SELECT group_concat(name, ' ') FROM sqlite_master WHERE type = 'table'");
        std::istringstream names(tables);
        for (std::string table; names >> table;) {
            const std::string columns =
                Sql("SELECT group_concat('quote(\"' || name || '\")', ' || '','' || ') FROM pragma_table_info('" +
                    table + "')");
            rows[table] = Sql("SELECT group_concat(" + columns + ", ';') FROM \"" + table + "\"");
        }
        return rows;
    }
};

TEST_F(DefaultMailTexts, AnEarlierDefaultBecomesTodaysOnceAndAChangedTextStays) {
    Open();
    Close();
    const std::string changedReminder2 = Lines({kHead, "",
                                                "trotz unserer Mahnung ist die anbei gesendete Rechnung weiterhin "
                                                "offen. Wir fordern Sie auf, den Betrag zuzüglich der Mahngebühr "
                                                "innerhalb von 14 Tagen zu zahlen.",
                                                "", kGreeting});
    const std::string signedReminder3 = Lines({kHead, "", kEarlierReminder3Paragraph, "", kGreeting, "Jana Sommer"});
    struct TCase {
        const char* State;
        std::string Stored, Expected;
    } const cases[] = {
        // Each earlier default, also saved back by the mail page (line ends "\n", blanks at the ends).
        {"Reminder", kEarlierReminderFirst, kReminder},
        {"Reminder1", "\n  " + Lines({kHead, "", kEarlierReminder1Paragraph, "", kGreeting}, "\n") + "\n \n", kReminder1},
        {"Reminder3", Lines({kHead, "", kEarlierReminder3Paragraph, "", kGreeting}), kReminder3},
        // Texts the user changed.
        {"Reminder2", changedReminder2, changedReminder2},
        {"Paid", kEarlierReminderSecond, kEarlierReminderSecond},
    };
    const std::string seededReminder1 =
        Sql("SELECT DocumentTemplate FROM MailTemplates WHERE DocumentState = 'Reminder1'");
    for (const TCase& c : cases) Store(c.State, c.Stored);
    std::map<std::string, std::string> before = Rows();

    Open();
    for (const TCase& c : cases) EXPECT_EQ(MailbodyOf(c.State), c.Expected) << c.State;
    // Today's text is stored as a new project stores it; nothing else changed.
    EXPECT_EQ(Sql("SELECT DocumentTemplate FROM MailTemplates WHERE DocumentState = 'Reminder1'"), seededReminder1);
    std::map<std::string, std::string> after = Rows();
    EXPECT_NE(after["MailTemplates"], before["MailTemplates"]);
    after["MailTemplates"] = before["MailTemplates"];
    EXPECT_EQ(after, before);

    // The second earlier default of a file, and a signed earlier default (a changed text).
    Store("Reminder", kEarlierReminderSecond);
    Store("Reminder3", signedReminder3);
    Close();
    Open();
    const std::map<std::string, std::string> reopened = Rows();
    EXPECT_EQ(MailbodyOf("Reminder"), kReminder);
    EXPECT_EQ(MailbodyOf("Reminder3"), signedReminder3);

    // Renewed once: a further open changes nothing.
    Close();
    Open();
    EXPECT_EQ(Rows(), reopened);
}

}  // namespace
}  // namespace kv::appdata
