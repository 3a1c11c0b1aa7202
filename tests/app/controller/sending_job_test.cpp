// The sending job as the host and the user see it, with a fake window: real channel blocks, the
// real script engine running "setup.pas", and the real merge of the bundled sample PDFs.

#include "app/sending_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchange_object.h"
#include "json/json_text.h"
#include "json/qv_json.h"
#include "platform/child_process.h"
#include "platform/guid.h"
#include "platform/message_loop.h"
#include "script/script_runtime.h"
#include "tests/exchange/test_support.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing::ManagedClock;
using testing::TestBlock;

// The engine is built in the background and the sanitizer build is slow.
constexpr int kPatienceMs = 30'000;

// Written to order.json by DataMessage; its JSONFileName member points the job at this file.
constexpr char kOrder[] =
    R"({"Order":[{"Nr":"4711","Adress":[{"R1":"M\u00fcller GmbH","L2":"xxx"}],)"
    R"("Parts":[{"Name":"Widget"}]}]})";

// A window that only records what it is told; the test plays the user by changing the choice.
class FakeView : public TSendingJobView {
  public:
    bool IsShown() const override { return shown; }
    // Showing the window selects every listed path, like SelectAllAttachments but without setting
    // listVisible.
    void ShowWindow() override {
        shown = true;
        chosen = listed;
    }
    void ShowHeader(const std::string& markup) override { header = markup; }
    // A new list starts with nothing chosen, until ShowWindow or SelectAllAttachments selects it.
    void ShowAttachments(const std::vector<std::string>& paths) override {
        listed = paths;
        chosen.clear();
    }
    // listVisible is set only here, so ShowJob can wait on it as the sign that the job has reached
    // the user.
    void SelectAllAttachments() override {
        chosen = listed;
        listVisible = true;
    }
    std::vector<std::string> ChosenAttachments() const override { return chosen; }
    void BringToForeground() override { ++foregrounds; }
    void RestoreAndFocusWindow() override { ++focuses; }
    void ShowError(const std::string& text) override { errors.push_back(text); }

    bool shown = false;
    bool listVisible = false;
    std::string header;
    std::vector<std::string> listed;
    std::vector<std::string> chosen;
    int foregrounds = 0;
    int focuses = 0;
    std::vector<std::string> errors;
};

// The module shell: a main window that counts the close requests of the exchange.
class TestShell : public TModuleState {
  public:
    // Close requests arrive as messages on this hidden window, so tests wait for the count through
    // Until instead of reading it at once.
    explicit TestShell(bool debugRun = false)
        : debugRun_(debugRun),
          window_(platform::AllocateHiddenWindow([this](platform::TMessage& message) {
              closeRequests += message.Msg == platform::kCloseMessage ? 1 : 0;
          })) {}
    // Deallocates on the test thread, which also allocated the window.
    ~TestShell() override { platform::DeallocateHiddenWindow(window_); }
    platform::WindowHandle MainWindowHandle() const override { return window_; }
    bool IsDebugRun() const override { return debugRun_; }

    int closeRequests = 0;

  private:
    bool debugRun_;
    platform::WindowHandle window_;
};

// Sample names are UTF-8; a path made of a plain string would read them in the ANSI code page
// on Windows.
fs::path Utf8Path(const std::string& text) {
    // Builds the path from the UTF-8 bytes as a u8string, so the name's non-ASCII characters
    // survive on every platform.
    return fs::path(std::u8string(text.begin(), text.end()));
}

class Folder {
  public:
    // Every fixture gets its own folder under the binary directory, named by a fresh GUID.
    Folder() : path_(fs::path(FOLDANT_BINARY_DIR) / ("controller-" + platform::NewGuidText())) {
        fs::create_directories(path_);
    }
    ~Folder() {
        // Removal errors are swallowed, so cleanup never fails a test or throws from a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    // Creates parent folders first, so names such as "Daten/foldant.setup/setup.pas" work in an
    // empty folder.
    std::string Write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((path_ / name).parent_path());
        std::ofstream file(path_ / name, std::ios::binary);
        file << bytes;
        EXPECT_TRUE(file.flush()) << name;
        return Path(name);
    }
    std::string Sample(const std::string& sample, const std::string& name) const {
        // With default options copy_file reports an error if the target already exists, so each
        // target name is used once per folder.
        fs::copy_file(fs::path(FOLDANT_SOURCE_DIR) / "samples" / Utf8Path(sample), path_ / name);
        return Path(name);
    }

  private:
    fs::path path_;
};

// A missing or unreadable file yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The UID "host" marks the message as the host's, which is how WaitForFinal and the first test
// tell it from the module's answers.
std::string HostMessage(const std::vector<std::pair<std::string, std::string>>& members) {
    TQvJSON message;
    message.SetTextMember("UID", "host");
    for (const auto& [name, value] : members) {
        message.SetTextMember(name, value);
    }
    return TQvJSONText::PrintCompact(message);
}

// Under wine a Linux program started by a Windows one reports no exit code, so qpdf's verdict
// cannot be read there; the Windows stage holds the Windows programs' joined files against qpdf
// on the Linux side instead.
#ifdef _WIN32
constexpr bool kCheckerAnswers = false;
#else
constexpr bool kCheckerAnswers = true;
#endif

// qpdf's verdict and page count of a file; nothing when it finds fault.
std::optional<int> CheckedPageCount(const Folder& folder, const std::string& path) {
    // Both qpdf runs write to the same file, so the second run's page count overwrites the first
    // run's output.
    std::string output = folder.Path("qpdf-output.txt");
    auto check = platform::ChildProcess::Start("/usr/bin/qpdf", {"--check", path}, output);
    // A nonzero exit from --check is a test failure, and qpdf's output is printed with it.
    if (check->WaitFor(kPatienceMs) != 0) {
        ADD_FAILURE() << ReadFile(output);
        return std::nullopt;
    }
    auto count = platform::ChildProcess::Start("/usr/bin/qpdf", {"--show-npages", path}, output);
    if (count->WaitFor(kPatienceMs) != 0) {
        return std::nullopt;
    }
    // The page count from --show-npages is the leading number of its output.
    return std::stoi(ReadFile(output));
}

class SendingJobTest : public ::testing::Test {
  protected:
    void SetUp() override { StartScriptEngine(); }
    void TearDown() override { StopScriptEngine(); }

    // The job gets the block's name as its channel, the shell's window and the managed clock.
    std::unique_ptr<TSendingJob> Start(const TestBlock& block) {
        return std::make_unique<TSendingJob>(view, block.Name(), *shell, clock.Manager());
    }
    std::string Database() const { return folder.Path("Daten"); }
    std::string SetupScriptPath() const { return Database() + "/foldant.setup/setup.pas"; }
    void WriteSetupScript(const std::string& text) const {
        folder.Write("Daten/foldant.setup/setup.pas", text);
    }
    // Writes order.json again on every call, so each message points at a file that exists.
    std::string DataMessage(const std::string& attachments) const {
        return HostMessage({{"DBPath", Database()},
                            {"JSONFileName", folder.Write("order.json", kOrder)},
                            {"InfoCaption", "Rechnung 4711"},
                            {"Attachments", attachments}});
    }
    // Dispatches the test thread's queue until done holds or kPatienceMs passes, and returns
    // whether done held.
    bool Until(const std::function<bool()>& done) {
        return platform::DispatchMessagesUntil(done, kPatienceMs);
    }
    // The module's final word in the block, once it is there.
    std::unique_ptr<TQvCustomJSON> WaitForFinal(const TestBlock& block) {
        std::unique_ptr<TQvCustomJSON> final;
        Until([&] {
            auto message = TQvJSONText::ParseJsonText(block.Text());
            // A final word is the first message not sent by the host that has an Infinite member
            // set to false; anything else counts as not there yet. If none arrives in time, the
            // result is null.
            if (message && JsonReadText(message.get(), "UID") != "host" &&
                JsonFindNode(message.get(), "Infinite") &&
                !JsonReadBool(message.get(), "Infinite")) {
                final = std::move(message);
            }
            return final != nullptr;
        });
        return final;
    }
    // Sends the data message and waits until the job has shown the window.
    std::unique_ptr<TSendingJob> ShowJob(const TestBlock& block, const std::string& attachments) {
        // The job starts before the data arrives, so it must notice the block's change by itself.
        auto job = Start(block);
        block.Write(DataMessage(attachments));
        EXPECT_TRUE(Until([&] { return view.listVisible; }));
        return job;
    }

    ManagedClock clock;
    std::unique_ptr<TestShell> shell = std::make_unique<TestShell>();
    FakeView view;
    Folder folder;
    std::string pdfA = folder.Path("Rechnung.pdf");
    std::string pdfB = folder.Path("b.PDF");
    // Four CR LF separated entries, each with a trailing CR LF. The tests expect only pdfA and
    // pdfB to be listed, so "b.PDF" counts despite its case, and "brief.docx" and "b.pdf.bak" do
    // not.
    std::string attachments = pdfA + "\r\n" + folder.Path("brief.docx") + "\r\n" +
                              folder.Path("b.pdf.bak") + "\r\n" + pdfB + "\r\n";
};

TEST_F(SendingJobTest, AllowedJobShowsThePdfAttachmentsAllSelectedAndWaitsForTheUser) {
    TestBlock block("varnel-");
    auto job = ShowJob(block, attachments);
    EXPECT_TRUE(view.shown);
    // The header is the bold caption followed by the database path in brackets.
    EXPECT_EQ(view.header, "<b>Rechnung 4711 [" + Database() + "]");
    EXPECT_EQ(view.listed, (std::vector<std::string>{pdfA, pdfB}));
    EXPECT_EQ(view.chosen, view.listed);
    EXPECT_GE(view.foregrounds, 1);
    EXPECT_GE(view.focuses, 1);
    EXPECT_EQ(job->DBPath(), Database());
    // Without a script the default one is written, and it never forbids the window.
    EXPECT_TRUE(fs::is_regular_file(SetupScriptPath()));
    // The predicate never holds, so this simply gives the job 300 ms to send anything; the block
    // must still hold the host's message.
    platform::DispatchMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(JsonReadText(TQvJSONText::ParseJsonText(block.Text()).get(), "UID"), "host");
    EXPECT_EQ(shell->closeRequests, 0);
}

TEST_F(SendingJobTest, ExecuteSendsTheChosenPathsAndTheCloseBoxThenSendsNothingMore) {
    TestBlock block("varnel-");
    auto job = ShowJob(block, attachments);
    // The user narrows the choice to one file, so only that path should go out.
    view.chosen = {pdfB};
    job->Execute();
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    EXPECT_EQ(JsonReadText(final.get(), "AddAttachments"), pdfB + "\r\n");
    EXPECT_EQ(JsonReadText(final.get(), "Succeded"), "1");
    EXPECT_FALSE(JsonFindNode(final.get(), "CallServerExeNameOff"));
    EXPECT_TRUE(job->Executed());
    // The close request is a message to the shell's window, so it is awaited rather than read at
    // once.
    EXPECT_TRUE(Until([&] { return shell->closeRequests == 1; }));

    std::string answered = block.Text();
    job->CloseBox();
    job.reset();
    // After the final word, neither CloseBox nor the job's destruction may write to the block
    // again.
    EXPECT_EQ(block.Text(), answered);
    EXPECT_TRUE(view.errors.empty());
}

// A debug run keeps its conversation open after a final word, so only the job itself can tell
// that the close box comes after the chosen files went out.
TEST_F(SendingJobTest, InADebugRunTheCloseBoxAfterExecuteCallsNothingOff) {
    shell = std::make_unique<TestShell>(true);
    TestBlock block("varnel-");
    auto job = ShowJob(block, attachments);
    job->Execute();
    ASSERT_TRUE(WaitForFinal(block));
    std::string answered = block.Text();
    // In a debug run the close box after Execute must leave the block as it was.
    job->CloseBox();
    EXPECT_EQ(block.Text(), answered);
    // Sending is done when the call returns.
    job->CallOff();
    auto final = TQvJSONText::ParseJsonText(block.Text());
    ASSERT_TRUE(final);
    EXPECT_TRUE(JsonReadBool(final.get(), "CallServerExeNameOff"));
    // A debug run's shell receives no close request.
    EXPECT_EQ(shell->closeRequests, 0);
}

TEST_F(SendingJobTest, ExecuteWithNothingChosenSendsAnEmptyList) {
    TestBlock block("varnel-");
    auto job = ShowJob(block, attachments);
    // Even with nothing chosen, the AddAttachments member must be present, holding an empty list.
    view.chosen.clear();
    job->Execute();
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    ASSERT_TRUE(JsonFindNode(final.get(), "AddAttachments"));
    EXPECT_EQ(JsonReadText(final.get(), "AddAttachments"), "");
}

TEST_F(SendingJobTest, EscapeAndTheCloseBoxCallTheModuleOff) {
    // Each action is a member-function pointer, so the same checks run once for CallOff and once
    // for CloseBox.
    for (auto action : {&TSendingJob::CallOff, &TSendingJob::CloseBox}) {
        TestBlock block("varnel-");
        auto job = ShowJob(block, attachments);
        ((*job).*action)();
        auto final = WaitForFinal(block);
        ASSERT_TRUE(final);
        EXPECT_TRUE(JsonReadBool(final.get(), "CallServerExeNameOff"));
        EXPECT_EQ(JsonReadText(final.get(), "Succeded"), "1");
        EXPECT_FALSE(JsonFindNode(final.get(), "AddAttachments"));
        // A second key press finds the conversation closing and sends nothing.
        std::string answered = block.Text();
        ((*job).*action)();
        job.reset();
        EXPECT_EQ(block.Text(), answered);
    }
}

TEST_F(SendingJobTest, EnterExecutesEscapeCallsOffAndOtherKeysAreLeftAlone) {
    {
        TestBlock block("varnel-");
        auto job = ShowJob(block, attachments);
        const std::string before = block.Text();
        // None of these keys may change the block or execute the job.
        for (int key : {9, 37, 40, 65}) {
            job->HandleKey(key);
        }
        EXPECT_EQ(block.Text(), before);
        EXPECT_FALSE(job->Executed());
        job->HandleKey(kKeyReturn);
        auto final = WaitForFinal(block);
        ASSERT_TRUE(final);
        // Nothing was narrowed after ShowWindow, so Return sends both listed PDFs in list order.
        EXPECT_EQ(JsonReadText(final.get(), "AddAttachments"), pdfA + "\r\n" + pdfB + "\r\n");
    }
    TestBlock block("varnel-");
    auto job = ShowJob(block, attachments);
    job->HandleKey(kKeyEscape);
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    EXPECT_TRUE(JsonReadBool(final.get(), "CallServerExeNameOff"));
    EXPECT_FALSE(job->Executed());
}

TEST_F(SendingJobTest, OnlyTheCloseBoxAmongTheSystemCommandsCallsOff) {
    TestBlock block("varnel-");
    auto job = ShowJob(block, attachments);
    const std::string before = block.Text();
    // Minimise and maximise.
    job->HandleSysCommand(0xF020);
    // Neither command may change the block.
    job->HandleSysCommand(0xF030);
    EXPECT_EQ(block.Text(), before);
    // The low four bits are the system's own.
    job->HandleSysCommand(kScClose | 2u);
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    EXPECT_TRUE(JsonReadBool(final.get(), "CallServerExeNameOff"));
}

TEST_F(SendingJobTest, TheLinkCancelsTheSendingProcess) {
    TestBlock block("varnel-");
    auto job = ShowJob(block, attachments);
    job->CancelSending();
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    // A cancel answers "2", does not call the module off, and still asks the shell to close.
    EXPECT_EQ(JsonReadText(final.get(), "Succeded"), "2");
    EXPECT_FALSE(JsonFindNode(final.get(), "CallServerExeNameOff"));
    EXPECT_TRUE(Until([&] { return shell->closeRequests == 1; }));
}

TEST_F(SendingJobTest, ForbiddingSetupScriptCallsOffWithoutShowingTheWindow) {
    // Setting ThisForBidden in the setup script forbids the window.
    WriteSetupScript("begin ThisForBidden := True; end.");
    TestBlock block("varnel-");
    auto job = Start(block);
    block.Write(DataMessage(attachments));
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    EXPECT_TRUE(JsonReadBool(final.get(), "CallServerExeNameOff"));
    EXPECT_FALSE(view.shown);
    EXPECT_TRUE(view.listed.empty());
    // The job must not replace an existing setup script with the default one.
    EXPECT_EQ(ReadFile(SetupScriptPath()), "begin ThisForBidden := True; end.");
}

TEST_F(SendingJobTest, NoPdfAmongTheAttachmentsCallsOffWithoutWaitingForTheUser) {
    TestBlock block("varnel-");
    auto job = Start(block);
    // "Rechnung" has no extension, so neither entry counts as a PDF.
    block.Write(DataMessage(folder.Path("brief.docx") + "\r\n" + folder.Path("Rechnung") + "\r\n"));
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    EXPECT_TRUE(JsonReadBool(final.get(), "CallServerExeNameOff"));
    EXPECT_TRUE(view.listed.empty());
    EXPECT_FALSE(view.listVisible);
}

TEST_F(SendingJobTest, AHandedOverChannelCarriesTheNextJob) {
    TestBlock first("varnel-");
    TestBlock second("varnel-");
    auto job = Start(first);
    std::string name = second.Name();
    // A copy-data record tagged for channel hand-over; its size counts the terminating null of the
    // name.
    platform::TCopyDataStruct record{ChannelHandOverTag,
                                     static_cast<std::uint32_t>(name.size() + 1), name.c_str()};
    platform::TMessage message{platform::kCopyDataMessage, 0,
                               reinterpret_cast<std::intptr_t>(&record)};
    job->HandleCopyData(message);
    EXPECT_EQ(job->Exchange().ChannelName(), name);
    // After the hand-over the data arrives only on the second block.
    second.Write(DataMessage(attachments));
    ASSERT_TRUE(Until([&] { return view.listVisible; }));
    job->Execute();
    auto final = WaitForFinal(second);
    ASSERT_TRUE(final);
    EXPECT_EQ(JsonReadText(final.get(), "AddAttachments"), pdfA + "\r\n" + pdfB + "\r\n");
}

TEST_F(SendingJobTest, ResponseJoinsTheCopiesAndAnswersWhatWasJoined) {
    std::string target = folder.Sample("Lieferschein 2026-0815.pdf", "Ziel.pdf");
    std::string first = folder.Sample("Rechnung 2026-0815.pdf", "Kopie 1.pdf");
    // Starts like a PDF but cannot be read as one, so it must be left out of the join.
    std::string broken = folder.Write("Kopie 2.pdf", "%PDF-1.4\nnot really a PDF\n");
    std::string third = folder.Sample(
        "Preis\xC3\xBC"
        "bersicht M\xC3\xA4rz.pdf",
        "Kopie 3.pdf");
    int pages = 0;
    // The page counts are taken before the job runs, because the join rewrites the target in
    // place.
    if (kCheckerAnswers) {
        pages = CheckedPageCount(folder, target).value_or(0) +
                CheckedPageCount(folder, first).value_or(0) +
                CheckedPageCount(folder, third).value_or(0);
    }

    TestBlock block("spooler-");
    auto job = Start(block);
    TQvJSON response;
    response.SetTextMember("AddAttachments", first + "\r\n" + broken + "\r\n" + third + "\r\n");
    block.Write(
        HostMessage({{"Response", TQvJSONText::PrintCompact(response)}, {"PDFFileName", target}}));
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    EXPECT_EQ(JsonReadText(final.get(), "Succeded"), "1");
    // Only the copies that were joined are answered as removable; the broken one stays out.
    EXPECT_EQ(JsonReadText(final.get(), "RemoveAttachments"), first + "\r\n" + third + "\r\n");
    if (kCheckerAnswers) {
        // The joined target must pass qpdf's check and hold the pages of the target and both good
        // copies.
        EXPECT_EQ(CheckedPageCount(folder, target), pages);
    }
    EXPECT_FALSE(view.shown);
}

// The response joins compactly: a copy that comes twice adds its pages twice but its fonts,
// images and contents once, where a plain join would add the whole file twice.
TEST_F(SendingJobTest, ResponseStoresWhatTheCopiesShareOnce) {
    std::string target = folder.Sample("Lieferschein 2026-0815.pdf", "Ziel.pdf");
    std::string first = folder.Sample("Rechnung 2026-0815.pdf", "Kopie 1.pdf");
    std::string again = folder.Sample("Rechnung 2026-0815.pdf", "Kopie 2.pdf");
    const auto targetSize = std::filesystem::file_size(target);
    const auto copySize = std::filesystem::file_size(first);

    TestBlock block("spooler-");
    auto job = Start(block);
    TQvJSON response;
    response.SetTextMember("AddAttachments", first + "\r\n" + again + "\r\n");
    block.Write(
        HostMessage({{"Response", TQvJSONText::PrintCompact(response)}, {"PDFFileName", target}}));
    auto final = WaitForFinal(block);
    ASSERT_TRUE(final);
    EXPECT_EQ(JsonReadText(final.get(), "RemoveAttachments"), first + "\r\n" + again + "\r\n");
    // The bound is the target plus one and a half copies; a second full copy would exceed it.
    EXPECT_LT(std::filesystem::file_size(target), targetSize + copySize + copySize / 2);
}

// The host waits for a final word; whatever cannot be joined is answered with a cancel.
TEST_F(SendingJobTest, ResponseWithNothingToJoinIsCancelled) {
    std::string target = folder.Sample("Lieferschein 2026-0815.pdf", "Ziel.pdf");
    std::string copy = folder.Sample("Rechnung 2026-0815.pdf", "Kopie.pdf");
    std::string original = ReadFile(target);
    struct Case {
        std::string label;
        std::string response;
        std::string target;
    };
    // Three ways to have nothing to join: an empty list, a response that does not parse, and a
    // target file that does not exist.
    for (const auto& [label, response, pdfFileName] : std::vector<Case>{
             {"empty list", R"({"AddAttachments":""})", target},
             {"unparsable response", R"({"AddAttachments":)", target},
             {"missing target", R"({"AddAttachments":")" + copy + R"("})",
              folder.Path("fehlt.pdf")},
         }) {
        TestBlock block("spooler-");
        auto job = Start(block);
        block.Write(HostMessage({{"Response", response}, {"PDFFileName", pdfFileName}}));
        auto final = WaitForFinal(block);
        ASSERT_TRUE(final) << label;
        EXPECT_EQ(JsonReadText(final.get(), "Succeded"), "2") << label;
        EXPECT_FALSE(JsonFindNode(final.get(), "RemoveAttachments")) << label;
    }
    // None of the cancelled responses may touch the existing target.
    EXPECT_EQ(ReadFile(target), original);
}

}  // namespace
}  // namespace foldant
