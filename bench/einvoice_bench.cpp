// Times e-invoice creation the program's way (CGI runner, php-cgi, zugferdcreate.php) on the
// fixture project: one invoice XML (target: at most 100 ms) and one hybrid PDF/A-3 from a printed
// one-page document; also the bare cost of one php-cgi run. Prints the median of several runs.
//
//   kv_bench_einvoice [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "host/cgi_runner.h"
#include "host/einvoice_creation.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;

struct TFigures {
    double Median, Min, Max;
};

TFigures Measure(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

void Print(const char* what, const TFigures& f, int rounds) {
    std::printf("%-44s median %8.1f ms   min %8.1f   max %8.1f   (%d runs)\n", what, f.Median, f.Min, f.Max,
                rounds);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;
    test::TTempDir dir;
    test::TEInvoiceFixture fixture = test::CreateEInvoiceFixture((dir.Path() / "bench.kv").string());

    test::WriteWholeFile(
        dir / "document.html",
        "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Rechnung RE-1001</title>"
        "</head><body><h1>Rechnung RE-1001</h1><p>M\xC3\xBCller &amp; S\xC3\xB6hne KG</p></body></html>");
    const std::string print =
        "chromium-headless-shell --headless --no-sandbox --no-pdf-header-footer --print-to-pdf='" +
        (dir / "document.pdf").string() + "' 'file://" + (dir / "document.html").string() +
        "' >/dev/null 2>&1";
    if (std::system(print.c_str()) != 0 || !std::filesystem::exists(dir / "document.pdf")) {
        std::fprintf(stderr, "chromium-headless-shell printed no PDF\n");
        return 1;
    }
    const std::string pdfBase64 = base::Base64Encode(test::ReadWholeFile(dir / "document.pdf"));

    host::TEInvoiceSetup setup;
    setup.ProjectFileName = fixture.ProjectFile;
    setup.UIRootFolder = KV_SOURCE_DIR "/ui";
    setup.CGIProgram = host::PHPCGIPath(setup.UIRootFolder);
    host::TEInvoiceCreator creator(setup);
    const std::string id = std::to_string(fixture.Documents.at("mixed"));

    test::WriteWholeFile(dir / "hello.php", "<?php header('Status: 200 OK'); echo 'ok';");
    Print("php-cgi run of an empty script",
          Measure(rounds,
                  [&] {
                      host::TCGIOutput output;
                      host::RunCGIProgram((dir / "hello.php").string(), setup.CGIProgram, {}, output);
                  }),
          rounds);
    std::string xml, pdf;
    Print("invoice XML (EN16931, 2 lines, 2 rates)",
          Measure(rounds, [&] { creator.CreateEInvoiceXML(xml, "EN16931", id); }), rounds);
    Print("invoice XML (XRechnung3)",
          Measure(rounds,
                  [&] {
                      creator.CreateEInvoiceXML(xml, "XRechnung3",
                                                std::to_string(fixture.Documents.at("xrechnung")));
                  }),
          rounds);
    const int pdfRounds = std::max(3, rounds / 2);
    Print("hybrid PDF/A-3 (1 page, EN16931)",
          Measure(pdfRounds, [&] { creator.CreateEInvoicePDF(pdf, "EN16931", id, pdfBase64); }), pdfRounds);
    std::printf("sizes: XML %zu bytes, printed PDF %zu bytes, hybrid PDF %zu bytes\n", xml.size(),
                pdfBase64.size() * 3 / 4, pdf.size());
    return 0;
}
