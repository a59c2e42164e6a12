#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "pdfsign/pdf_signing.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kv::pdfsign {

// Edits the PDF signature settings: a certificate of the user's folder or a PKCS#12 file (one
// excludes the other), its password, an optional time-stamp server, location, contact, reason and
// the lock. PDFSigning goes in before exec() and comes out after it; on every close it is rebuilt
// from the controls and the chosen certificate is tried, problems shown in a message box (they do
// not stop the closing). The PKCS#12 password is kept in the secret store when the dialog closes
// with OK; the record then holds its reference (signature_password.h).
class TPDFOptionsDlg : public QDialog {
public:
    explicit TPDFOptionsDlg(QWidget* parent = nullptr);

    TPDFSigning PDFSigning;
    // The project whose settings these are: the PKCS#12 password is kept for it alone.
    std::string ProjectFileName;

    // How the buttons choose; replaceable for tests. Empty result: nothing chosen.
    std::function<std::string()> ChoosePFXFile;
    // The certificate is named by its issuer's DN; location and contact are the signer's own.
    struct TCertificateChoice {
        std::string IssuerDN, SubjectL, SubjectE;
    };
    std::function<bool(const std::string& current, TCertificateChoice& chosen)> ChooseCertificate;
    // How problems are shown; replaceable for tests.
    std::function<void(const std::string&)> ShowError;

    // What the buttons and keys do.
    void CertificateChosen(const TCertificateChoice& chosen);
    void PFXFileChosen(const std::string& fileName);
    void TSALeft();
    void UpdateEnabling();

    QTabWidget* PC;
    QWidget* TabSheet6;
    QLabel *Label8, *Label1;
    QLineEdit *SignatureCertificateEdit, *SignaturePFXFileEdit, *SignaturePasswordEdit;
    QToolButton *SignatureCertificateBtn, *SignaturePFXFileBtn;
    QLineEdit *SignatureTSAEdit, *SignatureLocationEdit, *SignatureContactInfoEdit, *SignatureReasonEdit;
    QCheckBox* lockAfterSigningChkBox;
    QPushButton *OKBtn, *CancelBtn;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RebuildPDFSigning(bool accepted);
    void TryChosenCertificate(const std::string& password);
    std::string FStoredPassword;  // the record's password field as it came in
};

}  // namespace kv::pdfsign
