// The names a mail goes out with: the computer's name and the host name of the sending machine.
#include "base/mail_names.h"

#include <cstdio>
#include <mutex>
#include <random>

#include <unistd.h>

#include "base/ansi_code_page.h"
#include "base/date_time.h"

namespace kv::base {

namespace {

// Derives mail names from the system's host name. HostName fetches it, ComputerNameAnsi shortens
// and converts it, and MailHostName reduces it to letters for RandomMailAddress, whose result
// NewMessageID puts behind a time stamp. A failed query gives an empty name, which MailHostNameOf
// turns into "localhost".
std::string HostName(std::size_t room) {
    std::string name(room, '\0');
    if (gethostname(name.data(), name.size()) != 0) return {};
    // A name that fills the buffer may come without a terminator; then all of it is kept.
    name.resize(name.find('\0') == std::string::npos ? room : name.find('\0'));
    return name;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int RandomByteBelow255() {
    // The generator is shared by all threads and changes with each draw, hence the lock.
    static std::mutex guard;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(guard);
    return std::uniform_int_distribution<int>(0, 254)(generator);
}

std::string RandomHexPairs(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Two digits and the terminator; the highest value, 254, prints as "FE".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", RandomByteBelow255());
        text += pair;
    }
    return text;
}

}  // namespace

std::string ComputerNameAnsi() {
    // Room for 16 characters including the terminator, as the system call is given.
    return UTF8ToAnsi(HostName(256).substr(0, 15));
}

// Works byte by byte, so both UTF-8 bytes of an umlaut drop out: "Büro" becomes "Bro".
std::string CleanHostName(std::string_view text) {
    std::string name;
    for (char c : text)
        if (IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-') name += c;
    return name.empty() ? "Kalvora-User" : name;
}

std::string MailHostName() {
    return MailHostNameOf(HostName(1024));
}

std::string MailHostNameOf(std::string_view computerName) {
    std::string name;
    for (char c : computerName)
        if (IsAsciiLetter(c)) name += c;
    return name.empty() ? "localhost" : name;
}

std::string RandomMailAddress() {
    return RandomHexPairs(5) + "$" + RandomHexPairs(5) + "@" + MailHostName();
}

std::string NewMessageID() {
    const TDateTimeParts now = DecodeDateTime(Now());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.Year, now.Month, now.Day, now.Hour,
                  now.Minute, now.Second);
    // The random part takes 22 characters with "$" and "@", so the cut at 160 leaves up to 138 for
    // the host name. The closing ">" is added afterwards and is never cut.
    return "<" + std::string(stamp) + RandomMailAddress().substr(0, 160) + ">";
}

}  // namespace kv::base
