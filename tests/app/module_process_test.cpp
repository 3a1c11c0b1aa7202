// The module as a separate process without a display: it draws off screen and runs its
// conversations with the host over real channel blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "json/json_text.h"
#include "json/qv_json.h"
#include "platform/windows1252.h"
#include "tests/app/app_test_support.h"
#include "tests/exchange/test_support.h"
#include "tests/pdf/feature_documents.h"
#include "tests/support/command_output.h"

namespace foldant {
namespace {

using apptest::kPatienceMs;
using apptest::ProgramRun;
using apptest::RunProgram;
using apptest::TestFolder;
using testing::TestBlock;

// Runs the host and module programs as child processes with no display and checks how the module
// answers a host's response. The checks read the JSON messages the programs leave in shared
// channel blocks and the files they change: which copies are joined into the target PDF, when the
// module cancels, how a later start hands its channel to a running debug instance, and when a
// keep-alive arrives. Each test starts with an empty socket folder, which the fixture's SetUp
// ensures. HostMessage and ResponseText build what a test writes into a block, WaitForFinal polls
// the block until the module's final answer is there, and SocketCount counts the sockets that
// running instances leave in SocketFolder.
std::string SocketFolder() {
    return AnsiToUtf8(std::string(std::getenv("TMPDIR")) + "/QvTempDir/TAttachmentsFrm");
}

class ModuleWithoutDisplay : public ::testing::Test {
  protected:
    // Runs before each test: it switches to no display and empties the socket folder, so
    // SocketCount sees only sockets from this test's instances; the error code keeps a missing
    // folder from counting as a failure.
    void SetUp() override {
        apptest::UseNoDisplay();
        // Modules of earlier tests were killed and left their sockets behind.
        std::error_code ignored;
        std::filesystem::remove_all(SocketFolder(), ignored);
    }
};

// The UID of "host" goes in first, and WaitForFinal relies on it to pass over the host's own
// message when it is still in the block; each pair then becomes a text member.
std::string HostMessage(const std::vector<std::pair<std::string, std::string>>& members) {
    TQvJSON message;
    message.SetTextMember("UID", "host");
    for (const auto& [name, value] : members) {
        message.SetTextMember(name, value);
    }
    return TQvJSONText::PrintCompact(message);
}

// The whole response is one text member named AddAttachments; tests fill it with file paths, each
// ended by CRLF, or with an empty string for a response that names nothing.
std::string ResponseText(const std::string& addAttachments) {
    TQvJSON response;
    response.SetTextMember("AddAttachments", addAttachments);
    return TQvJSONText::PrintCompact(response);
}

// The module's final message in the block, once it is there.
std::unique_ptr<TQvCustomJSON> WaitForFinal(const TestBlock& block) {
    std::unique_ptr<TQvCustomJSON> final;
    // A message counts as final only when it parses, its UID is not "host", and it carries
    // Infinite set to false. A keep-alive carries Infinite true, and the host messages these tests
    // write have no Infinite member, so both are passed over. If WaitFor gives up, final stays
    // null, which the callers assert against.
    apptest::WaitFor([&] {
        auto message = TQvJSONText::ParseJsonText(block.Text());
        if (message && JsonReadText(message.get(), "UID") != "host" &&
            JsonFindNode(message.get(), "Infinite") && !JsonReadBool(message.get(), "Infinite")) {
            final = std::move(message);
            return true;
        }
        return false;
    });
    return final;
}

int SocketCount() {
    std::error_code error;
    int count = 0;
    // With the error-code overload, a missing folder ends the loop at once and yields zero instead
    // of throwing; only entries with the .sock extension count.
    for (const auto& entry : std::filesystem::directory_iterator(SocketFolder(), error)) {
        count += entry.path().extension() == ".sock" ? 1 : 0;
    }
    return count;
}

TEST_F(ModuleWithoutDisplay, ResponseJoinsTheCopiesIntoTheTargetAndLeavesOutWhatIsNoPdf) {
    // The folder and file names carry non-ASCII bytes, so the paths the module reports are
    // compared after AnsiToUtf8.
    TestFolder folder("Anh\xE4nge \xE4");
    std::string target = folder.Sample("Lieferschein 2026-0815.pdf", "Ziel \xE4.pdf");
    std::string first = folder.Sample("Rechnung 2026-0815.pdf", "Rechnung.pdf");
    // A text file under a .pdf name must be left out, so the report expects two attachments and
    // the page total leaves this file out.
    std::string text = folder.Sample("Notiz.txt", "Notiz.pdf");
    std::string second = folder.Sample(
        "Preis\xC3\xBC"
        "bersicht M\xC3\xA4rz.pdf",
        "Preis\xFC"
        "bersicht M\xE4rz.pdf");
    // A count that cannot be read becomes -1; the total is compared only when a PDF checker is
    // present.
    auto pages = [](const std::string& path) { return apptest::PdfPageCount(path).value_or(-1); };
    // The pages are counted before the run, because the run adds pages to target.
    int expectedPages = pages(target) + pages(first) + pages(second);

    ProgramRun run = RunProgram(
        FOLDANT_HOST_PROGRAM,
        {"respond", "--module", FOLDANT_MODULE_PROGRAM, "--target", target, first, text, second},
        folder);

    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The report lists the replaced copies in the order they were given, each on its own line
    // indented by two spaces.
    EXPECT_NE(run.output.find("replaces 2 attachment(s):\n  " + AnsiToUtf8(first) + "\n  " +
                              AnsiToUtf8(second) + "\n"),
              std::string::npos)
        << run.output;
    if (apptest::HasPdfChecker()) {
        EXPECT_EQ(pages(target), expectedPages);
    }
}

// What pypdf reads from a file's catalog (tests/pdf/catalog_features.py), the lines that start
// with `prefix`.
std::vector<std::string> CatalogFeatures(const std::string& path, const std::string& prefix) {
    // The checker's errors go into the same output, so a failing run shows its message in the
    // expectation. rfind with position 0 is a starts-with test, and matching lines are kept in the
    // order printed.
    const testing::ShellResult run =
        testing::RunShell("/usr/bin/python3 " FOLDANT_SOURCE_DIR "/tests/pdf/catalog_features.py " +
                          testing::ShellQuoted(AnsiToUtf8(path)) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines;
    std::istringstream input(run.output);
    for (std::string line; std::getline(input, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST_F(ModuleWithoutDisplay, JoinedEInvoicesKeepBothInvoicesAndThePageLabelsOfBoth) {
    // The test needs the system python3 with pypdf importable; without it the test is skipped, not
    // failed.
    if (testing::CommandStatus("/usr/bin/python3 -c 'import pypdf'") != 0) {
        GTEST_SKIP() << "pypdf (/usr/bin/python3) not available";
    }
    TestFolder folder;
    const std::string target =
        folder.Text("Rechnung 1.pdf",
                    testing_pdf::EInvoice("RE-2026-0815", "119.00", true,
                                          "/PageLabels << /Nums [ 0 << /P (R1-) /S /D >> ] >>"));
    const std::string copy = folder.Text(
        "Rechnung 2.pdf", testing_pdf::EInvoice("RE-2026-0816", "238.00", true,
                                                "/PageLabels << /Nums [ 0 << /S /r >> ] >>"));
    std::vector<std::string> invoices;
    // Each invoice is identified by the text from the last tab of its af line onward; after the
    // join, the target must list both invoices under its file lines. at(0) throws when a file has
    // no af line.
    for (const std::string& file : {target, copy}) {
        const std::string line = CatalogFeatures(file, "af").at(0);
        invoices.push_back(line.substr(line.rfind('\t')));
    }
    // The target's own af and xmp lines are read before the run, because the run rewrites the
    // target in place.
    const std::vector<std::string> ownInvoice = CatalogFeatures(target, "af");
    const std::vector<std::string> ownMetadata = CatalogFeatures(target, "xmp");

    ProgramRun run = RunProgram(
        FOLDANT_HOST_PROGRAM,
        {"respond", "--module", FOLDANT_MODULE_PROGRAM, "--target", target, copy}, folder);

    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(run.output.find("replaces 1 attachment(s)"), std::string::npos) << run.output;
    std::vector<std::string> kept;
    for (const std::string& line : CatalogFeatures(target, "file")) {
        kept.push_back(line.substr(line.rfind('\t')));
    }
    // Both lists are sorted because only which files are embedded is compared, not their order.
    std::sort(kept.begin(), kept.end());
    std::sort(invoices.begin(), invoices.end());
    EXPECT_EQ(kept, invoices);
    EXPECT_EQ(CatalogFeatures(target, "af"), ownInvoice);
    EXPECT_EQ(CatalogFeatures(target, "xmp"), ownMetadata);
    // The joined file keeps the page labels of both inputs: page one uses the target's R1- prefix
    // with decimal numbers, and page two uses the copy's lower-case roman style.
    EXPECT_EQ(CatalogFeatures(target, "label"),
              (std::vector<std::string>{"label\tR1-1", "label\ti"}));
}

TEST_F(ModuleWithoutDisplay, ADisplayThatCannotBeReachedDoesNotStopTheConversation) {
    ::setenv("DISPLAY", ":1999", 1);
    TestFolder folder;
    std::string target = folder.Sample("Lieferschein 2026-0815.pdf", "Ziel.pdf");
    std::string copy = folder.Sample("Rechnung 2026-0815.pdf", "Rechnung.pdf");
    ProgramRun run = RunProgram(
        FOLDANT_HOST_PROGRAM,
        {"respond", "--module", FOLDANT_MODULE_PROGRAM, "--target", target, copy}, folder);
    ::unsetenv("DISPLAY");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("replaces 1 attachment(s):\n  " + copy + "\n"), std::string::npos)
        << run.output;
}

TEST_F(ModuleWithoutDisplay, AnEmptyResponseIsCancelled) {
    TestFolder folder;
    TestBlock block("spooler-");
    // The module runs on its own with the block's name, and the test writes the host's side of the
    // conversation itself instead of running the host program.
    apptest::RunningProgram module(FOLDANT_MODULE_PROGRAM, {block.Name()}, folder);
    // The response names no copies. The cancelled answer carries Succeded "2" and no
    // RemoveAttachments, while a joined one carries "1", as the later test shows.
    block.Write(
        HostMessage({{"Response", ResponseText("")}, {"PDFFileName", folder.Path("t.pdf")}}));
    auto answer = WaitForFinal(block);
    ASSERT_TRUE(answer) << block.Text();
    EXPECT_EQ(JsonReadText(answer.get(), "Succeded"), "2");
    EXPECT_EQ(JsonFindNode(answer.get(), "RemoveAttachments"), nullptr);
    // Finish waits at most kPatienceMs; after its final answer, the module must end by itself with
    // status 0.
    EXPECT_EQ(module.Finish(kPatienceMs).exitCode, 0);
}

// The host waits for a final answer on every path; without one the sending process hangs.
TEST_F(ModuleWithoutDisplay, AResponseThatIsNoJsonIsCancelled) {
    TestFolder folder;
    TestBlock block("spooler-");
    apptest::RunningProgram module(FOLDANT_MODULE_PROGRAM, {block.Name()}, folder);
    // The Response value is not JSON, so parsing fails, yet the module must still write a final
    // answer.
    block.Write(HostMessage({{"Response", "{kaputt"}, {"PDFFileName", "/t.pdf"}}));
    auto answer = WaitForFinal(block);
    ASSERT_TRUE(answer) << block.Text();
    EXPECT_EQ(JsonReadText(answer.get(), "Succeded"), "2");
    EXPECT_EQ(module.Finish(kPatienceMs).exitCode, 0);
}

TEST_F(ModuleWithoutDisplay, AMissingCopyIsLeftOutAndAMissingTargetIsCancelled) {
    TestFolder folder;
    std::string target = folder.Sample("Lieferschein 2026-0815.pdf", "Ziel.pdf");
    std::string copy = folder.Sample("Rechnung 2026-0815.pdf", "Rechnung.pdf");
    std::string missing = folder.Path("weg.pdf");
    {
        // This part runs in its own scope, so its block and module end before the second part
        // starts a new pair.
        TestBlock block("spooler-");
        apptest::RunningProgram module(FOLDANT_MODULE_PROGRAM, {block.Name()}, folder);
        // The missing file is named before the copy. It is dropped, and only the copy is returned
        // for removal, in the same CRLF-ended form.
        block.Write(HostMessage({{"Response", ResponseText(missing + "\r\n" + copy + "\r\n")},
                                 {"PDFFileName", target}}));
        auto answer = WaitForFinal(block);
        ASSERT_TRUE(answer) << block.Text();
        EXPECT_EQ(JsonReadText(answer.get(), "Succeded"), "1");
        EXPECT_EQ(JsonReadText(answer.get(), "RemoveAttachments"), copy + "\r\n");
        EXPECT_EQ(module.Finish(kPatienceMs).exitCode, 0);
    }
    TestBlock block("spooler-");
    apptest::RunningProgram module(FOLDANT_MODULE_PROGRAM, {block.Name()}, folder);
    // A target that does not exist cancels the whole response even though the copy exists.
    block.Write(HostMessage({{"Response", ResponseText(copy + "\r\n")},
                             {"PDFFileName", folder.Path("kein Ziel.pdf")}}));
    auto answer = WaitForFinal(block);
    ASSERT_TRUE(answer) << block.Text();
    EXPECT_EQ(JsonReadText(answer.get(), "Succeded"), "2");
    EXPECT_EQ(JsonFindNode(answer.get(), "RemoveAttachments"), nullptr);
    EXPECT_EQ(module.Finish(kPatienceMs).exitCode, 0);
}

TEST_F(ModuleWithoutDisplay, ADataMessageWithoutPdfAttachmentsIsDeclinedAtOnce) {
    TestFolder folder;
    std::string note = folder.Sample("Notiz.txt", "Notiz.txt");
    // The send conversation is given only a text file and a path ending in .bak. The host's output
    // must show CallServerExeNameOff set to true and the decline message.
    ProgramRun run = RunProgram(FOLDANT_HOST_PROGRAM,
                                {"send", "--module", FOLDANT_MODULE_PROGRAM, "--db", folder.Path(),
                                 "--target", folder.Path("t.pdf"), note, "/a/b.pdf.bak"},
                                folder);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"CallServerExeNameOff\":true"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The module declined this sending job."), std::string::npos)
        << run.output;
}

TEST_F(ModuleWithoutDisplay, ALaterStartHandsItsChannelToARunningDebugInstance) {
    TestFolder folder("Anh\xE4nge");
    std::string target = folder.Sample("Lieferschein 2026-0815.pdf", "Ziel.pdf");
    std::string copy = folder.Sample("Rechnung 2026-0815.pdf",
                                     "R\xE4"
                                     "chnung.pdf");
    // The debug instance starts first; waiting for exactly one socket ensures it is listening
    // before the second start.
    apptest::RunningProgram debug(FOLDANT_MODULE_PROGRAM, {"debug"}, folder);
    ASSERT_TRUE(apptest::WaitFor([] { return SocketCount() == 1; })) << debug.OutputSoFar();

    TestBlock block("spooler-");
    // This start gets the block's name, hands the channel over, and must exit by itself within
    // kPatienceMs without leaving a second socket.
    ProgramRun second = RunProgram(FOLDANT_MODULE_PROGRAM, {block.Name()}, folder, kPatienceMs);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(SocketCount(), 1);

    // The message is written after the second start has exited, so only the debug instance can
    // answer it.
    block.Write(HostMessage({{"Response", ResponseText(copy + "\r\n")}, {"PDFFileName", target}}));
    auto answer = WaitForFinal(block);
    ASSERT_TRUE(answer) << block.Text() << debug.OutputSoFar();
    EXPECT_EQ(JsonReadText(answer.get(), "RemoveAttachments"), copy + "\r\n");
    // A debug run stays for the next hand-over.
    EXPECT_FALSE(debug.WaitFor(500));

    // A start in install mode hands over too, and the debug instance ignores the name.
    ProgramRun install = RunProgram(FOLDANT_MODULE_PROGRAM, {"INSTALLVOK"}, folder, kPatienceMs);
    // The absence of Installation text in the output shows that this start handed over and did not
    // do install work itself.
    EXPECT_EQ(install.exitCode, 0) << install.output;
    EXPECT_EQ(install.output.find("Installation"), std::string::npos) << install.output;
    // WaitFor(0) returning false means the debug instance is still running after both hand-overs.
    EXPECT_FALSE(debug.WaitFor(0));
}

TEST_F(ModuleWithoutDisplay, SocketsOfEndedInstancesAreRemovedByTheNextHandOver) {
    TestFolder folder;
    // The folder is created here because SetUp removed it, and SocketCount reads it right after
    // the first start.
    std::filesystem::create_directories(SocketFolder());
    {
        // Leaving this scope ends the instance; the count of one taken after the scope shows that
        // its socket file stayed behind.
        apptest::RunningProgram debug(FOLDANT_MODULE_PROGRAM, {"DEBUG"}, folder);
        ASSERT_TRUE(apptest::WaitFor([] { return SocketCount() == 1; }));
        // Killed: its socket file stays behind.
    }
    ASSERT_EQ(SocketCount(), 1);
    // The lock died with the process, so this start runs; a start beside it hands over.
    TestBlock block("spooler-");
    // This start runs beside the stale socket, giving two files. The short-lived start after it
    // hands over, and the count falls back to one, so the stale socket was removed.
    apptest::RunningProgram running(FOLDANT_MODULE_PROGRAM, {"DEBUG"}, folder);
    ASSERT_TRUE(apptest::WaitFor([] { return SocketCount() == 2; }));
    ProgramRun second = RunProgram(FOLDANT_MODULE_PROGRAM, {block.Name()}, folder, kPatienceMs);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(SocketCount(), 1);
}

// The timer thread skips a second it does not get to run in; on a machine busy with sanitizer
// builds and fuzzers that can be second zero itself, and the keep-alive then comes a minute later.
constexpr int kTwoMinuteBoundaries = 135'000;

TEST_F(ModuleWithoutDisplay, AKeepAliveArrivesAtSecondZero) {
    TestFolder folder;
    TestBlock block("spooler-");
    apptest::RunningProgram module(FOLDANT_MODULE_PROGRAM, {block.Name()}, folder);
    int second = -1;
    // The poll waits for a message with Infinite true and records the local second at which it was
    // seen; kTwoMinuteBoundaries sets how long it may wait.
    bool arrived = apptest::WaitFor(
        [&] {
            auto message = TQvJSONText::ParseJsonText(block.Text());
            if (message && JsonReadBool(message.get(), "Infinite")) {
                std::time_t now = std::time(nullptr);
                std::tm local{};
                // localtime_r fills the caller's own struct, so the poll does not rely on the
                // shared static buffer that localtime uses.
                localtime_r(&now, &local);
                second = local.tm_sec;
                return true;
            }
            return false;
        },
        kTwoMinuteBoundaries);
    ASSERT_TRUE(arrived);
    // Seen within a moment of the full minute; the module and this check both poll, and on a
    // machine busy with other tests either may lag by a few seconds, never by half a minute.
    EXPECT_LE(second, 5);
}

}  // namespace
}  // namespace foldant
