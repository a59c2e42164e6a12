// Asking the user for the user name and password a web server demands.
#include "oauth_net/net/credential_prompt.h"

#include <mutex>

#include "base/event_loop.h"

namespace kv::net {

namespace {
std::mutex promptMutex;
TCredentialPrompt installedPrompt;
}  // namespace

void SetCredentialPrompt(TCredentialPrompt prompt) {
    std::lock_guard lock(promptMutex);
    installedPrompt = std::move(prompt);
}

bool PromptForCredentials(std::string& userName, std::string& password) {
    if (!kv::base::EventLoop().IsMainThread()) return false;
    TCredentialPrompt prompt;
    {
        std::lock_guard lock(promptMutex);
        prompt = installedPrompt;
    }
    return prompt && prompt(userName, password);
}

}  // namespace kv::net
