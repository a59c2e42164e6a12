// The dialog that edits one OAuth2 app.
#include "oauth_net/oauth2/ui/oauth2_app_config_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/message_box.h"
#include "oauth_net/oauth2/oauth2_form.h"
#include "oauth_net/oauth2/oauth2_manager.h"

namespace kv::net {

namespace {

// Edits an OAuth2 app on four tab pages and turns the form into JSON and back. AddEdit enters each
// line edit in FEdits under an object name, and that name without its ending is the JSON key, so
// SaveAsJSON and LoadFromJSON walk the same list. Templates and Google client files fill the
// fields by code, while the editingFinished handlers correct or reject what the user typed.
// Changed text leads to UpdateOKButton, which looks at the required fields and at the name.
// Setting text by code does not emit editingFinished, so such values do not pass through those
// handlers.
std::string Std(const QString& text) { return text.toStdString(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string Trim(const QString& text) { return Std(text.trimmed()); }

// Enter in a field moves on to the next control instead of pressing OK.
class TEnterMovesOn : public QObject {
public:
    using QObject::QObject;
    // The casts rely on the filter being installed on widgets only. Events other than Return and
    // Enter go on to the field unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* widget = static_cast<QWidget*>(watched);
                QWidget* next = widget->nextInFocusChain();
                // The focus chain is a ring, so the comparison with widget ends the walk after one
                // full turn. Controls that are disabled, invisible (such as those on another tab
                // page) or not reachable by Tab are skipped.
                while (next != widget && !(next->isEnabled() && next->isVisible() && (next->focusPolicy() & Qt::TabFocus)))
                    next = next->nextInFocusChain();
                // Losing the focus makes the line edit emit editingFinished, so the field is still
                // checked although it never receives the Enter key itself.
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return false;
    }
};

}  // namespace

// The endings are tried in this order, and the first one found after position 0 decides:
// "SSLChkBox" has "ChkBox" at 3 and gives "SSL". A name without any of them comes back whole.
// Renaming a line edit therefore also renames its key in the saved JSON.
std::string JSONKeyFromControlName(const std::string& name) {
    for (const char* ending : {"ChkBox", "CB", "LB", "Edit"}) {
        const auto at = name.rfind(ending);
        if (at != std::string::npos && at > 0) return name.substr(0, at);
    }
    return name;
}

TOAuth2AppConfigDlg::TOAuth2AppConfigDlg(QWidget* parent, std::string registryArea)
    : QDialog(parent), FArea(std::move(registryArea)) {
    setWindowTitle("Eigene App - OAuth2 Authentication");
    resize(591, 449);
    auto* enterFilter = new TEnterMovesOn(this);

    OAuth2AppTemplatesCB = new QComboBox(this);
    // TemplateChosen casts the index of the chosen entry to TOAuth2ProviderType, so the order here
    // must stay in step with that enumeration.
    OAuth2AppTemplatesCB->addItems({"Google", "Microsoft Azure AD v2 - Geschäfts- oder Schulkonto",
                                    "Microsoft Azure AD - Persönliches Konto", "Tarnvale", "Anderer Anbieter"});
    // Adding items selects the first one; -1 takes that back, so no template looks chosen before
    // the user picks one. The activated signal comes only from the user's choice, not from this
    // call.
    OAuth2AppTemplatesCB->setCurrentIndex(-1);
    connect(OAuth2AppTemplatesCB, &QComboBox::activated, this, &TOAuth2AppConfigDlg::TemplateChosen);

    PC = new QTabWidget(this);
    auto* general = new QWidget;
    auto* auth = new QWidget;
    auto* optional = new QWidget;
    auto* servers = new QWidget;
    for (QWidget* page : {general, auth, optional, servers}) new QFormLayout(page);
    PC->addTab(general, "Allgemein");
    PC->addTab(auth, "Authentifizierung und Autorisierung");
    PC->addTab(optional, "Optional");
    PC->addTab(servers, "Standard E-Mail-Server");

    AppAuthNameEdit = AddEdit(general, "AppAuthNameEdit", "Eindeutige Bezeichnung:",
                              "Geben Sie eine eindeutige Bezeichnung für Ihre App ein.");
    // The validator keeps underscores from being typed, but setText goes past validators, which is
    // why NameLeft also removes them.
    AppAuthNameEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[^_]*"), AppAuthNameEdit));
    ExistsImage = new QLabel("⚠", general);
    ExistsImage->setToolTip("Eine App mit diesem Namen existiert bereits.");
    ExistsImage->hide();
    static_cast<QFormLayout*>(general->layout())->addRow(QString(), ExistsImage);
    AppAccessData_ClientIDEdit = AddEdit(general, "AppAccessData_ClientIDEdit", "Client-ID:",
                                         "Client-Id der App aus dem Portal des Anbieters");
    AppAccessData_ClientSecretEdit = AddEdit(general, "AppAccessData_ClientSecretEdit", "Clientschlüssel:",
                                             "Clientschlüssel der App aus dem Portal des Anbieters");
    AppAccessData_ClientSecretEdit->setEchoMode(QLineEdit::Password);
    InternalBrowserSupportChkBox = new QCheckBox(
        "Der Anbieter erlaubt die Anmeldung über den eingebetteten Browser (Internet Explorer oder Edge).", general);
    InternalBrowserSupportChkBox->setObjectName("InternalBrowserSupportChkBox");
    static_cast<QFormLayout*>(general->layout())->addRow(InternalBrowserSupportChkBox);
    static_cast<QFormLayout*>(general->layout())
        ->addRow(new QLabel("Die Schreibung der Weiterleitungs-URI und Port muss mit der Angabe beim Anbieter genau "
                            "übereinstimmen."));
    redirect_urlEdit = AddEdit(general, "redirect_urlEdit", "Weiterleitungs-URI:", {});
    redirect_urlEdit->setText("http://localhost");
    redirect_portEdit = AddEdit(general, "redirect_portEdit", "Port:", {});
    redirect_portEdit->setText("8888");

    AuthorizationEndpointEdit = AddEdit(auth, "AuthorizationEndpointEdit", "URL AuthorizationEndpoint:",
                                        "Start Authentifizierung und Autorisierung");
    AccessTokenEndpointEdit = AddEdit(auth, "AccessTokenEndpointEdit", "URL AccessTokenEndpoint:",
                                      "Tausch Autorisierungscode in Aktualisierungs- und Zugriffstokens");
    ScopesEdit = AddEdit(auth, "ScopesEdit", "Zugriffsbereiche (Scope):",
                         "Mit Leerzeichen getrennte Liste, Groß- und Kleinschreibung wird berücksichtigt ");

    LogoutEndpointEdit = AddEdit(optional, "LogoutEndpointEdit", "URL Logout:", "Optional: Nutzer vom Anbieter abmelden");
    RevokeEndpointEdit = AddEdit(optional, "RevokeEndpointEdit", "URL zum Widerrufen eines Tokens:",
                                 "Optional:  App aus Konto beim Anbieter entfernen");
    AdditionalAuthorizationURLParamsEdit = AddEdit(optional, "AdditionalAuthorizationURLParamsEdit",
                                                   "Zusätzliche URL-Parameter für AuthorizationEndpoint:", {});
    AdditionalChangeAuthCodeToAccessTokenURLParamsEdit =
        AddEdit(optional, "AdditionalChangeAuthCodeToAccessTokenURLParamsEdit",
                "Zusätzliche URL-Parameter für AccessTokenEndpoint:", {});

    defaultSmtpHostEdit = AddEdit(servers, "defaultSmtpHostEdit", "SMTP-Servername:", {});
    defaultSmtpPortEdit = AddEdit(servers, "defaultSmtpPortEdit", "SMTP-Port:", {});
    defaultSmtpPortEdit->setText("25");
    defaultPopHostEdit = AddEdit(servers, "defaultPopHostEdit", "POP3-Servername:", {});
    defaultPopPortEdit = AddEdit(servers, "defaultPopPortEdit", "POP3-Port:", {});
    defaultPopPortEdit->setText("110");
    defaultImapHostEdit = AddEdit(servers, "defaultImapHostEdit", "IMAP-Servername:", {});
    defaultImapPortEdit = AddEdit(servers, "defaultImapPortEdit", "IMAP-Port:", {});
    defaultImapPortEdit->setText("143");
    SSLChkBox = new QCheckBox("Server erfordert sichere Verbindung (SSL/StartTLS)", servers);
    SSLChkBox->setObjectName("SSLChkBox");
    static_cast<QFormLayout*>(servers->layout())->addRow(SSLChkBox);
    AuthenticationTypeCB = new QComboBox(servers);
    AuthenticationTypeCB->setObjectName("AuthenticationTypeCB");
    AuthenticationTypeCB->addItem("XOAUTH2");
    static_cast<QFormLayout*>(servers->layout())->addRow("Authentication Typ:", AuthenticationTypeCB);

    // The second number is the port that PortLeft puts back, kept in the property "tag" of the
    // edit. It equals the text each field was given above; change both together.
    const std::pair<QLineEdit*, int> ports[] = {
        {redirect_portEdit, 8888}, {defaultSmtpPortEdit, 25}, {defaultPopPortEdit, 110}, {defaultImapPortEdit, 143}};
    for (auto [edit, tag] : ports) {
        edit->setProperty("tag", tag);
        // Up to five digits are accepted, so 70000 gets through here and is caught in PortLeft.
        // The empty text must be acceptable too: QLineEdit holds back editingFinished for input
        // its validator does not accept, and the default would not come back.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), edit));
        // The initialised capture copies the pointer, since C++17 does not allow a structured
        // binding to be captured by its name.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit = edit] { PortLeft(edit); });
    }
    connect(AppAuthNameEdit, &QLineEdit::editingFinished, this, &TOAuth2AppConfigDlg::NameLeft);
    for (QLineEdit* edit : {AuthorizationEndpointEdit, AccessTokenEndpointEdit, LogoutEndpointEdit, RevokeEndpointEdit,
                            redirect_urlEdit})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { URLLeft(edit); });
    connect(ScopesEdit, &QLineEdit::editingFinished, this, &TOAuth2AppConfigDlg::ScopesLeft);
    for (QLineEdit* edit : {AdditionalAuthorizationURLParamsEdit, AdditionalChangeAuthCodeToAccessTokenURLParamsEdit}) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[^?]*"), edit));
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { ExtraParamsLeft(edit); });
    }
    // This loop must follow the last AddEdit, or later fields would miss the Enter handling and
    // the OK update. It also follows the setText calls above, because UpdateOKButton uses OKBtn,
    // which is created only further down.
    for (QLineEdit* edit : FEdits) {
        edit->installEventFilter(enterFilter);
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOKButton(); });
    }
    connect(InternalBrowserSupportChkBox, &QCheckBox::toggled, this, [this] { UpdateOKButton(); });
    // Unlike toggled, clicked is not emitted by setChecked. LoadFromJSON can thus tick the box
    // without losing the loaded ports, and TemplateChosen has to call SSLClicked itself.
    connect(SSLChkBox, &QCheckBox::clicked, this, &TOAuth2AppConfigDlg::SSLClicked);

    LoadOAuth2Btn = new QPushButton("Google OAuth2 Client-Daten laden...", this);
    OKBtn = new QPushButton("OK", this);
    CancelBtn = new QPushButton("Abbrechen", this);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A cancelled file dialog gives an empty name, which LoadGoogleClientFile takes as no file.
    connect(LoadOAuth2Btn, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, {}, {}, "JSON (*.json)");
        LoadGoogleClientFile(Std(file));
    });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("OAuth2 App als Vorlage"));
    top->addWidget(OAuth2AppTemplatesCB, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LoadOAuth2Btn);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PC, 1);
    layout->addLayout(bottom);
}

// The page must already have a QFormLayout, since its layout is cast without a check. The name is
// more than a label for lookup: it determines the JSON key, and the order of the calls determines
// the order of the saved keys.
QLineEdit* TOAuth2AppConfigDlg::AddEdit(QWidget* page, const char* name, const QString& label, const QString& hint) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    static_cast<QFormLayout*>(page->layout())->addRow(label, edit);
    FEdits.push_back(edit);
    return edit;
}

// Every showing starts on the first tab with the first authentication type. The constructor does
// not evaluate the OK button, so the call at the end gives it its first correct state.
void TOAuth2AppConfigDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PC->setCurrentIndex(0);
    AuthenticationTypeCB->setCurrentIndex(0);
    UpdateOKButton();
}

// The ordered JSON type keeps the keys in the order they are inserted. Every line edit is stored
// as a string, the ports included, so 465 becomes "465".
std::string TOAuth2AppConfigDlg::SaveAsJSON() const {
    nlohmann::ordered_json json;
    json["ID"] = ID;
    for (QLineEdit* edit : FEdits) {
        json[JSONKeyFromControlName(Std(edit->objectName()))] = Std(edit->text());
        // Placed inside the loop so that this key follows the client secret directly instead of
        // ending up behind all the edits.
        if (edit == AppAccessData_ClientSecretEdit)
            json["InternalBrowserSupport"] = InternalBrowserSupportChkBox->isChecked();
    }
    json["SSL"] = SSLChkBox->isChecked();
    json["AuthenticationType"] = Std(AuthenticationTypeCB->currentText());
    // SSL and TLS both come from the one check box. LoadFromJSON reads only TLS back.
    json["TLS"] = SSLChkBox->isChecked() ? "utUseImplicitTLS" : "utNoTLSSupport";
    // The output is compact and pure ASCII, with other characters escaped. Invalid UTF-8 is
    // replaced instead of making dump throw.
    return json.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

// Parsing runs without exceptions: broken text gives a discarded value, which is no object, and
// the dialog stays as it was.
void TOAuth2AppConfigDlg::LoadFromJSON(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return;
    ID = json.value("ID", "");
    for (QLineEdit* edit : FEdits) {
        const auto it = json.find(JSONKeyFromControlName(Std(edit->objectName())));
        std::string value;
        // A value that is not a string is taken in its JSON spelling, so the number 465 shows as
        // 465. A missing key empties the field, and that includes the ports filled in by the
        // constructor.
        if (it != json.end()) value = it->is_string() ? it->get<std::string>() : it->dump();
        edit->setText(Q(value));
    }
    InternalBrowserSupportChkBox->setChecked(json.value("InternalBrowserSupport", false));
    // An unknown or missing type is not found, gives -1 and falls back to the first entry.
    const int type = AuthenticationTypeCB->findText(Q(json.value("AuthenticationType", "")));
    AuthenticationTypeCB->setCurrentIndex(type < 0 ? 0 : type);
    // Any TLS value other than "utNoTLSSupport" ticks the box; without the key it is cleared. The
    // ports loaded above stay.
    SSLChkBox->setChecked(json.contains("TLS") && json["TLS"] != "utNoTLSSupport");
}

// Overwrites endpoints, scopes, extra parameters, servers and redirect data, but leaves the app's
// name, client ID and client secret alone.
void TOAuth2AppConfigDlg::TemplateChosen(int index) {
    TProviderInfo p;
    GetOAuth2ProviderInfo(false, static_cast<TOAuth2ProviderType>(index), p);
    InternalBrowserSupportChkBox->setChecked(p.InternalBrowserSupport);
    AuthorizationEndpointEdit->setText(Q(p.AuthorizationEndpoint));
    AccessTokenEndpointEdit->setText(Q(p.AccessTokenEndpoint));
    ScopesEdit->setText(Q(p.Scopes));
    LogoutEndpointEdit->setText(Q(p.LogoutEndpoint));
    RevokeEndpointEdit->setText(Q(p.RevokeEndpoint));
    AdditionalAuthorizationURLParamsEdit->setText(Q(p.AdditionalAuthorizationURLParams));
    AdditionalChangeAuthCodeToAccessTokenURLParamsEdit->setText(Q(p.AdditionalChangeAuthCodeToAccessTokenURLParams));
    // SSLClicked is called by hand because setChecked does not emit clicked.
    SSLChkBox->setChecked(false);
    SSLClicked();
    if (p.TLS != TIdUseTLS::utNoTLSSupport) {
        SSLChkBox->setChecked(true);
        SSLClicked();
    }
    defaultSmtpHostEdit->setText(Q(p.defaultSmtpHost));
    defaultPopHostEdit->setText(Q(p.defaultPopHost));
    defaultImapHostEdit->setText(Q(p.defaultImapHost));
    // The ports must be set after SSLClicked, which writes its own standard values. The Google
    // template, for instance, has SMTP port 465, while SSLClicked would leave 25.
    defaultSmtpPortEdit->setText(QString::number(p.defaultSmtpPort));
    defaultPopPortEdit->setText(QString::number(p.defaultPopPort));
    defaultImapPortEdit->setText(QString::number(p.defaultImapPort));
    redirect_portEdit->setText(QString::number(p.redirect_port));
    redirect_urlEdit->setText(Q(p.redirect_url));
    UpdateOKButton();
}

// Replaces the three mail ports, even ones typed by hand: with SSL they become 25, 995 and 993,
// without it 25, 110 and 143. While the dialog is not visible nothing is touched.
void TOAuth2AppConfigDlg::SSLClicked() {
    if (!isVisible()) return;
    const bool ssl = SSLChkBox->isChecked();
    defaultSmtpPortEdit->setText("25");
    defaultPopPortEdit->setText(ssl ? "995" : "110");
    defaultImapPortEdit->setText(ssl ? "993" : "143");
}

// Fields holding only spaces count as empty. The name is looked up last, and only when the other
// required fields are filled, which spares the lookup on many keystrokes.
void TOAuth2AppConfigDlg::UpdateOKButton() {
    bool ok = true;
    for (QLineEdit* edit : {AppAccessData_ClientIDEdit, AppAccessData_ClientSecretEdit, redirect_urlEdit,
                            redirect_portEdit, AuthorizationEndpointEdit, AccessTokenEndpointEdit, ScopesEdit})
        ok = ok && !Trim(edit->text()).empty();
    // A disabled name field cannot be changed by the user, so its name is not tested; otherwise an
    // app already stored would collide with itself.
    if (ok && AppAuthNameEdit->isEnabled()) {
        const std::string name = Trim(AppAuthNameEdit->text());
        ok = !name.empty() && !TSASLOAuthDM::OAuth2ProviderAppAuthNameExists(name, true, FArea);
    }
    OKBtn->setEnabled(ok);
}

// Cleans the name before looking it up: "Meine_App_" becomes "MeineApp". A name already in use
// gets the warning sign, a red background and a beep, while UpdateOKButton keeps OK off.
void TOAuth2AppConfigDlg::NameLeft() {
    AppAuthNameEdit->setText(AppAuthNameEdit->text().remove('_'));
    UpdateOKButton();
    if (!AppAuthNameEdit->isEnabled()) {
        ExistsImage->hide();
        return;
    }
    const std::string name = Trim(AppAuthNameEdit->text());
    const bool exists = !name.empty() && TSASLOAuthDM::OAuth2ProviderAppAuthNameExists(name, true, FArea);
    ExistsImage->setVisible(exists);
    AppAuthNameEdit->setStyleSheet(exists ? "QLineEdit { background: #ffb0b0; }" : "");
    if (exists) QApplication::beep();
}

// An empty field passes, because some of these URLs are optional and UpdateOKButton deals with the
// required ones. The result is true when no complaint was shown.
bool TOAuth2AppConfigDlg::URLLeft(QLineEdit* edit) {
    const std::string text = Trim(edit->text());
    std::string failure;
    if (!text.empty()) {
        const auto scheme = text.find("://");
        const std::string protocol = scheme == std::string::npos ? "" : text.substr(0, scheme);
        if (protocol != "http" && protocol != "https")
            failure = "http/https protocol required";
        else if (text.find('?') != std::string::npos)
            failure = "Must be an URL without URL parameters.";
        else if (text != Std(edit->text()))
            edit->setText(Q(text));
    }
    if (!failure.empty()) {
        kv::base::ShowMsgBox(failure, {}, kv::base::mtWarning);
        // The refused text stays in the field, and the focus returns there so the user can correct
        // it.
        edit->setFocus();
    }
    UpdateOKButton();
    if (edit == redirect_urlEdit) {
        QString url = redirect_urlEdit->text().trimmed();
        if (url.isEmpty()) url = "http://localhost";
        if (url.endsWith('/')) url.chop(1);
        redirect_urlEdit->setText(url);
    }
    return failure.empty();
}

// Valid ports run from 1 to 65535. Empty text is no number, 0 is too low and 70000 too high; each
// brings back the default in "tag", such as 8888 for the redirect port.
void TOAuth2AppConfigDlg::PortLeft(QLineEdit* edit) {
    bool number = false;
    const int port = edit->text().toInt(&number);
    if (!number || port <= 0 || port > 65535) edit->setText(QString::number(edit->property("tag").toInt()));
}

void TOAuth2AppConfigDlg::ScopesLeft() {
    // "%20" is turned into a space before simplified runs, so the new spaces are merged with their
    // neighbours: "mail%20openid   profile" becomes "mail openid profile".
    QString scopes = ScopesEdit->text().trimmed().replace("%20", " ");
    ScopesEdit->setText(scopes.simplified());
    UpdateOKButton();
}

// Splits the parameters and joins them again, which drops those without a value: "a=1&b=&c=3"
// becomes "a=1&c=3". Blank text is left alone, and both paths return true.
bool TOAuth2AppConfigDlg::ExtraParamsLeft(QLineEdit* edit) {
    const std::string text = Trim(edit->text());
    if (text.empty()) return true;
    const std::string rebuilt = JoinFormFields(ExtraURLParams(text));
    if (rebuilt != Std(edit->text())) edit->setText(Q(rebuilt));
    return true;
}

void TOAuth2AppConfigDlg::LoadGoogleClientFile(const std::string& fileName) {
    if (!fileName.empty()) {
        std::ifstream in(fileName, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // An unreadable file gives empty text, which does not parse. The client pointer then stays
        // null and no field is changed by the file.
        const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
        const nlohmann::json* client = nullptr;
        // The client data sits one level down, under "web" or "desktop"; "web" wins if both are
        // there.
        if (json.is_object() && json.contains("web") && json["web"].is_object()) client = &json["web"];
        else if (json.is_object() && json.contains("desktop") && json["desktop"].is_object()) client = &json["desktop"];
        if (client != nullptr) {
            // A missing key or a value that is no string reads as empty text. The endpoints,
            // client data and scopes are thus cleared when the file lacks them, while the name is
            // replaced only if "project_id" exists.
            const auto text = [&](const char* key) {
                const auto it = client->find(key);
                return it != client->end() && it->is_string() ? Q(it->get<std::string>()) : QString();
            };
            if (client->contains("project_id")) AppAuthNameEdit->setText(text("project_id"));
            AuthorizationEndpointEdit->setText(text("auth_uri"));
            AccessTokenEndpointEdit->setText(text("token_uri"));
            AppAccessData_ClientIDEdit->setText(text("client_id"));
            AppAccessData_ClientSecretEdit->setText(text("client_secret"));
            ScopesEdit->setText(text("scope"));
            if (ScopesEdit->text().isEmpty()) ScopesEdit->setText(text("scopes"));
        }
    }
    // This also runs without a chosen file, so a Google token endpoint already in the form gets
    // its default scopes as long as none are entered.
    if (AccessTokenEndpointEdit->text().contains("google") && ScopesEdit->text().isEmpty())
        ScopesEdit->setText(Q(ProviderTemplate(TOAuth2ProviderType::oauth2ptGMail).Scopes));
    UpdateOKButton();
}

}  // namespace kv::net
