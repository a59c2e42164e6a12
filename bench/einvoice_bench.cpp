// Times e-invoice creation the program's way (CGI runner, php-cgi, zugferdcreate.php) on the
// fixture project: one invoice XML and one hybrid PDF/A-3 from a printed one-page document, and the
// program's check of that XML (KositValidator.php). Each round also runs php-cgi on an empty script,
// so that every figure stands beside the bare cost of php-cgi under the same load. Goals on a quiet
// machine: one XML at most 2x the empty run; one hybrid PDF at most 1.1x 417 ms. Then the check after
// writing a hybrid PDF as the program window runs it, beside kv-validate of the same file (goal: at
// most 2x). Prints the median of several runs.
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
#include "bench/einvoice_window_road.h"
#include "base/string_list.h"
#include "host/einvoice/cgi_runner.h"
#include "host/einvoice/einvoice_creation.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;

struct TFigures {
    double Median, Min, Max;
};

TFigures Summarize(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

double Milliseconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The work and an empty php-cgi run, taken in turns so that both see the same load.
struct TPairedFigures {
    TFigures Work, Empty;
};

TPairedFigures Measure(int rounds, const std::function<void()>& work, const std::function<void()>& emptyRun) {
    std::vector<double> times, empty;
    for (int i = 0; i < rounds; ++i) {
        empty.push_back(Milliseconds(emptyRun));
        times.push_back(Milliseconds(work));
    }
    return {Summarize(times), Summarize(empty)};
}

void Print(const char* what, const TPairedFigures& f, int rounds) {
    std::printf("%-44s median %8.1f ms   min %8.1f   max %8.1f   (%d runs)   empty php-cgi run %6.1f ms: %5.2fx\n",
                what, f.Work.Median, f.Work.Min, f.Work.Max, rounds, f.Empty.Median, f.Work.Median / f.Empty.Median);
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
    const auto emptyRun = [&] {
        host::TCGIOutput output;
        host::RunCGIProgram((dir / "hello.php").string(), setup.CGIProgram, {}, output);
    };
    Print("php-cgi run of an empty script", Measure(rounds, emptyRun, emptyRun), rounds);
    std::string xml, pdf;
    Print("invoice XML (EN16931, 2 lines, 2 rates)",
          Measure(rounds, [&] { creator.CreateEInvoiceXML(xml, "EN16931", id); }, emptyRun), rounds);
    test::WriteWholeFile(dir / "invoice.xml", xml);
    base::TStringList checkParams;
    checkParams.Add("XMLFileName=" + (dir / "invoice.xml").string());
    Print("check of that XML (KositValidator.php)",
          Measure(rounds,
                  [&] {
                      host::TCGIOutput output;
                      host::RunCGIProgram(setup.UIRootFolder + "/KositValidator.php", setup.CGIProgram, checkParams,
                                          output);
                  },
                  emptyRun),
          rounds);
    Print("invoice XML (XRechnung3)",
          Measure(rounds,
                  [&] {
                      creator.CreateEInvoiceXML(xml, "XRechnung3",
                                                std::to_string(fixture.Documents.at("xrechnung")));
                  },
                  emptyRun),
          rounds);
    const int pdfRounds = std::max(3, rounds / 2);
    Print("hybrid PDF/A-3 (1 page, EN16931)",
          Measure(pdfRounds, [&] { creator.CreateEInvoicePDF(pdf, "EN16931", id, pdfBase64); }, emptyRun), pdfRounds);
    std::printf("goals on a quiet machine: invoice XML at most 2x the empty run; hybrid PDF at most 1.1 x 417 ms = 459 ms\n");
    std::printf("sizes: XML %zu bytes, printed PDF %zu bytes, hybrid PDF %zu bytes\n", xml.size(),
                pdfBase64.size() * 3 / 4, pdf.size());
    return bench::MeasureWindowCheckRoad(pdfRounds, KV_VALIDATE_TOOL) ? 0 : 1;
}
