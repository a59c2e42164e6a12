#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "pdfsign/signing_certificates.h"

class QPushButton;
class QTreeWidget;

namespace kv::pdfsign {

// Lets the user pick a certificate of the user's certificate folder: one row per certificate
// (issued to, issued by, validity, key usage); OK only with a row selected.
class TCertSelectDlg : public QDialog {
public:
    explicit TCertSelectDlg(QWidget* parent = nullptr,
                            std::string certificateFolder = certificates::CertificateStoreFolder());

    // Selects the first row whose issuer DN equals certDN; remembered until the list is filled.
    void TrySelectCertificate(const std::string& certDN);

    // Of the selected row's certificate; empty without a selection.
    std::string issuerDN() const;
    std::string issuerL() const;
    std::string issuerE() const;
    std::string cspName() const;  // the subject DN
    // The signer's own locality and e-mail (of the subject, not of the authority that issued it).
    std::string subjectL() const;
    std::string subjectE() const;

    QTreeWidget* CertsLV;
    QPushButton *OKBtn, *CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void UpdateOKButton();
    const X509* Selected() const;
    std::string FCertificateFolder;
    std::string FTrySelectCertificate;
    std::vector<TStoreCertificate> FCertificates;  // the rows' certificates, by row
};

}  // namespace kv::pdfsign
