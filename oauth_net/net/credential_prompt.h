#pragma once

#include <functional>
#include <string>

namespace kv::net {

// Asks the user for the user name and password a web server demands; true with OK. The program
// installs the authorization dialog (oauth_net/net/ui); without one, every prompt is cancelled. Called
// on the main thread only: a fetch on another thread never asks.
using TCredentialPrompt = std::function<bool(std::string& userName, std::string& password)>;

void SetCredentialPrompt(TCredentialPrompt prompt);

// Shows the installed prompt when called on the main thread; false elsewhere or without one.
bool PromptForCredentials(std::string& userName, std::string& password);

}  // namespace kv::net
