// The dialog that edits the PDF signature settings.
#include "pdfsign/ui/pdf_options_dlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "base/message_box.h"
#include "base/ui/form_styling.h"
#include "oauth_net/net/uri_support.h"
#include "pdfsign/pdf_file_signature.h"
#include "pdfsign/signature_password.h"
#include "pdfsign/ui/cert_select_dlg.h"
#include "pdfsign/ui/ok_cancel_row.h"

namespace kv::pdfsign {

namespace {

// Moves a signature record into a form and back. showEvent fills the controls from PDFSigning, the
// chooser buttons and the Delete key change the two certificate sources, and done() rebuilds the
// record from the controls on OK and Cancel alike. Both source edits report their changes to
// UpdateEnabling, which switches the optional controls. FStoredPassword carries the incoming
// password value from showEvent to RebuildPDFSigning, so PDFSigning has to be set before the
// dialog is shown.
std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Strips whitespace at both ends only. The result is UTF-8, so its size() counts bytes: "Kö" has
// size 3.
std::string Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Both widgets belong to the page and are freed with it; the caller gets a plain pointer that must
// not be deleted.
QLineEdit* LabelledEdit(QWidget* page, QVBoxLayout* column, const QString& label, const char* name) {
    auto* caption = new QLabel(label, page);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    caption->setBuddy(edit);
    column->addWidget(caption);
    column->addWidget(edit);
    return edit;
}

// A read-only edit with a button beside it that stays usable.
QLineEdit* ChooserEdit(QWidget* page, QVBoxLayout* column, const char* name, const QString& hint,
                       QToolButton*& button, QStyle::StandardPixmap icon) {
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    // Read-only stops typing but not setText() or clear(). The edit still takes the focus and key
    // events, which is what lets eventFilter see the Delete key.
    edit->setReadOnly(true);
    edit->setToolTip(hint);
    button = new QToolButton(page);
    button->setIcon(page->style()->standardIcon(icon));
    button->setToolTip(hint);
    row->addWidget(edit);
    row->addWidget(button);
    column->addLayout(row);
    return edit;
}

}  // namespace

TPDFOptionsDlg::TPDFOptionsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("PDF-Dateien mit einer digitalen Signatur versehen");
    resize(513, 469);
    PC = new QTabWidget(this);
    TabSheet6 = new QWidget;
    // The page was made without a parent; addTab gives it one, and with it an owner.
    PC->addTab(TabSheet6, "Digitale Signatur");
    auto* column = new QVBoxLayout(TabSheet6);
    Label8 =
        new QLabel("Mit diesem Zertifikat die PDF-Datei mit einer digitalen Signatur versehen", TabSheet6);
    column->addWidget(Label8);
    SignatureCertificateEdit = ChooserEdit(TabSheet6, column, "SignatureCertificateEdit",
                                           QString::fromUtf8("Zertifikat aus Schlüsselspeicher wählen"),
                                           SignatureCertificateBtn, QStyle::SP_DialogOpenButton);
    Label1 = new QLabel("oder  PKCS#12 PFX-Datei:", TabSheet6);
    column->addWidget(Label1);
    SignaturePFXFileEdit = ChooserEdit(TabSheet6, column, "SignaturePFXFileEdit", "Zertifikat aus Datei",
                                       SignaturePFXFileBtn, QStyle::SP_DirOpenIcon);
    SignaturePasswordEdit =
        LabelledEdit(TabSheet6, column, QString::fromUtf8("Kennwort für das Zertifikat, falls notwendig:"),
                     "SignaturePasswordEdit");
    SignaturePasswordEdit->setEchoMode(QLineEdit::Password);
    column->addWidget(new base::TLabelBevel("Optionale Angaben", TabSheet6));
    SignatureTSAEdit = LabelledEdit(TabSheet6, column, "Zeitstempel-Server:", "SignatureTSAEdit");
    auto* sideBySide = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    SignatureLocationEdit = LabelledEdit(TabSheet6, left, "Ort:", "SignatureLocationEdit");
    SignatureContactInfoEdit =
        LabelledEdit(TabSheet6, right, "Kontaktinformationen:", "SignatureContactInfoEdit");
    sideBySide->addLayout(left);
    sideBySide->addLayout(right);
    column->addLayout(sideBySide);
    SignatureReasonEdit = LabelledEdit(TabSheet6, column, "Grund:", "SignatureReasonEdit");
    lockAfterSigningChkBox = new QCheckBox("PDF-Datei nach Signierung sperren", TabSheet6);
    column->addWidget(lockAfterSigningChkBox);
    column->addStretch();

    auto* buttons = NewOKCancelRow(this, OKBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PC);
    layout->addLayout(buttons);

    // A cancelled file dialog yields an empty string, which PFXFileChosen takes as no choice.
    ChoosePFXFile = [this] {
        return QFileDialog::getOpenFileName(this, "PFX", {}, "PFX (*.pfx)").toStdString();
    };
    // The current certificate is selected before exec(), so the user starts from it. On Cancel,
    // chosen stays untouched and false keeps CertificateChosen from running.
    ChooseCertificate = [this](const std::string& current, TCertificateChoice& chosen) {
        TCertSelectDlg chooser(this);
        chooser.TrySelectCertificate(current);
        if (chooser.exec() != QDialog::Accepted) return false;
        chosen = {chooser.issuerDN(), chooser.subjectL(), chooser.subjectE()};
        return true;
    };
    ShowError = [](const std::string& text) { base::ShowMsgBox(text, "Kalvora", base::mtError, base::mbOK); };

    // The function members are read at the click, not here, so a replacement set after
    // construction takes effect.
    connect(SignatureCertificateBtn, &QToolButton::clicked, this, [this] {
        TCertificateChoice chosen;
        if (ChooseCertificate(Text(SignatureCertificateEdit), chosen)) CertificateChosen(chosen);
    });
    connect(SignaturePFXFileBtn, &QToolButton::clicked, this, [this] { PFXFileChosen(ChoosePFXFile()); });
    // textChanged also fires for setText() and clear(), so a source changed by code updates the
    // controls like one changed by the user.
    connect(SignatureCertificateEdit, &QLineEdit::textChanged, this, [this] { UpdateEnabling(); });
    connect(SignaturePFXFileEdit, &QLineEdit::textChanged, this, [this] { UpdateEnabling(); });
    // editingFinished comes on Return or when the focus leaves, so a half-typed address is not
    // judged while the user is still typing.
    connect(SignatureTSAEdit, &QLineEdit::editingFinished, this, [this] { TSALeft(); });
    SignatureCertificateEdit->installEventFilter(this);
    SignaturePFXFileEdit->installEventFilter(this);
}

void TPDFOptionsDlg::showEvent(QShowEvent* event) {
    PC->setCurrentIndex(0);
    // Keeps the value as it came, which may be a reference and not the password itself.
    // RebuildPDFSigning empties the record and needs this copy to put it back after Cancel.
    FStoredPassword = PDFSigning.SignaturePassword;
    SignatureLocationEdit->setText(QString::fromStdString(PDFSigning.SignatureLocation));
    SignatureReasonEdit->setText(QString::fromStdString(PDFSigning.SignatureReason));
    SignatureContactInfoEdit->setText(QString::fromStdString(PDFSigning.SignatureContactInfo));
    SignatureCertificateEdit->setText(QString::fromStdString(PDFSigning.SignatureCertificate));
    SignaturePasswordEdit->setText(
        QString::fromStdString(ResolveSignaturePassword(PDFSigning.SignaturePassword)));
    SignatureTSAEdit->setText(QString::fromStdString(PDFSigning.SignatureTSA));
    lockAfterSigningChkBox->setChecked(PDFSigning.lockAfterSigning);
    SignaturePFXFileEdit->setText(QString::fromStdString(PDFSigning.SignaturePFXFile));
    // Setting a text that is already there emits no textChanged. This call covers that case, such
    // as a first showing with both sources empty, and a file that came or went since the last
    // showing.
    UpdateEnabling();
    QDialog::showEvent(event);
}

// A certificate name counts from three bytes after trimming: " ab " trims to 2 and does not count,
// "abc" has 3 and does. A PKCS#12 path counts only if a regular file is there; the error_code form
// makes a path that cannot be examined count as no file instead of throwing.
void TPDFOptionsDlg::UpdateEnabling() {
    const std::string pfx = Text(SignaturePFXFileEdit);
    std::error_code error;
    const bool enabled = Trimmed(Text(SignatureCertificateEdit)).size() > 2 ||
                         (!pfx.empty() && std::filesystem::is_regular_file(pfx, error));
    for (QWidget* control : std::initializer_list<QWidget*>{SignaturePasswordEdit, SignatureTSAEdit,
                                                            SignatureLocationEdit, SignatureContactInfoEdit,
                                                            SignatureReasonEdit, lockAfterSigningChkBox})
        control->setEnabled(enabled);
}

// Location and contact are overwritten even when the chosen certificate has none, so no data of a
// former signer stays behind.
void TPDFOptionsDlg::CertificateChosen(const TCertificateChoice& chosen) {
    SignatureCertificateEdit->setText(QString::fromStdString(chosen.IssuerDN));
    SignatureLocationEdit->setText(QString::fromStdString(chosen.SubjectL));
    SignatureContactInfoEdit->setText(QString::fromStdString(chosen.SubjectE));
    SignaturePFXFileEdit->clear();
    UpdateEnabling();
}

void TPDFOptionsDlg::PFXFileChosen(const std::string& fileName) {
    // Leaving here keeps a certificate chosen earlier.
    if (fileName.empty()) return;
    SignaturePFXFileEdit->setText(QString::fromStdString(fileName));
    SignatureCertificateEdit->clear();
}

void TPDFOptionsDlg::TSALeft() {
    const std::string text = Trimmed(Text(SignatureTSAEdit));
    if (text.empty()) return;
    const net::TMyURI uri(text);
    const QString scheme = QString::fromStdString(uri.Protocol).toLower();
    if ((scheme != "http" && scheme != "https") || uri.Host.empty()) SignatureTSAEdit->clear();
}

bool TPDFOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first because the cast to QKeyEvent is valid only for key events.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        (watched == SignatureCertificateEdit || watched == SignaturePFXFileEdit)) {
        static_cast<QLineEdit*>(watched)->clear();
        // True ends the handling here; the edit itself does not get the key.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() both end here, so one place serves every way of closing. The rebuild runs
// before QDialog::done, so the record is ready when exec() returns and messages appear while the
// dialog is still open.
void TPDFOptionsDlg::done(int result) {
    RebuildPDFSigning(result == QDialog::Accepted);
    QDialog::done(result);
}

void TPDFOptionsDlg::RebuildPDFSigning(bool accepted) {
    PDFSigning = {};
    PDFSigning.SignatureCertificate = Text(SignatureCertificateEdit);
    PDFSigning.SignaturePFXFile = Text(SignaturePFXFileEdit);
    const std::string password = Text(SignaturePasswordEdit);
    // Only one source may remain. With both filled, a password speaks for the file, since a store
    // certificate uses none; without one the store certificate stays.
    if (!PDFSigning.SignatureCertificate.empty() && !PDFSigning.SignaturePFXFile.empty()) {
        if (!password.empty())
            PDFSigning.SignatureCertificate.clear();
        else
            PDFSigning.SignaturePFXFile.clear();
    }
    // Asked once the sources are settled. Without a usable one the optional fields stay at their
    // defaults and no certificate is tried, so an empty dialog closes without a message.
    if (!PDFSigning.IsSigningPossible()) return;
    PDFSigning.SignatureLocation = Text(SignatureLocationEdit);
    PDFSigning.SignatureReason = Text(SignatureReasonEdit);
    PDFSigning.SignatureContactInfo = Text(SignatureContactInfoEdit);
    PDFSigning.SignatureTSA = Text(SignatureTSAEdit);
    PDFSigning.lockAfterSigning = lockAfterSigningChkBox->isChecked();
    // The password belongs to the PKCS#12 file; it goes to the secret store only when the settings
    // are taken, so a cancelled dialog changes nothing there.
    if (!PDFSigning.SignaturePFXFile.empty()) {
        // Only the password goes back to its old value on Cancel; the other fields still come from
        // the controls.
        if (!accepted) {
            PDFSigning.SignaturePassword = FStoredPassword;
        } else if (auto reference =
                       KeepSignaturePassword(ProjectFileName, PDFSigning.SignaturePFXFile, password)) {
            PDFSigning.SignaturePassword = *reference;
        } else {
            // The record then holds no password, but the closing goes on.
            ShowError("Das Kennwort konnte nicht im Schlüsselbund gespeichert werden.");
        }
    }
    // Takes the password as typed, because the record may by now hold a reference or, after
    // Cancel, the former value.
    TryChosenCertificate(password);
}

// Only reports problems and leaves the record as it is. The file is looked at first;
// RebuildPDFSigning has made sure that at most one source is set.
void TPDFOptionsDlg::TryChosenCertificate(const std::string& password) {
    if (!PDFSigning.SignaturePFXFile.empty()) {
        auto identity = certificates::LoadPFXFile(PDFSigning.SignaturePFXFile, password);
        // A missing file and a wrong password both end in an empty result, so exists() is asked to
        // tell them apart for the message.
        if (!identity)
            ShowError("Can't load PFX file with password " +
                      std::string(
                          std::filesystem::exists(PDFSigning.SignaturePFXFile)
                              ? "The password is wrong or the file holds no certificate with its private key."
                              : "The file does not exist."));
        else if (IsExpired(identity->Certificate.get()))
            ShowError("Certificate is expired.");
        return;
    }
    auto certificate = TPDFileSignatureClass::GetCertFromDN(PDFSigning.SignatureCertificate);
    if (!certificate)
        ShowError("Certificate not found DN: " + PDFSigning.SignatureCertificate);
    else if (IsExpired(certificate->Certificate.get()))
        ShowError("Certificate is expired.");
}

}  // namespace kv::pdfsign
