#include "mail/outlook/contact_fields.h"

#include "mail/outlook/outlook.h"

namespace kv::mail::outlook {

const std::array<std::string_view, kContactFieldCount> kContactFieldLabels = {
    "E-Mail-Adresse 1", "Angezeigter Name E-Mail-Adresse 1", "E-Mail-Adresse 2", "Angezeigter Name E-Mail-Adresse 2",
    "E-Mail-Adresse 3", "Angezeigter Name E-Mail-Adresse 3", "Vorname", "Nachname", "Vorname und Nachname",
    "Spitzname", "Anrede", "Geburtstag", "Zahlungsinformationen", "Name des Assistenten",
    "Telefonnummer des Assistenten", "Telefonnummer 2 (geschäftlich)", "Anschrift (geschäftlich)",
    "Stadt (geschäftlich)", "Land (geschäftlich)", "PLZ (geschäftlich)", "Postfach (geschäftlich)",
    "Bundesland (geschäftlich)", "Straße (geschäftlich)", "Faxnummer (geschäftlich)", "Webseite (geschäftlich)",
    "Telefonnummer (geschäftlich)", "Rückrufnummer", "Telefonnummer Autotelefon", "Kinder",
    "Firma und kompletter Name", "Firmenname ohne Leerzeichen", "Firmenname mit Leerzeichen",
    "Telefonnummer (Firma)", "Firmenname", "Name des Computers im Netzwerk", "Kundennummer", "Abteilung",
    "FTP-Adresse", "Kompletter Name", "Kompletter Name und Firma", "Hobbies", "Telefonnummer 2 (privat)",
    "Anschrift (privat)", "Stadt (privat)", "Land (privat)", "PLZ (privat)", "Postfach (privat)",
    "Bundesland (privat)", "Straße (privat)", "Faxnummer (privat)", "Telefonnummer (privat)", "Initialien",
    "Internetadresse", "ISDN-Nummer", "Position in Firma", "Sprache", "Vorname und Zuname mit Anrede",
    "Vorname und Zuname ohne Leerzeichen", "Vorname, Zuname und Firma ohne Leerzeichen",
    "Vorname und Zuname mit Leerzeichen", "Vorname, Zuname und Firma mit Leerzeichen", "Anschrift", "Stadt", "Land",
    "PLZ", "Postfach", "Bundesland", "Straße", "Name des Vorgesetzten", "2. Vorname", "Mobilfunknummer",
    "NetMeeting Alias", "NetMeeting Server", "Büro", "Organisationsnummer", "Anschrift (andere)", "Stadt (andere)",
    "Land (andere)", "PLZ (andere)", "Postfach (andere)", "Bundesland (andere)", "Straße (andere)",
    "Faxnummer (andere)", "Telefonnummer (andere)", "Pager Nummer", "Persönliche Webseite",
    "Telefonnummer (Standard)", "Ausbildung", "Radio Telefonnummer", "Namenszusatz", "Texttelefon",
    "Benutzerdefiniert1", "Benutzerdefiniert2", "Benutzerdefiniert3", "Benutzerdefiniert4", "Webseite", "Yomi Firma",
    "Yomi Vorname", "Yomi Zuname", "Kategorien",
};

const std::array<std::string_view, kContactFieldCount - 1> kContactPropertyNames = {
    "Email1Address", "Email1DisplayName", "Email2Address", "Email2DisplayName", "Email3Address", "Email3DisplayName",
    "FirstName", "LastName", "LastNameAndFirstName", "NickName", "Title", "Birthday", "BillingInformation",
    "AssistantName", "AssistantTelephoneNumber", "Business2TelephoneNumber", "BusinessAddress",
    "BusinessAddressCity", "BusinessAddressCountry", "BusinessAddressPostalCode", "BusinessAddressPostOfficeBox",
    "BusinessAddressState", "BusinessAddressStreet", "BusinessFaxNumber", "BusinessHomePage",
    "BusinessTelephoneNumber", "CallbackTelephoneNumber", "CarTelephoneNumber", "Children", "CompanyAndFullName",
    "CompanyLastFirstNoSpace", "CompanyLastFirstSpaceOnly", "CompanyMainTelephoneNumber", "CompanyName",
    "ComputerNetworkName", "CustomerID", "Department", "FTPSite", "FullName", "FullNameAndCompany", "Hobby",
    "Home2TelephoneNumber", "HomeAddress", "HomeAddressCity", "HomeAddressCountry", "HomeAddressPostalCode",
    "HomeAddressPostOfficeBox", "HomeAddressState", "HomeAddressStreet", "HomeFaxNumber", "HomeTelephoneNumber",
    "Initials", "InternetFreeBusyAddress", "ISDNNumber", "JobTitle", "Language", "LastFirstAndSuffix",
    "LastFirstNoSpace", "LastFirstNoSpaceCompany", "LastFirstSpaceOnly", "LastFirstSpaceOnlyCompany",
    "MailingAddress", "MailingAddressCity", "MailingAddressCountry", "MailingAddressPostalCode",
    "MailingAddressPostOfficeBox", "MailingAddressState", "MailingAddressStreet", "ManagerName", "MiddleName",
    "MobileTelephoneNumber", "NetMeetingAlias", "NetMeetingServer", "OfficeLocation", "OrganizationalIDNumber",
    "OtherAddress", "OtherAddressCity", "OtherAddressCountry", "OtherAddressPostalCode", "OtherAddressPostOfficeBox",
    "OtherAddressState", "OtherAddressStreet", "OtherFaxNumber", "OtherTelephoneNumber", "PagerNumber",
    "PersonalHomePage", "PrimaryTelephoneNumber", "Profession", "RadioTelephoneNumber", "Suffix", "TelexNumber",
    "User1", "User2", "User3", "User4", "WebPage", "YomiCompanyName", "YomiFirstName", "YomiLastName",
};

namespace {

template <std::size_t N>
void SetLines(base::TStringList& StrList, const std::array<std::string_view, N>& lines) {
    std::string text;
    for (auto line : lines) text.append(line).append("\r\n");
    StrList.SetText(text);
}

}  // namespace

void TOutlook::GetContactItemProperties(base::TStringList& StrList) { SetLines(StrList, kContactFieldLabels); }

void TOutlook::GetEnglishContactItemProperties(base::TStringList& StrList) { SetLines(StrList, kContactPropertyNames); }

}  // namespace kv::mail::outlook
