/*
 * Keeps the wording of messages and error texts in one place, as views of string literals that
 * need no allocation or cleanup. Patterns with a %s are filled by the caller, which copies the
 * view into a string first. Tests compare some texts literally, so a changed wording can need a
 * changed test.
 */
#pragma once

#include <string_view>

// The texts of the Outlook transport, as the user reads them.
namespace kv::mail::outlook {

inline constexpr std::string_view kMessageCaption = "Kalvora";

// Must keep exactly one %s, because the function that fills it replaces only the first.
inline constexpr std::string_view kTextRegisterDll =  // 64793, %s the library's full path
    "Es muss die DLL %s im Windows System für den E-Mail-Versand registriert werden.\r\n\r\n"
    "Windows wird daher jetzt eine Sicherheitswarnung ausgeben.\r\n\r\n"
    "Die Ausführung muss unbedingt erlaubt werden.";
// RegisterDll fills the %s with kMessageCaption and shows this text only when registering the
// security manager throws.
inline constexpr std::string_view kTextSecManNotRegistered =  // 64794, %s the program's name
    "Die DLL secman.dll konnte nicht registriert werden. Die DLL ist notwendig, um Outlook Security Warnungen "
    "beim E-Mail-Versand und beim Import der Empfänger zu unterdrücken.\r\r"
    "Bitte brechen Sie den E-Mail-Versand ab, starten Sie %s unter dem Administrator-Account, öffnen Sie dieses "
    "Projekt, klicken Sie auf \"E-Mails jetzt versenden\", brechen Sie danach den Versand ab und melden Sie sich "
    "wieder unter Ihrem normalen eingeschränkten Account an.";
inline constexpr std::string_view kTextCannotReachOutlook = "Kann Microsoft Outlook nicht ansteuern.";  // 64795
inline constexpr std::string_view kTextQuitOutlook = "Möchten Sie Microsoft Outlook jetzt beenden?";  // 64796
// The status text the transport test expects after a successful send, compared character by
// character.
inline constexpr std::string_view kTextHandedToOutlook = "OK, an Outlook weitergeleitet.";           // 64797

// Begins with a separator so that it can follow another text directly.
inline constexpr std::string_view kTextNoMapiDll = " / No compatible MAPI DLL loaded or 32bit - 64bit conflict.";
inline constexpr std::string_view kTextSecManFailed = "Can't activate Outlook security manager (32/64bit conflict?). ";
inline constexpr std::string_view kTextOutlookIsNull = "Outlook is NULL/NIL";
inline constexpr std::string_view kTextInstallHint =
    "Install 32bit version with 32bit Office package or 64bit version with 64bit Office package. More information "
    "https://www.harnwick-software.de/kalvora/outlook-64bit";
inline constexpr std::string_view kTextNoSession = "No RDOSession initialized.";
inline constexpr std::string_view kTextOutlookUninitialized = "Outlook is uninitialized: ";

}  // namespace kv::mail::outlook
