/*
 * Runs the host's side of two conversations with a module. RunSend first asks the module (prefix
 * "varnel-") which attachments to add. If it chose any, they are copied into numbered folders
 * under a temporary folder, and Respond runs the second conversation (prefix "spooler-") with
 * those copies and the target PDF. The module's RemoveAttachments answer names the copies it
 * joined, which TWorkingCopies maps back to the chosen originals for printing. RunRespond runs
 * only the second conversation, on paths given directly.
 */
#include "tools/foldant-host/host_sending_job.h"

#include <filesystem>
#include <map>
#include <stdexcept>

#include "json/json_text.h"
#include "json/qv_json.h"
#include "platform/file_system.h"
#include "platform/windows1252.h"
#include "util/file_utils.h"

namespace foldant {

namespace {

bool IsCancel(TQvCustomJSON* answer) {
    // Only the text "2" in the Succeded member counts as a cancel.
    return JsonReadText(answer, "Succeded") == "2";
}

std::string FileNameOf(const std::string& path) {
    // Cuts at the last of any character in kPathDelimiters; a path without one is its own file
    // name.
    auto slash = path.find_last_of(platform::kPathDelimiters);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The response conversation; answers the copies the module joined, or nothing after a cancel.
int Respond(const THostOptions& options, const std::string& target,
            const std::vector<std::string>& copies, std::ostream& out,
            std::vector<std::string>& joined) {
    TQvJSON response;
    // The copies go to the module as one text of lines, inside a JSON object passed in compact
    // form as the Response parameter.
    response.SetTextMember("AddAttachments", JoinLines(copies));
    auto answer =
        THostConversation(options, "spooler-", out)
            .Run({{"Response", TQvJSONText::PrintCompact(response)}, {"PDFFileName", target}});
    if (IsCancel(answer.get())) {
        out << "The module cancelled the sending process.\n";
        return kHostCancelled;
    }
    // joined is set only on success; after a cancel it stays as the caller passed it.
    joined = SplitLines(JsonReadText(answer.get(), "RemoveAttachments"));
    return kHostDone;
}

void PrintReplaced(const std::string& target, const std::vector<std::string>& replaced,
                   std::ostream& out) {
    // Paths are converted from the ANSI code page to UTF-8 for output.
    out << "The joined file " << AnsiToUtf8(target) << " replaces " << replaced.size()
        << " attachment(s):\n";
    for (const auto& path : replaced) {
        out << "  " << AnsiToUtf8(path) << '\n';
    }
}

// Copies of the chosen files, each in a numbered folder of its own so that equal file names do
// not collide. Removes what it made when dropped.
class TWorkingCopies {
  public:
    TWorkingCopies(const std::vector<std::string>& chosen, const std::string& folder)
        : folder_(folder) {
        int index = 0;
        for (const auto& path : chosen) {
            // Given the folder "T/", "a/x.pdf" and "b/x.pdf" become "T/1/x.pdf" and "T/2/x.pdf",
            // so equal names stay apart.
            std::string copy = folder + std::to_string(++index) + "/" + FileNameOf(path);
            if (!CopyFileRetry(path, copy)) {
                // A failed copy ends construction with an exception that names the original.
                throw std::runtime_error("cannot make a working copy of " + AnsiToUtf8(path));
            }
            copies_.push_back(copy);
            originals_[copy] = path;
        }
    }
    ~TWorkingCopies() {
        // Deletes each copy and then its numbered folder, and finally the base folder. A folder is
        // removed only when empty, and errors are ignored.
        for (std::size_t index = 0; index < copies_.size(); ++index) {
            DeleteFileIfExists(copies_[index]);
            RemoveEmptyFolder(folder_ + std::to_string(index + 1));
        }
        RemoveEmptyFolder(folder_);
    }
    TWorkingCopies(const TWorkingCopies&) = delete;
    TWorkingCopies& operator=(const TWorkingCopies&) = delete;

    const std::vector<std::string>& Copies() const { return copies_; }
    std::string OriginalOf(const std::string& copy) const {
        auto found = originals_.find(copy);
        // A path that is not one of the copies is returned unchanged.
        return found == originals_.end() ? copy : found->second;
    }

  private:
    static void RemoveEmptyFolder(const std::string& path) {
        std::error_code ignored;
        std::filesystem::remove(AnsiToUtf8(path), ignored);
    }

    std::string folder_;
    std::vector<std::string> copies_;
    std::map<std::string, std::string> originals_;
};

}  // namespace

int RunRespond(const THostOptions& options, const std::string& target,
               const std::vector<std::string>& copies, std::ostream& out) {
    std::vector<std::string> joined;
    int result = Respond(options, target, copies, out, joined);
    if (result == kHostDone) {
        PrintReplaced(target, joined, out);
    }
    return result;
}

int RunSend(const THostOptions& options, const THostSendingJob& job, std::ostream& out) {
    auto answer = THostConversation(options, "varnel-", out)
                      .Run({{"DBPath", job.dbPath},
                            {"JSONFileName", job.orderFile},
                            {"InfoCaption", job.caption},
                            {"Attachments", JoinLines(job.attachments)}});
    if (IsCancel(answer.get())) {
        out << "The module cancelled the sending process.\n";
        return kHostCancelled;
    }
    // A true CallServerExeNameOff ends the job as done before any attachments are read.
    if (JsonReadBool(answer.get(), "CallServerExeNameOff")) {
        out << "The module declined this sending job.\n";
        return kHostDone;
    }
    std::vector<std::string> chosen = SplitLines(JsonReadText(answer.get(), "AddAttachments"));
    out << "The module chose " << chosen.size() << " attachment(s).\n";
    if (chosen.empty()) {
        return kHostDone;
    }

    // The copies live until RunSend returns, so they exist throughout the response conversation
    // and are removed afterwards.
    TWorkingCopies copies(chosen, UniqueTempName() + "/");
    std::vector<std::string> joined;
    int result = Respond(options, job.target, copies.Copies(), out, joined);
    if (result != kHostDone) {
        return result;
    }
    std::vector<std::string> replaced;
    for (const auto& copy : joined) {
        // Maps each copy the module joined back to the original file it was made from.
        replaced.push_back(copies.OriginalOf(copy));
    }
    PrintReplaced(job.target, replaced, out);
    return kHostDone;
}

}  // namespace foldant
