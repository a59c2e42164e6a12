// Tests of the off-screen window that prints every PDF of the program.
#include "host/windows/pdf_creator_window.h"

#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"

#include "base/manual_event_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace kv::host {
namespace {

// The pages' side: "/init.php" is answered by the handler, every other path by the fixture folder.
class TFixturePages : public IPageServices {
public:
    // Only the warm-up address gets a body here; for any other URL Body stays as it came in.
    void ProcessRequest(std::string& Body, const std::string& URL, const std::string&,
                        const kv::base::TStringList*, kv::base::TStream*, kv::base::TStringList&,
                        bool) override {
        if (URL.find("/init.php") != std::string::npos) Body = "<html><head></head><body></body></html>";
    }
    // The page text goes back unchanged, so what the tests look for in a PDF is what the fixture
    // page itself says.
    std::string ExpandPageTemplate(const std::vector<std::string>&, const kv::base::TStringList*,
                                   const std::string& Page, const std::string&, int) override {
        return Page;
    }
    std::string GetSellerSetting(const std::string&) override { return {}; }
};

// Stands in for the program window: it answers the browser's requests from the fixture folder and
// FPages. It is handed the pages by reference, so they have to outlive it.
class TFixtureOwner : public IBrowserWindowOwner {
public:
    explicit TFixtureOwner(IPageServices& pages)
        : FServer(kv::test::SourcePath("tests/e2e_mainwin/ui"), pages) {}
    TEdgeBrowserOptions MainBrowserOptions() const override { return DefaultEdgeBrowserOptions; }
    TEdgeWrapperWebRequest WebRequestHandler() override { return FServer.Handler(); }
    void mainEdgeBrowserNavigationStarting(TObject*, TNavigationStartingEventArgs& Args) override {
        // Pages given as requestString never come here, since TPDFCreatorWnd keeps their addresses
        // from its owner; otherwise this check could cancel them.
        if (!IsUIOriginAddress(Args.ArgsInterface().Uri)) Args.ArgsInterface().Cancel = true;
    }
    void mainEdgeBrowserNewWindowRequested(TObject*, TNewWindowRequestedEventArgs& Args) override {
        Args.ArgsInterface().Handled = true;
    }
    void mainEdgeBrowserWebMessageReceived(TObject*, TWebMessageReceivedEventArgs&) override {}

private:
    TWebRequestServer FServer;
};

// Returns what the command writes to its standard output. The exit status is dropped: a tool that
// cannot start or fails gives an empty or short text, and the searches in it then fail the test.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// Each test gets a new window whose browser has not started, so its first showing takes the road
// through the browser's start and later ones reuse the running browser.
class PDFCreatorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        kv::base::SetEventLoop(&FLoop);
        FLoop.SetMainThread(std::this_thread::get_id());
    }
    void TearDown() override {
        // The window goes while the loop is still installed; left to the fixture's destructor, it
        // would go after the loop had been taken away.
        FWindow.reset();
        kv::base::SetEventLoop(nullptr);
    }
    // What pdftotext and pdfinfo read from the window's last PDF, or from the PDF given.
    std::string PdfText(const char* tool) { return PdfText(tool, FWindow->DestStream.Bytes()); }
    std::string PdfText(const char* tool, const std::string& pdf) {
        const auto file = FDir / "out.pdf";
        kv::test::WriteWholeFile(file, pdf);
        // pdftotext needs "-" to write to standard output instead of a text file beside the PDF;
        // pdfinfo writes there by itself.
        return RunCommand(std::string(tool) + " '" + file.string() + "' " +
                          (std::string(tool) == "pdftotext" ? "-" : "") + " 2>/dev/null");
    }

    // Width and height in points of the last PDF's first page.
    std::pair<double, double> PageSize() {
        const std::string info = PdfText("pdfinfo");
        double width = 0, height = 0;
        // The blank in the format matches any run of blanks, so the column padding of pdfinfo does
        // not matter. Without the line both sizes stay 0, which fails every size check below.
        if (auto at = info.find("Page size:"); at != std::string::npos)
            std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height);
        return {width, height};
    }

    // The order of these members counts: FOwner is built from FPages and FWindow from FOwner, and
    // they are destroyed in reverse.
    kv::base::TManualEventLoop FLoop;
    kv::test::TTempDir FDir;
    TFixturePages FPages;
    TFixtureOwner FOwner{FPages};
    std::unique_ptr<TPDFCreatorWnd> FWindow = std::make_unique<TPDFCreatorWnd>(FOwner);
};

TEST_F(PDFCreatorWindow, WarmsUpWithoutPrintingThenPrintsEachPageInItsCSSPageSize) {
    FWindow->requestURL = std::string(UIOrigin) + "/init.php";
    ASSERT_TRUE(FWindow->Show());
    // Show does not wait for the page, so the loop has to run here until the end of the warm-up
    // load hides the window.
    ASSERT_TRUE(FLoop.ProcessUntil([&] { return !FWindow->Visible(); }, kv::test::WaitLimit));
    EXPECT_EQ(FWindow->DestStream.Size(), 0) << "the warm-up load prints nothing";
    EXPECT_EQ(FWindow->GetDestAsBase64(), "");

    // A memory stream that holds data already is replaced by the PDF, from its start.
    FWindow->DestStream.WriteBytes("old bytes that must go");
    FWindow->requestURL = std::string(UIOrigin) + "/a4-page.html";
    FWindow->ShowModal();
    ASSERT_GT(FWindow->DestStream.Size(), 0);
    EXPECT_EQ(FWindow->DestStream.Bytes().substr(0, 5), "%PDF-");
    EXPECT_FALSE(FWindow->Visible());
    EXPECT_NE(PdfText("pdftotext").find("Hochformat A4"), std::string::npos);
    EXPECT_NE(PdfText("pdftotext").find("Größe, Straße"), std::string::npos);
    // The program asks for landscape, but the page's own CSS size wins.
    auto [width, height] = PageSize();
    // A4 upright is 210 x 297 mm, at 72 points to 25.4 mm about 595.3 x 841.9 points; the
    // tolerance of 1 takes up the rounding.
    EXPECT_NEAR(width, 595, 1);
    EXPECT_NEAR(height, 842, 1);

    // A page without a CSS size prints in the program's settings: landscape, with backgrounds.
    FWindow->requestURL.clear();
    FWindow->requestString = "<html><body style='background:#ddd'><p>Ohne Seitenformat</p></body></html>";
    FWindow->ShowModal();
    ASSERT_GT(FWindow->DestStream.Size(), 0);
    EXPECT_NE(PdfText("pdftotext").find("Ohne Seitenformat"), std::string::npos);
    std::tie(width, height) = PageSize();
    EXPECT_GT(width, height);
    // Eight Base64 characters hold the first six bytes, so this checks that the encoding starts at
    // the head of the stream.
    EXPECT_EQ(FWindow->GetDestAsBase64().substr(0, 8), "JVBERi0x");
}

TEST_F(PDFCreatorWindow, APrintAskedForDuringTheWarmUpPrintsItsOwnPage) {
    FWindow->requestURL = std::string(UIOrigin) + "/init.php";
    ASSERT_TRUE(FWindow->Show());
    // The user's first command may come while the warm-up page still loads.
    FWindow->requestURL = std::string(UIOrigin) + "/a4-page.html";
    // No loop runs between Show and this call, so ShowModal can meet the warm-up showing still
    // open. It keeps its own request, waits for that showing to close and only then begins its
    // own.
    FWindow->ShowModal();
    ASSERT_GT(FWindow->DestStream.Size(), 0);
    EXPECT_NE(PdfText("pdftotext").find("Hochformat A4"), std::string::npos);
    EXPECT_FALSE(FWindow->Visible());
}

TEST_F(PDFCreatorWindow, ACallerThatComesInWhileTheBrowserStartsGetsItsOwnPage) {
    // The first showing starts the browser and waits for it; a second caller's action runs meanwhile.
    std::string second;
    // This only queues the second caller; it runs when the first ShowModal below processes
    // messages.
    Await([&] {
        // With both fields set, a browser start would load the address while a running browser
        // would load the HTML, so one of them is emptied.
        FWindow->requestURL.clear();
        FWindow->requestString = "<html><body><p>Zweiter Aufruf</p></body></html>";
        FWindow->ShowModal();
        // Copied at once, because the first ShowModal refills DestStream with its own PDF when it
        // returns.
        second = FWindow->DestStream.Bytes();
    });
    FWindow->requestURL = std::string(UIOrigin) + "/a4-page.html";
    FWindow->ShowModal();
    // The second caller printed last, yet DestStream holds the first page: ShowModal restores the
    // PDF kept in its own showing.
    EXPECT_NE(PdfText("pdftotext").find("Hochformat A4"), std::string::npos);
    EXPECT_EQ(PdfText("pdftotext").find("Zweiter Aufruf"), std::string::npos);
    ASSERT_FALSE(second.empty()) << "the second caller was served while the first waited";
    EXPECT_NE(PdfText("pdftotext", second).find("Zweiter Aufruf"), std::string::npos);
    EXPECT_FALSE(FWindow->Visible());
}

TEST_F(PDFCreatorWindow, APageThatFailsToLoadGivesNoPDF) {
    FWindow->requestURL = std::string(UIOrigin) + "/a4-page.html";
    FWindow->ShowModal();
    // A PDF must be there first, or the empty stream after the failed load would prove nothing.
    ASSERT_GT(FWindow->DestStream.Size(), 0);
    FWindow->requestURL = std::string(UIOrigin) + "/no-such-document.html";
    FWindow->ShowModal();
    // A failed load clears the stream and closes the showing, so the earlier PDF cannot pass for
    // this page's.
    EXPECT_EQ(FWindow->DestStream.Size(), 0);
    EXPECT_FALSE(FWindow->Visible());
}

}  // namespace
}  // namespace kv::host
