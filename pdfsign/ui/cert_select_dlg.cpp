// The dialog in which the user picks a certificate of the user's folder.
#include "pdfsign/ui/cert_select_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pdfsign/ui/ok_cancel_row.h"

namespace kv::pdfsign {

// Shows the certificates of one folder as rows and reports name parts of the selected one. Each
// showing reloads the folder, rebuilds the rows, applies a remembered preselection and refreshes
// the OK button. Row i stands for FCertificates[i], so both must be filled in the same order and
// the tree must not be sorted. The getters look up the selection anew on each call and return
// copies as strings.
TCertSelectDlg::TCertSelectDlg(QWidget* parent, std::string certificateFolder)
    : QDialog(parent), FCertificateFolder(std::move(certificateFolder)) {
    setWindowTitle(QString::fromUtf8("Zertifikat wählen"));
    resize(624, 236);
    CertsLV = new QTreeWidget(this);
    CertsLV->setObjectName("CertsLV");
    CertsLV->setRootIsDecorated(false);
    CertsLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    CertsLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CertsLV->setHeaderLabels({QString::fromUtf8("Ausgestellt für"), "Ausgestellt durch",
                              QString::fromUtf8("Gültigkeit"), "Verwendung des Zertifikats"});
    CertsLV->header()->setMinimumSectionSize(50);
    // OKBtn must be set before either handler below can run, as both use it.
    auto* buttons = NewOKCancelRow(this, OKBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CertsLV);
    layout->addLayout(buttons);
    connect(CertsLV, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateOKButton(); });
    // Going through the OK button gives a double click the same effect as pressing it.
    connect(CertsLV, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (OKBtn->isEnabled()) OKBtn->click();
    });
}

void TCertSelectDlg::showEvent(QShowEvent* event) {
    // Filled before the base class handles the event, so rows and preselection are in place when
    // the dialog appears.
    FillList();
    QDialog::showEvent(event);
}

void TCertSelectDlg::FillList() {
    CertsLV->clear();
    // This replaces the certificates behind the rows, so a pointer from Selected() must not be
    // kept across a refill.
    FCertificates = certificates::LoadStoreCertificates(FCertificateFolder);
    for (const auto& certificate : FCertificates) {
        const X509* x509 = certificate.Identity.Certificate.get();
        // Passing the tree as parent appends the row and gives the tree ownership of it.
        auto* row = new QTreeWidgetItem(CertsLV);
        row->setText(0, QString::fromStdString(NamePart(X509_get_subject_name(x509), NID_commonName)));
        row->setText(1, QString::fromStdString(NamePart(X509_get_issuer_name(x509), NID_commonName)));
        row->setText(2, QString::fromStdString(GermanDate(X509_get0_notBefore(x509)) + " to " +
                                               GermanDate(X509_get0_notAfter(x509))));
        row->setText(3, QString::fromStdString(ExtendedKeyUsage(x509)));
    }
    for (int column = 0; column < CertsLV->columnCount(); ++column) CertsLV->resizeColumnToContents(column);
    // A copy, because the call takes a reference and writes this same member when the folder turns
    // out empty. The remembered DN is not cleared, so it is applied again at each showing.
    const std::string remembered = FTrySelectCertificate;
    TrySelectCertificate(remembered);
    UpdateOKButton();
}

void TCertSelectDlg::TrySelectCertificate(const std::string& certDN) {
    if (certDN.empty()) return;
    if (FCertificates.empty()) {
        FTrySelectCertificate = certDN;
        return;
    }
    // Compares the full DN text, including case and quoting; without a match the selection stays
    // as it was.
    for (size_t i = 0; i < FCertificates.size(); ++i)
        if (IssuerDN(FCertificates[i].Identity.Certificate.get()) == certDN) {
            // Making the row current also selects it, which triggers the selection handler and so
            // enables OK.
            CertsLV->setCurrentItem(CertsLV->topLevelItem(static_cast<int>(i)));
            break;
        }
}

void TCertSelectDlg::UpdateOKButton() {
    OKBtn->setEnabled(Selected() != nullptr);
}

const X509* TCertSelectDlg::Selected() const {
    const auto selected = CertsLV->selectedItems();
    if (selected.isEmpty()) return nullptr;
    // indexOfTopLevelItem gives -1 for an item it does not find, so the sign is tested before the
    // cast to size_t.
    const int row = CertsLV->indexOfTopLevelItem(selected.front());
    return row >= 0 && static_cast<size_t>(row) < FCertificates.size()
               ? FCertificates[static_cast<size_t>(row)].Identity.Certificate.get()
               : nullptr;
}

std::string TCertSelectDlg::issuerDN() const {
    return Selected() ? IssuerDN(Selected()) : std::string();
}
std::string TCertSelectDlg::issuerL() const {
    return Selected() ? NamePart(X509_get_issuer_name(Selected()), NID_localityName) : std::string();
}
std::string TCertSelectDlg::issuerE() const {
    return Selected() ? NamePart(X509_get_issuer_name(Selected()), NID_pkcs9_emailAddress) : std::string();
}
std::string TCertSelectDlg::subjectL() const {
    return Selected() ? NamePart(X509_get_subject_name(Selected()), NID_localityName) : std::string();
}
// Reads the e-mail entry of the name itself; an address held only in the subjectAltName extension
// gives empty text.
std::string TCertSelectDlg::subjectE() const {
    return Selected() ? NamePart(X509_get_subject_name(Selected()), NID_pkcs9_emailAddress) : std::string();
}
std::string TCertSelectDlg::cspName() const {
    return Selected() ? SubjectDN(Selected()) : std::string();
}

}  // namespace kv::pdfsign
