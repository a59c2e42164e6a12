// The contact fields a contact import chooses from.
#include "mail/outlook/contact_fields.h"

#include "mail/outlook/outlook.h"

namespace kv::mail::outlook {

const std::array<std::string_view, kContactFieldCount> kContactFieldLabels = {
    "E-Mail-Adresse 1",                            // 0
    "Angezeigter Name E-Mail-Adresse 1",           // 1
    "E-Mail-Adresse 2",                            // 2
    "Angezeigter Name E-Mail-Adresse 2",           // 3
    "E-Mail-Adresse 3",                            // 4
    "Angezeigter Name E-Mail-Adresse 3",           // 5
    "Vorname",                                     // 6
    "Nachname",                                    // 7
    "Vorname und Nachname",                        // 8
    "Spitzname",                                   // 9
    "Anrede",                                      // 10
    "Geburtstag",                                  // 11
    "Zahlungsinformationen",                       // 12
    "Name des Assistenten",                        // 13
    "Telefonnummer des Assistenten",               // 14
    "Telefonnummer 2 (geschäftlich)",              // 15
    "Anschrift (geschäftlich)",                    // 16
    "Stadt (geschäftlich)",                        // 17
    "Land (geschäftlich)",                         // 18
    "PLZ (geschäftlich)",                          // 19
    "Postfach (geschäftlich)",                     // 20
    "Bundesland (geschäftlich)",                   // 21
    "Straße (geschäftlich)",                       // 22
    "Faxnummer (geschäftlich)",                    // 23
    "Webseite (geschäftlich)",                     // 24
    "Telefonnummer (geschäftlich)",                // 25
    "Rückrufnummer",                               // 26
    "Telefonnummer Autotelefon",                   // 27
    "Kinder",                                      // 28
    "Firma und kompletter Name",                   // 29
    "Firmenname ohne Leerzeichen",                 // 30
    "Firmenname mit Leerzeichen",                  // 31
    "Telefonnummer (Firma)",                       // 32
    "Firmenname",                                  // 33
    "Name des Computers im Netzwerk",              // 34
    "Kundennummer",                                // 35
    "Abteilung",                                   // 36
    "FTP-Adresse",                                 // 37
    "Kompletter Name",                             // 38
    "Kompletter Name und Firma",                   // 39
    "Hobbies",                                     // 40
    "Telefonnummer 2 (privat)",                    // 41
    "Anschrift (privat)",                          // 42
    "Stadt (privat)",                              // 43
    "Land (privat)",                               // 44
    "PLZ (privat)",                                // 45
    "Postfach (privat)",                           // 46
    "Bundesland (privat)",                         // 47
    "Straße (privat)",                             // 48
    "Faxnummer (privat)",                          // 49
    "Telefonnummer (privat)",                      // 50
    "Initialien",                                  // 51
    "Internetadresse",                             // 52
    "ISDN-Nummer",                                 // 53
    "Position in Firma",                           // 54
    "Sprache",                                     // 55
    "Vorname und Zuname mit Anrede",               // 56
    "Vorname und Zuname ohne Leerzeichen",         // 57
    "Vorname, Zuname und Firma ohne Leerzeichen",  // 58
    "Vorname und Zuname mit Leerzeichen",          // 59
    "Vorname, Zuname und Firma mit Leerzeichen",   // 60
    "Anschrift",                                   // 61
    "Stadt",                                       // 62
    "Land",                                        // 63
    "PLZ",                                         // 64
    "Postfach",                                    // 65
    "Bundesland",                                  // 66
    "Straße",                                      // 67
    "Name des Vorgesetzten",                       // 68
    "2. Vorname",                                  // 69
    "Mobilfunknummer",                             // 70
    "NetMeeting Alias",                            // 71
    "NetMeeting Server",                           // 72
    "Büro",                                        // 73
    "Organisationsnummer",                         // 74
    "Anschrift (andere)",                          // 75
    "Stadt (andere)",                              // 76
    "Land (andere)",                               // 77
    "PLZ (andere)",                                // 78
    "Postfach (andere)",                           // 79
    "Bundesland (andere)",                         // 80
    "Straße (andere)",                             // 81
    "Faxnummer (andere)",                          // 82
    "Telefonnummer (andere)",                      // 83
    "Pager Nummer",                                // 84
    "Persönliche Webseite",                        // 85
    "Telefonnummer (Standard)",                    // 86
    "Ausbildung",                                  // 87
    "Radio Telefonnummer",                         // 88
    "Namenszusatz",                                // 89
    "Texttelefon",                                 // 90
    "Benutzerdefiniert1",                          // 91
    "Benutzerdefiniert2",                          // 92
    "Benutzerdefiniert3",                          // 93
    "Benutzerdefiniert4",                          // 94
    "Webseite",                                    // 95
    "Yomi Firma",                                  // 96
    "Yomi Vorname",                                // 97
    "Yomi Zuname",                                 // 98
    "Kategorien",                                  // 99
};

const std::array<std::string_view, kContactFieldCount - 1> kContactPropertyNames = {
    "Email1Address",                 // 0
    "Email1DisplayName",             // 1
    "Email2Address",                 // 2
    "Email2DisplayName",             // 3
    "Email3Address",                 // 4
    "Email3DisplayName",             // 5
    "FirstName",                     // 6
    "LastName",                      // 7
    "LastNameAndFirstName",          // 8
    "NickName",                      // 9
    "Title",                         // 10
    "Birthday",                      // 11
    "BillingInformation",            // 12
    "AssistantName",                 // 13
    "AssistantTelephoneNumber",      // 14
    "Business2TelephoneNumber",      // 15
    "BusinessAddress",               // 16
    "BusinessAddressCity",           // 17
    "BusinessAddressCountry",        // 18
    "BusinessAddressPostalCode",     // 19
    "BusinessAddressPostOfficeBox",  // 20
    "BusinessAddressState",          // 21
    "BusinessAddressStreet",         // 22
    "BusinessFaxNumber",             // 23
    "BusinessHomePage",              // 24
    "BusinessTelephoneNumber",       // 25
    "CallbackTelephoneNumber",       // 26
    "CarTelephoneNumber",            // 27
    "Children",                      // 28
    "CompanyAndFullName",            // 29
    "CompanyLastFirstNoSpace",       // 30
    "CompanyLastFirstSpaceOnly",     // 31
    "CompanyMainTelephoneNumber",    // 32
    "CompanyName",                   // 33
    "ComputerNetworkName",           // 34
    "CustomerID",                    // 35
    "Department",                    // 36
    "FTPSite",                       // 37
    "FullName",                      // 38
    "FullNameAndCompany",            // 39
    "Hobby",                         // 40
    "Home2TelephoneNumber",          // 41
    "HomeAddress",                   // 42
    "HomeAddressCity",               // 43
    "HomeAddressCountry",            // 44
    "HomeAddressPostalCode",         // 45
    "HomeAddressPostOfficeBox",      // 46
    "HomeAddressState",              // 47
    "HomeAddressStreet",             // 48
    "HomeFaxNumber",                 // 49
    "HomeTelephoneNumber",           // 50
    "Initials",                      // 51
    "InternetFreeBusyAddress",       // 52
    "ISDNNumber",                    // 53
    "JobTitle",                      // 54
    "Language",                      // 55
    "LastFirstAndSuffix",            // 56
    "LastFirstNoSpace",              // 57
    "LastFirstNoSpaceCompany",       // 58
    "LastFirstSpaceOnly",            // 59
    "LastFirstSpaceOnlyCompany",     // 60
    "MailingAddress",                // 61
    "MailingAddressCity",            // 62
    "MailingAddressCountry",         // 63
    "MailingAddressPostalCode",      // 64
    "MailingAddressPostOfficeBox",   // 65
    "MailingAddressState",           // 66
    "MailingAddressStreet",          // 67
    "ManagerName",                   // 68
    "MiddleName",                    // 69
    "MobileTelephoneNumber",         // 70
    "NetMeetingAlias",               // 71
    "NetMeetingServer",              // 72
    "OfficeLocation",                // 73
    "OrganizationalIDNumber",        // 74
    "OtherAddress",                  // 75
    "OtherAddressCity",              // 76
    "OtherAddressCountry",           // 77
    "OtherAddressPostalCode",        // 78
    "OtherAddressPostOfficeBox",     // 79
    "OtherAddressState",             // 80
    "OtherAddressStreet",            // 81
    "OtherFaxNumber",                // 82
    "OtherTelephoneNumber",          // 83
    "PagerNumber",                   // 84
    "PersonalHomePage",              // 85
    "PrimaryTelephoneNumber",        // 86
    "Profession",                    // 87
    "RadioTelephoneNumber",          // 88
    "Suffix",                        // 89
    "TelexNumber",                   // 90
    "User1",                         // 91
    "User2",                         // 92
    "User3",                         // 93
    "User4",                         // 94
    "WebPage",                       // 95
    "YomiCompanyName",               // 96
    "YomiFirstName",                 // 97
    "YomiLastName",                  // 98
};

namespace {

template <std::size_t N>
void SetLines(base::TStringList& StrList, const std::array<std::string_view, N>& lines) {
    std::string text;
    for (auto line : lines) text.append(line).append("\r\n");
    StrList.SetText(text);
}

}  // namespace

void TOutlook::GetContactItemProperties(base::TStringList& StrList) {
    SetLines(StrList, kContactFieldLabels);
}

void TOutlook::GetEnglishContactItemProperties(base::TStringList& StrList) {
    SetLines(StrList, kContactPropertyNames);
}

}  // namespace kv::mail::outlook
