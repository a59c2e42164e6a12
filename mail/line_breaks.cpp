// Line breaks of a message in their sent form.
#include "mail/line_breaks.h"

namespace kv::mail {

std::string WithCRLF(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else
            out += text[i];
    }
    return out;
}

}  // namespace kv::mail
