#pragma once

#include <string>
#include <vector>

namespace kv::host {

// The most addresses the sign-in window's address list keeps.
inline constexpr std::size_t MaxURLHistory = 50;

// Puts an address first in the address list, unless the list holds it already or it is an
// "about:" address; the oldest one goes when the list grows past MaxURLHistory.
void AddToURLHistory(std::vector<std::string>& history, const std::string& address);
// The address a text typed into the address field asks for: "www.…" gets "http://" in front, and
// only a text that then begins with "http" (any letter case) is an address; empty otherwise.
std::string TypedAddress(const std::string& text);

}  // namespace kv::host
