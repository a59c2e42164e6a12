#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kv::net {

// The JSON key of a control: its name without the ending "ChkBox", "CB", "LB" or "Edit".
std::string JSONKeyFromControlName(const std::string& name);

// Edits one user-defined OAuth2 app as JSON: from a provider template, from a Google client file or
// by hand. Fields are checked as the user leaves them; OK only for a complete app with a free name.
class TOAuth2AppConfigDlg : public QDialog {
public:
    explicit TOAuth2AppConfigDlg(QWidget* parent = nullptr,
                                 std::string registryArea = "Software\\Harnwick Software\\OAuth2");

    std::string SaveAsJSON() const;
    void LoadFromJSON(const std::string& json);
    // Fills the fields from the Google client file; the scopes fall back to the Google template's.
    void LoadGoogleClientFile(const std::string& fileName);
    void UpdateOKButton();

    std::string ID;
    QComboBox* OAuth2AppTemplatesCB;
    QTabWidget* PC;
    QLineEdit *AppAuthNameEdit, *AppAccessData_ClientIDEdit, *AppAccessData_ClientSecretEdit;
    QCheckBox* InternalBrowserSupportChkBox;
    QLineEdit *redirect_urlEdit, *redirect_portEdit;
    QLineEdit *AuthorizationEndpointEdit, *AccessTokenEndpointEdit, *ScopesEdit;
    QLineEdit *LogoutEndpointEdit, *RevokeEndpointEdit, *AdditionalAuthorizationURLParamsEdit,
        *AdditionalChangeAuthCodeToAccessTokenURLParamsEdit;
    QLineEdit *defaultSmtpHostEdit, *defaultSmtpPortEdit, *defaultPopHostEdit, *defaultPopPortEdit,
        *defaultImapHostEdit, *defaultImapPortEdit;
    QCheckBox* SSLChkBox;
    QComboBox* AuthenticationTypeCB;
    QLabel* ExistsImage;
    QPushButton *LoadOAuth2Btn, *OKBtn, *CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* AddEdit(QWidget* page, const char* name, const QString& label, const QString& hint);
    void TemplateChosen(int index);
    void SSLClicked();
    void NameLeft();
    bool URLLeft(QLineEdit* edit);
    void PortLeft(QLineEdit* edit);
    void ScopesLeft();
    bool ExtraParamsLeft(QLineEdit* edit);
    std::vector<QLineEdit*> FEdits;  // in page and field order
    std::string FArea;
};

}  // namespace kv::net
