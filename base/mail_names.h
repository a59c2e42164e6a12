#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// The computer name (its first 15 characters) in the ANSI code page.
std::string ComputerNameAnsi();

// Only "-", digits and ASCII letters of text; "Kalvora-User" when nothing is left. Gives the SMTP
// greeting name from ComputerNameAnsi.
std::string CleanHostName(std::string_view text);

// The computer name with everything but ASCII letters removed (digits and "-" go too);
// "localhost" when nothing is left.
std::string MailHostName();
std::string MailHostNameOf(std::string_view computerName);

// Five two-digit upper-case hex numbers of random values 0 to 254, "$", five more, "@", MailHostName.
std::string RandomMailAddress();

// "<", the local time as yyyymmddhhnnss, the first 160 characters of RandomMailAddress, ">".
std::string NewMessageID();

}  // namespace kv::base
