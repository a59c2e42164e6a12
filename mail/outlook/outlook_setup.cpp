// TOutlook's knowledge of the installation: Outlook's version and bitness, whether the support
// libraries are registered, and their registration.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "base/message_box.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_texts.h"

namespace kv::mail::outlook {

namespace {

const std::string kOutlookProgIdKey = "CLSID\\{0006F03A-0000-0000-C000-000000000046}\\ProgID";
const std::string kSecManTypeLibKey = "TypeLib\\{2C8CCB3A-CE4F-40A2-AA1C-E891338BF189}";
const std::string kRedemptionTypeLibKey = "TypeLib\\{2D5E2D34-BED5-4B9F-9793-A31E26E6806E}";

// "Outlook.Application.16" -> 16; 0 when no number follows the last point.
int NumberAfterLastDot(const std::string& text) {
    // A text without a dot is taken whole. "Outlook.Application" leaves "Application", which fails
    // the digit check and gives 0.
    auto dot = text.rfind('.');
    std::string digits = dot == std::string::npos ? text : text.substr(dot + 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    // More than six digits also count as no version. The limit keeps std::stoi from throwing on a
    // number too large for int.
    return digits.size() > 6 ? 0 : std::stoi(digits);
}

// Both slash kinds end the folder part, so "C:\Kalvora\SecMan64.DLL" gives "secman64.dll" and
// callers can compare names without regard to case. The lambda takes unsigned char because
// std::tolower is undefined for negative char values.
std::string LowerFileName(const std::string& path) {
    auto separator = path.find_last_of("\\/");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// Replaces only the first %s. A pattern without one comes back unchanged, and a %s inside the
// inserted value is not expanded.
std::string Formatted(std::string_view pattern, const std::string& value) {
    std::string text(pattern);
    auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

TOutlook::TOutlook(std::shared_ptr<IOutlookPlatform> platform) : FPlatform(std::move(platform)) {
    // A missing ProgID leaves both flags as they were. Version 16 sets both, 10 or 11 sets only
    // FOutlook2002orNewer, and the 0 of an unreadable version sets neither.
    if (auto progId = FPlatform->ReadRegistryValue(THive::ClassesRoot, kOutlookProgIdKey)) {
        int version = NumberAfterLastDot(*progId);
        if (version > 11) FOutlook2007orNewer = true;
        if (version > 9) FOutlook2002orNewer = true;
    }
    // Called for its effect on the bitness and version fields, which RegisterRedemption and
    // RegisterSecMan read later; the result is not needed here.
    Is64BitOutlook();
    if (auto loader = FPlatform->RedemptionLoader()) {
        std::string library32 = FPlatform->ModuleFolder() + "vxredemp.dll";
        std::string library64 = FPlatform->ModuleFolder() + "vxredemp64.dll";
        // A loader that exists already is redirected to the program folder, but only where its
        // path differs. No loader is created here; RegisterRedemption does that.
        if (loader->DllLocation32() != library32) loader->SetDllLocation32(library32);
        if (loader->DllLocation64() != library64) loader->SetDllLocation64(library64);
    }
}

TOutlook::~TOutlook() {
    if (!FConnected) return;
    try {
        Disconnect(false);
    } catch (...) {
        // A destructor must not throw; what Disconnect could not release is gone with Outlook.
    }
}

// Recomputes both bitness flags at each call. Without CurVer both end up false, so "not 64-bit"
// does not mean 32-bit. Versions up to 13 stay 32-bit without a look at Bitness.
bool TOutlook::Is64BitOutlook() {
    FOutlook64bit = false;
    FOutlook32bit = true;
    auto curVer = FPlatform->ReadRegistryValue(THive::ClassesRoot, "Outlook.Application\\CurVer");
    if (!curVer) {
        FOutlook32bit = false;
        return FOutlook64bit;
    }
    if (NumberAfterLastDot(*curVer) > 13) {
        FOutlook2007orNewer = true;
        FOutlook2010orNewer = true;
        // The first version key with a Bitness value decides. For Outlook 16 with "x64", 14 and 15
        // are skipped if they have no value and 16 sets the 64-bit flag. A text other than "x86"
        // or "x64" also ends the search and leaves the 32-bit default.
        for (int version = 14; version <= 25; ++version) {
            auto bitness = FPlatform->ReadRegistryValue(
                THive::LocalMachine, "SOFTWARE\\Microsoft\\Office\\" + std::to_string(version) + ".0\\Outlook",
                "Bitness");
            if (!bitness) continue;
            if (*bitness == "x86") {
                FOutlook32bit = true;
                FOutlook64bit = false;
            } else if (*bitness == "x64") {
                FOutlook32bit = false;
                FOutlook64bit = true;
            }
            break;
        }
    }
    return FOutlook64bit;
}

// A type library registered under versions other than 1.0 counts as not available: registering the
// program folder's library then makes sure the version this program was built with is there.
bool TOutlook::SecManAvailable() {
    // Only success is remembered. After a failure the registry is read again, so a registration
    // made in the meantime is noticed.
    if (FSecManAvailable) return true;
    auto versions = FPlatform->RegistrySubKeys(THive::ClassesRoot, kSecManTypeLibKey);
    if (!versions || versions->empty()) return false;
    auto library = FPlatform->ReadRegistryValue(THive::ClassesRoot, kSecManTypeLibKey + "\\1.0\\0\\win64");
    // The checks run left to right: the value must exist before it is dereferenced, then the file
    // name must match, and the registered file must still be on disk.
    FSecManAvailable = library && LowerFileName(*library) == "secman64.dll" && FPlatform->FileExists(*library);
    return FSecManAvailable;
}

// As with the security manager, a registration without any version key examined counts as not
// available; RegisterRedemption then points the loader at the program folder's library.
bool TOutlook::RedemptionObjectAvailable() {
    if (FRedemptionObjectAvailable) return true;
    // When Redemption is not required the answer is true, but the field stays false, so it does
    // not claim that a library was found.
    if (!FRedemptionRequired) return true;
    auto versions = FPlatform->RegistrySubKeys(THive::ClassesRoot, kRedemptionTypeLibKey);
    if (!versions || versions->empty()) return false;
    // Within one major version, the first minor with a registered path decides. If that path names
    // another library, the search goes on with the next major version, not the next minor.
    for (int major : {5, 4, 6}) {
        for (int minor = 0; minor <= 255 && !FRedemptionObjectAvailable; ++minor) {
            char hex[8];
            // Each minor is looked up in decimal and in hexadecimal: 10 is tried as "5.10" and as
            // "5.a". The largest, 255, becomes "ff" and fits the buffer easily.
            std::snprintf(hex, sizeof hex, "%x", minor);
            std::string decimal = std::to_string(major) + "." + std::to_string(minor);
            std::string hexadecimal = std::to_string(major) + "." + hex;
            const std::array<std::string, 4> forms = {decimal + "\\0\\win32", decimal + "\\0\\win64",
                                                      hexadecimal + "\\0\\win32", hexadecimal + "\\0\\win64"};
            auto found = std::find_if(forms.begin(), forms.end(), [&](const std::string& form) {
                return FPlatform->ReadRegistryValue(THive::ClassesRoot, kRedemptionTypeLibKey + "\\" + form)
                    .has_value();
            });
            if (found == forms.end()) continue;
            auto library = FPlatform->ReadRegistryValue(THive::ClassesRoot, kRedemptionTypeLibKey + "\\" + *found);
            FRedemptionObjectAvailable = LowerFileName(*library) == "vxredemp64.dll";
            break;
        }
        if (FRedemptionObjectAvailable) break;
    }
    return FRedemptionObjectAvailable;
}

bool TOutlook::RegisterRedemption() {
    // With 32-bit Outlook, or without need for Redemption, there is nothing to register and that
    // counts as success.
    if (!FRedemptionRequired || FOutlook32bit) return true;
    std::string folder = FPlatform->ModuleFolder();
    if (FPlatform->FileExists(folder + "vxredemp64.dll")) {
        auto loader = FPlatform->RedemptionLoader();
        // With the library in the program folder, the loader is given its paths directly, so this
        // branch needs no registry entry, message box or elevated rights.
        if (!loader) loader = FPlatform->CreateRedemptionLoader();
        loader->SetDllLocation32(folder + "vxredemp.dll");
        loader->SetDllLocation64(folder + "vxredemp64.dll");
        return true;
    }
    return RegisterDll(folder + "vxredemp64.dll", false);
}

bool TOutlook::RegisterSecMan() {
    if (FOutlook32bit) return true;
    return RegisterDll(FPlatform->ModuleFolder() + "secman64.dll", true);
}

bool TOutlook::RegisterDll(const std::string& library, bool isSecurityManager) {
    const std::string caption(kMessageCaption);
    // From Vista on, regsvr32 is started through the "runas" verb, which asks for elevation; the
    // message box comes first so that the user expects the prompt. The quotes keep a path with
    // spaces as one argument.
    if (FPlatform->WindowsVistaOrNewer()) {
        base::ShowMsgBox(Formatted(kTextRegisterDll, library), caption, base::mtInformation, base::mbOK);
        return FPlatform->ShellExecute("regsvr32.exe", "runas", "\"" + library + "\"", true);
    }
    try {
        // DllRegisterServer reports success as 0. Another result gives false without a message;
        // only an exception for the security manager library tells the user.
        return FPlatform->CallDllRegisterServer(library) == 0;
    } catch (const base::Exception&) {
        if (isSecurityManager)
            base::ShowMsgBox(Formatted(kTextSecManNotRegistered, caption), caption, base::mtError, base::mbOK);
        return false;
    }
}

}  // namespace kv::mail::outlook
