#pragma once

#include <optional>
#include <string>

namespace kv::pdfsign {

// The PKCS#12 password stays out of the settings (which travel through the page and sit in the
// project file as Base64): the settings keep a reference "kv-secret:<name>" and the password itself
// lies in the program's secret store (the Secret Service, else a 0600 file; oauth_net's store).

// Keeps password in the secret store for the PKCS#12 file as the settings of that project use it,
// and returns the reference that stands in for it in those settings. The name joins the project,
// the file and a digest of its certificate bytes, so two projects naming one file, or one path
// holding another certificate, never share or overwrite a password. An empty password is no
// secret and returns "". Nothing when the store refuses.
std::optional<std::string> KeepSignaturePassword(const std::string& projectFile, const std::string& pfxFile,
                                                 const std::string& password);

// The password a settings value stands for: a reference is looked up (empty when the store has
// nothing under it), any other text is the password itself (settings written before).
std::string ResolveSignaturePassword(const std::string& settingsValue);

bool IsSignaturePasswordReference(const std::string& settingsValue);

}  // namespace kv::pdfsign
