// German names of the document types and states, as the program shows them.
var KvDocumentTypeNames = {Invoice: "Rechnung", Offer: "Angebot", CreditNote: "Gutschrift", DeliveryNote: "Lieferschein"};
var KvDocumentTypePlurals = {Invoice: "Rechnungen", Offer: "Angebote", CreditNote: "Gutschriften", DeliveryNote: "Lieferscheine"};
var KvDocumentStateNames = {Draft: "Entwurf", Open: "offen", Paid: "bezahlt", Reminder: "Zahlungserinnerung",
  Reminder1: "Mahnstufe 1", Reminder2: "Mahnstufe 2", Reminder3: "Mahnstufe 3", DebtCollection: "Inkasso",
  ReminderNotice: "Mahnbescheid", Irrecoverable: "Uneinbringlich", Canceled: "Storniert"};
