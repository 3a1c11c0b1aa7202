/*
 * Runs a merge job: the job comes from values or a job document, Run decodes the permission code
 * and clears stale work files, and JoinAllItems joins every item onto the first file in one engine
 * pass, optionally encrypts the result, and lets a TFileReplacement commit it into the output
 * once. JoinItems makes the engine join and records each item's outcome; FinishWorkFile puts the
 * result into the work file; JoinAllItems may then downgrade outcomes when the output cannot be
 * replaced. The destructor deletes marked items and writes the log from outcomes_, so the log
 * shows the last run, or items without "Merged.Success" when no run happened.
 */
#include "merge/foldant.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

#include "merge/job_document.h"
#include "pdf/io/pdf_error.h"
#include "pdf/pdf_library.h"
#include "platform/file_system.h"
#include "util/file_replacement.h"
#include "util/file_utils.h"
#include "util/job_files.h"

namespace foldant {

namespace {

// Matched without regard to letter case by ExpandTempMarker; this text must stay lower case, since
// the path's characters are lowered before they are compared with it.
constexpr std::string_view kTempMarker = "<tmp>";

// Any refusal not listed here is reported as NotPdf.
TFoldant::ItemOutcome OutcomeOf(TPdfLibrary::Refusal refusal) {
    switch (refusal) {
        case TPdfLibrary::kNoRefusal:
            return TFoldant::ItemOutcome::Joined;
        case TPdfLibrary::kEncrypted:
            return TFoldant::ItemOutcome::Encrypted;
        case TPdfLibrary::kNotWritten:
            return TFoldant::ItemOutcome::NotWritten;
        case TPdfLibrary::kNotOpened:
            return TFoldant::ItemOutcome::NotOpened;
        case TPdfLibrary::kSigned:
            return TFoldant::ItemOutcome::Signed;
        case TPdfLibrary::kCertified:
            return TFoldant::ItemOutcome::Certified;
        default:
            return TFoldant::ItemOutcome::NotPdf;
    }
}

// Temporary job files that are deleted, when they exist, on every way out.
template <size_t Count>
class TempFiles {
  public:
    // Names come from JobFileName in the module's temporary folder; the destructor removes each
    // one that exists.
    TempFiles() {
        const std::string folder = GetTempFolder();
        for (std::string& name : names_) {
            name = JobFileName(folder, ".pdf");
        }
    }
    // Errors are swallowed per file, so one failed deletion neither skips the others nor throws
    // out of a destructor.
    ~TempFiles() {
        for (const std::string& name : names_) {
            try {
                DeleteFileIfExists(name);
            } catch (const std::exception&) {
            }
        }
    }
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    const std::string& operator[](size_t index) const { return names_[index]; }

  private:
    std::array<std::string, Count> names_;
};

// The directory part of path with its trailing delimiter, or "./" when path has none: "out/a.pdf"
// gives "out/", "a.pdf" gives "./".
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(platform::kPathDelimiters);
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

// Scans left to right, replacing each match and copying other characters one by one: with
// tempFolder "/tmp/", "<TMP>log.json" becomes "/tmp/log.json". Matches do not overlap, and the
// inserted folder is never scanned again.
std::string ExpandTempMarker(const std::string& path, const std::string& tempFolder) {
    std::string result;
    size_t i = 0;
    while (i < path.size()) {
        bool marker = path.size() - i >= kTempMarker.size();
        for (size_t k = 0; marker && k < kTempMarker.size(); ++k) {
            marker = std::tolower(static_cast<unsigned char>(path[i + k])) == kTempMarker[k];
        }
        if (marker) {
            result += tempFolder;
            i += kTempMarker.size();
        } else {
            result += path[i++];
        }
    }
    return result;
}

std::string TFoldant::BuildJobText(const std::vector<std::string>& files) {
    return foldant::BuildJobText(files);
}

TFoldant::TFoldant(TMergeJob job)
    : ItemList(std::move(job.Items)),
      LogFile(std::move(job.LogFile)),
      PermissionCode(std::move(job.PermissionCode)),
      Compact(job.Compact),
      ObjectStreams(job.ObjectStreams) {}

TFoldant::TFoldant(std::string_view jobText) : TFoldant(ReadJobDocument(jobText)) {}

// Each step has its own try, so a failing deletion still lets the log be written; marked files are
// deleted before the log is written.
TFoldant::~TFoldant() {
    try {
        DeleteMarkedFiles();
    } catch (const std::exception&) {
    }
    try {
        WriteLog();
    } catch (const std::exception&) {
    }
}

const std::string& TFoldant::ItemFileName(int index) const {
    return ItemList[static_cast<size_t>(index)].FileName;
}

std::vector<std::string> TFoldant::JoinedFiles() const {
    std::vector<std::string> joined;
    for (size_t j = 0; j < outcomes_.size() && j < ItemList.size(); ++j) {
        if (outcomes_[j] == ItemOutcome::Joined) {
            joined.push_back(ItemList[j].FileName);
        }
    }
    return joined;
}

void TFoldant::DeleteMarkedFiles() {
    for (const TMergeItem& item : ItemList) {
        if (item.DeleteAfter) {
            DeleteFileIfExists(item.FileName);
        }
    }
}

void TFoldant::WriteLog() {
    if (!LogFile.empty()) {
        WriteJobLog(ExpandTempMarker(LogFile, GetTempFolder()), ItemList, outcomes_);
    }
}

bool TFoldant::MergeAll(std::string_view permissionCode, const std::string& target,
                        ItemCallback onItem) {
    PermissionCode = permissionCode;
    return Run(target, std::move(onItem));
}

bool TFoldant::MergeAll(std::string_view permissionCode, const std::string& first,
                        const std::string& output, ItemCallback onItem) {
    PermissionCode = permissionCode;
    return Run(first, output, std::move(onItem));
}

bool TFoldant::Run(const std::string& target, ItemCallback onItem) {
    return Run(target, target, std::move(onItem));
}

// Level is put into the request before decoding, so whatever the code leaves unset comes back as
// the job's current Level.
bool TFoldant::Run(const std::string& first, const std::string& output, ItemCallback onItem) {
    OnItem = std::move(onItem);
    TPermissionRequest request;
    request.Level = Level;
    DecodePermissionCode(PermissionCode, request);
    EncryptResult = request.EncryptResult;
    PermissionFlags = request.PermissionFlags;
    ExtraFlags = request.ExtraFlags;
    Level = request.Level;

    // Work files of earlier killed runs are cleared from both places a run writes to: the
    // temporary folder and the output's folder.
    RemoveStaleJobFiles(GetTempFolder());
    RemoveStaleJobFiles(FolderOf(output));

    // Per-run results are reset before joining, so a run that throws for its first file does not
    // leave the previous run's outcomes for the log.
    outcomes_.assign(ItemList.size(), ItemOutcome::NotRun);
    firstRefusal_.reset();
    fieldsLeftToReaders_.clear();
    // True only when every item's outcome is Joined; an empty job counts 0 of 0 and succeeds.
    wroteOutput_ = JoinAllItems(first, output);
    return std::count(outcomes_.begin(), outcomes_.end(), ItemOutcome::Joined) ==
           static_cast<std::ptrdiff_t>(outcomes_.size());
}

// All items are joined in one pass straight into the work file beside the output (or, when the
// result is to be encrypted, into a temporary file the encrypted copy reads), and the work file
// replaces the output once: the one flush to the disk of the job. Every engine call has read its
// output back whole before it counts.
bool TFoldant::JoinAllItems(const std::string& first, const std::string& output) {
    // Nothing to join and nothing to copy: the output already is the first file, so it is left
    // untouched.
    if (ItemList.empty() && first == output) {
        return true;
    }
    TempFiles<1> temp;
    TFileReplacement replacement(output);
    std::vector<std::string> items;
    for (const TMergeItem& item : ItemList) {
        // OnItem is called once per item while the names are gathered, before the single engine
        // pass begins.
        if (OnItem) {
            OnItem(*this);
        }
        items.push_back(item.FileName);
    }
    // When encrypting, the join goes to a temporary file that FinishWorkFile encrypts into the
    // work file; otherwise it goes straight into the work file.
    const std::string& joined = EncryptResult ? temp[0] : replacement.WorkFile();
    const bool anyJoined = JoinItems(first, items, joined);
    // With nothing joined and first equal to output, the output already is the first file and is
    // not rewritten.
    if (!anyJoined && first == output) {
        return true;
    }
    // A copy of a first file that takes no pages would pass for a join that left every item out.
    if (firstRefusal_) {
        return false;
    }
    // With nothing joined, the work file gets a plain copy of first, never encrypted; the output
    // changes only when Commit reports Replaced.
    if (FinishWorkFile(anyJoined ? joined : first, !anyJoined, replacement.WorkFile()) &&
        replacement.Commit() == TFileReplacement::Result::Replaced) {
        return true;
    }
    // A failure to finish or commit leaves the output as it was, so items reported Joined become
    // NotWritten and Run returns false.
    for (ItemOutcome& outcome : outcomes_) {
        if (outcome == ItemOutcome::Joined) {
            outcome = ItemOutcome::NotWritten;
        }
    }
    return false;
}

bool TFoldant::JoinItems(const std::string& first, const std::vector<std::string>& items,
                         const std::string& result) {
    TPdfLibraryEx engine;
    engine.Compact = Compact;
    // The encrypted copy of the result would rewrite a signed first file's bytes.
    engine.RefuseSignedFirst = EncryptResult;
    TEngineResult joined;
    engine.ObjectStreams = ObjectStreams;
    try {
        joined = engine.Join(first, items, result);
    } catch (const PdfError& error) {
        // A target that cannot be opened ends the job with its error.
        if (error.Role() == TFileRole::FirstInput) {
            throw;
        }
        // Any other engine error counts every item as NotWritten and reports no result.
        outcomes_.assign(items.size(), ItemOutcome::NotWritten);
        return false;
    }
    fieldsLeftToReaders_ = engine.UndrawnFields;
    if (joined.FirstRefusal != TPdfLibrary::kNoRefusal) {
        firstRefusal_ = OutcomeOf(joined.FirstRefusal);
    }
    for (size_t j = 0; j < items.size(); ++j) {
        const TPdfLibrary::Refusal refusal = joined.ItemRefusals[j];
        // An item without a refusal counts as Joined only when the result was written; refused
        // items keep their reason either way: with Written false, a clean item is NotWritten while
        // a signed one stays Signed.
        outcomes_[j] = refusal == TPdfLibrary::kNoRefusal && !joined.Written
                           ? ItemOutcome::NotWritten
                           : OutcomeOf(refusal);
    }
    return joined.Written;
}

bool TFoldant::FinishWorkFile(const std::string& joined, bool nothingJoined,
                              const std::string& workFile) {
    try {
        // The output of a job that joined nothing is the first file as it was.
        if (EncryptResult && !nothingJoined) {
            TPdfLibraryEx engine;
            return engine.Encrypt(joined, workFile, PermissionFlags, ExtraFlags, Level).Written;
        }
        // When the join went straight into the work file, nothing is copied; an exception from
        // encrypting or copying means the work file does not hold the result.
        return joined == workFile || CopyFileRetry(joined, workFile);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace foldant
