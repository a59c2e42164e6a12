// The program that opens "mailto:" addresses.
#include "mail/outlook/default_mail_program.h"

namespace kv::mail::outlook {

std::string GetDefaultMailProgram(IOutlookPlatform& platform) {
    auto command = platform.ReadRegistryValue(THive::ClassesRoot, "mailto\\shell\\open\\command");
    if (!command) return {};
    std::string text = command->substr(0, 520);
    if (auto quote = text.find('"'); quote != std::string::npos) {
        text.erase(quote, 1);
        if (auto next = text.find('"', quote); next != std::string::npos) text.resize(next);
    } else if (auto slash = text.find('/'); slash != std::string::npos) {
        text.resize(slash);
    }
    if (auto argument = text.find("%1"); argument != std::string::npos) text.resize(argument);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace kv::mail::outlook
