/*
 * Runs one sending job between the window and the host. The exchange it owns is built with two
 * handlers that call back into this job. Host messages arrive through them and drive the view,
 * while user actions arrive as calls and are answered over the exchange. User actions pass through
 * ShowingErrors, which turns a std::exception into a message in the view. executed_ records
 * whether the selection was sent, so that the close box calls the sending off only before that.
 */
#include "app/sending_job.h"

#include <cstdio>
#include <exception>

#include "app/attachment_rules.h"
#include "app/host_messages.h"
#include "exchange/exchange_object.h"
#include "merge/foldant.h"
#include "platform/windows1252.h"
#include "script/setup_script.h"

namespace foldant {

namespace {

TExChangeObject::THandler DataHandler(TSendingJob& job) {
    return DataMessageHandler([&job](TExChangeObject& exchange, const TDataMessage& message) {
        job.HandleDataMessage(exchange, message);
    });
}

TExChangeObject::THandler ResponseHandler(TSendingJob& job) {
    return ResponseMessageHandler(
        [&job](TExChangeObject& exchange, const TResponseMessage& message) {
            job.HandleResponseMessage(exchange, message);
        });
}

}  // namespace

// The handlers capture *this by reference; the job owns exchange_, so the exchange goes with the
// job.
TSendingJob::TSendingJob(TSendingJobView& view, const std::string& channel,
                         const TModuleState& module)
    : view_(view),
      exchange_(std::make_unique<TExChangeObject>(channel, DataHandler(*this),
                                                  ResponseHandler(*this), module)) {}

TSendingJob::TSendingJob(TSendingJobView& view, const std::string& channel,
                         const TModuleState& module, TTimerManager& timers)
    : view_(view),
      exchange_(std::make_unique<TExChangeObject>(channel, DataHandler(*this),
                                                  ResponseHandler(*this), module, timers)) {}

TSendingJob::~TSendingJob() = default;

template <typename Action>
void TSendingJob::ShowingErrors(Action&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        view_.ShowError(error.what());
    }
}

void TSendingJob::Execute() {
    ShowingErrors([this] { ExecuteSelection(); });
}

void TSendingJob::CallOff() {
    ShowingErrors([this] { SendCallOff(*exchange_); });
}

void TSendingJob::CloseBox() {
    if (!executed_) {
        CallOff();
    }
}

void TSendingJob::CancelSending() {
    ShowingErrors([this] { exchange_->SendCancel(); });
}

void TSendingJob::OpenSetupScript() {
    if (!dbPath_.empty()) {
        ShowingErrors([this] { ShowSetupScript(dbPath_); });
    }
}

void TSendingJob::HandleKey(int key) {
    if (key == kKeyReturn) {
        Execute();
    } else if (key == kKeyEscape) {
        CallOff();
    }
}

// The low four bits are masked off before the compare, so kScClose plus 2 still counts as the
// close box.
void TSendingJob::HandleSysCommand(unsigned command) {
    if ((command & 0xFFF0u) == kScClose) {
        CloseBox();
    }
}

void TSendingJob::HandleCopyData(platform::TMessage& message) {
    exchange_->HandleCopyData(message);
}

void TSendingJob::ExecuteSelection() {
    executed_ = true;
    SendChosenAttachments(*exchange_, view_.ChosenAttachments());
}

// dbPath_ is kept before the setup script runs, so the icon can open the script's folder later.
// When the script returns true, the host is told not to call the module and the window is not
// shown. An empty list also calls the sending off, but the window is still brought forward. The
// list then stays hidden unless an earlier message showed it.
void TSendingJob::HandleDataMessage(TExChangeObject& exchange, const TDataMessage& message) {
    dbPath_ = message.DBPath;
    if (RunSetupScript(dbPath_, message.JSONFileName)) {
        SendCallOff(exchange);
        return;
    }
    if (!view_.IsShown()) {
        view_.ShowWindow();
    }
    view_.ShowHeader(HeaderMarkup(message.InfoCaption, message.DBPath));
    std::vector<std::string> attachments = PdfAttachments(message.Attachments);
    view_.ShowAttachments(attachments);
    if (attachments.empty()) {
        SendCallOff(exchange);
        view_.BringToForeground();
        return;
    }
    view_.SelectAllAttachments();
    view_.BringToForeground();
    view_.RestoreAndFocusWindow();
}

void TSendingJob::HandleResponseMessage(TExChangeObject& exchange,
                                        const TResponseMessage& message) {
    // The host waits for a final answer whatever happens here; without one the sending hangs.
    if (message.Copies.empty()) {
        exchange.SendCancel();
        return;
    }
    std::vector<std::string> joined;
    try {
        joined = MergeAttachments(message.Target, message.Copies);
    } catch (const std::exception&) {
        // A target that cannot be opened: nothing was joined into it.
        exchange.SendCancel();
        return;
    }
    SendJoinedAttachments(exchange, joined);
}

// Outcomes whose SignatureReason is non-null are logged to stderr, with the file name in UTF-8.
// Only JoinedFiles goes back to the host, as the list of copies to remove.
std::vector<std::string> TSendingJob::MergeAttachments(const std::string& target,
                                                       const std::vector<std::string>& files) {
    TMergeJob copies = TMergeJob::OfFiles(files);
    // Attachments from one system carry the same fonts and logos; the e-mail carries them once.
    copies.Compact = true;
    TFoldant job(std::move(copies));
    job.Run(target);
    for (int index = 0; index < job.ItemCount(); ++index) {
        // The attachment stays in the mail; whoever looks into the module's output learns why a
        // signature kept it out.
        if (const char* reason = SignatureReason(job.Outcomes()[static_cast<size_t>(index)])) {
            std::fprintf(stderr, "foldant: %s not joined: %s\n",
                         AnsiToUtf8(job.ItemFileName(index)).c_str(), reason);
        }
    }
    return job.JoinedFiles();
}

}  // namespace foldant
