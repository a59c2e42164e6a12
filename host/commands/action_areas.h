#pragma once

#include "host/commands/web_message_context.h"

#include <string>

namespace kv::host {

// The web-message actions that other areas of the program carry out. The main window holds one
// object per area and hands each matching message to it; an area plugs its own object in with the
// main window's Set...Actions. Each action runs deferred on the main thread and answers with reply
// scripts in context.EdgeBrowser (reply_scripts.h). An exception it lets escape is shown in the
// sending page as an error popup, which also removes the block overlay.

// "CreatePDF: ", "CreateDeliveryNote: ", "CreatePDFZUGFeRD: ", "CreatePDFXRechnung3: " (SavePDF,
// with context.PDFArguments) and "CreateXMLZUGFeRD: ", "CreateXRechnung3: " (SaveXML, with
// context.XMLArguments); context.vS holds the whole message.
class IDocumentOutputActions {
public:
    virtual ~IDocumentOutputActions() = default;
    virtual void SavePDF(TWebMessageContext& context) = 0;
    virtual void SaveXML(TWebMessageContext& context) = 0;
};

// "KositValidator", "XsdValidator", "VisualizePDFXML".
class IValidationActions {
public:
    virtual ~IValidationActions() = default;
    virtual void KositValidator(TWebMessageContext& context) = 0;
    virtual void XsdValidator(TWebMessageContext& context) = 0;
    virtual void VisualizePDFXML(TWebMessageContext& context) = 0;
};

// "TestEMail: " (context.vS: the account's JSON) and "SendMail: " (context.vS: the URL query).
class IMailActions {
public:
    virtual ~IMailActions() = default;
    virtual void TestEMail(TWebMessageContext& context) = 0;
    virtual void SendMail(TWebMessageContext& context) = 0;
};

// "OnlineUpdateExecute", "OAuth2ManageApps", "ChangePDFSignatureSettings", "RepairInstallation";
// RunOnlineUpdate is also what the update reminder starts. Without an updater program (the usual
// case where the system's package manager updates the program) the reminder is not shown.
class ISettingsActions {
public:
    virtual ~ISettingsActions() = default;
    virtual bool UpdaterInstalled() = 0;
    virtual void OnlineUpdateExecute(TWebMessageContext& context) = 0;
    virtual void OAuth2ManageApps(TWebMessageContext& context) = 0;
    virtual void ChangePDFSignatureSettings(TWebMessageContext& context) = 0;
    virtual void RepairInstallation(TWebMessageContext& context) = 0;
    virtual void RunOnlineUpdate() = 0;
};

// Signs the PDFs the program hands out (saved files and mail attachments, plain and hybrid) as the
// seller setting "CompanyPDFSignature" says (its raw stored text is passed); a setting that asks
// for no signature leaves them unchanged. Raises with the reason when signing fails. The document
// output and mail actions call it; the signing area plugs its own object in with the main window's
// SetPDFSignatureStep.
class IPDFSignatureStep {
public:
    virtual ~IPDFSignatureStep() = default;
    // Signs the file in place.
    virtual void SignPDFFile(const std::string& fileName, const std::string& companyPDFSignature) = 0;
    // Signs the PDF held in memory; pdf then holds the signed document.
    virtual void SignPDFBytes(std::string& pdf, const std::string& companyPDFSignature) = 0;
};

// The stand-in until the signing area is plugged in: PDFs go out unsigned.
class TUnsignedPDFs : public IPDFSignatureStep {
public:
    void SignPDFFile(const std::string&, const std::string&) override {}
    void SignPDFBytes(std::string&, const std::string&) override {}
};

// The German notice of a function this build does not carry out yet.
inline constexpr const char* SFunctionNotAvailable =
    "Diese Funktion steht in dieser Version von Kalvora noch nicht zur Verfügung.";
inline constexpr const char* SNoUpdaterInstalled =
    "Es ist kein Programm für das Online-Update installiert. Bitte aktualisieren Sie Kalvora über die "
    "Paketverwaltung Ihres Systems.";

// The stand-in of every area until it is plugged in: the sending page shows SFunctionNotAvailable
// as an error popup (which also unblocks it); the update reminder's "Yes" says SNoUpdaterInstalled.
class TNotAvailableActions : public IDocumentOutputActions,
                             public IValidationActions,
                             public IMailActions,
                             public ISettingsActions {
public:
    void SavePDF(TWebMessageContext& context) override { Tell(context); }
    void SaveXML(TWebMessageContext& context) override { Tell(context); }
    void KositValidator(TWebMessageContext& context) override { Tell(context); }
    void XsdValidator(TWebMessageContext& context) override { Tell(context); }
    void VisualizePDFXML(TWebMessageContext& context) override { Tell(context); }
    void TestEMail(TWebMessageContext& context) override { Tell(context); }
    void SendMail(TWebMessageContext& context) override { Tell(context); }
    void OnlineUpdateExecute(TWebMessageContext& context) override { Tell(context); }
    void OAuth2ManageApps(TWebMessageContext& context) override { Tell(context); }
    void ChangePDFSignatureSettings(TWebMessageContext& context) override { Tell(context); }
    void RepairInstallation(TWebMessageContext& context) override { Tell(context); }
    bool UpdaterInstalled() override { return false; }
    void RunOnlineUpdate() override;

    static void Tell(TWebMessageContext& context);
};

}  // namespace kv::host
