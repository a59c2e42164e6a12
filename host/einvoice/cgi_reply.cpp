// A CGI script's reply read into its header block and body.
#include "host/einvoice/cgi_reply.h"

namespace kv::host {

// Without an empty line the whole output is read as headers and Body stays empty.
TCGIReply ParseCGIReply(const std::string& output) {
    TCGIReply reply;
    std::size_t end = output.find("\r\n\r\n");
    std::string headerBlock = end == std::string::npos ? output : output.substr(0, end);
    if (end != std::string::npos) reply.Body = output.substr(end + 4);
    std::size_t start = 0;
    while (start < headerBlock.size()) {
        std::size_t lineEnd = headerBlock.find("\r\n", start);
        // The last header line has lost its line end to the split, so it runs to the end of the
        // block; start then passes the size and ends the loop.
        if (lineEnd == std::string::npos) lineEnd = headerBlock.size();
        std::string line = headerBlock.substr(start, lineEnd - start);
        if (!line.empty()) reply.Headers.Add(line);
        start = lineEnd + 2;
    }
    return reply;
}

std::string TCGIReply::Header(const std::string& name) const {
    for (int i = 0; i < Headers.Count(); ++i) {
        const std::string& line = Headers[i];
        std::size_t colon = line.find(':');
        // Lines without a colon are skipped. "Content-Type: text/html" gives " text/html", so
        // callers must allow for the blank.
        if (colon != std::string::npos && base::SameTextIgnoreCase(line.substr(0, colon), name))
            return line.substr(colon + 1);
    }
    return {};
}

std::string WithoutByteOrderMark(const std::string& body) {
    // Searching backwards from position 0 tests the start alone, so the same bytes further in
    // stay.
    return body.rfind("\xEF\xBB\xBF", 0) == 0 ? body.substr(3) : body;
}

}  // namespace kv::host
