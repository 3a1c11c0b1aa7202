#pragma once

// What a merge job is asked to do and what became of each of its files, as plain values. The
// job document and the log file, the JSON forms of these values that people and other programs
// read and write, are made and read in merge/job_document.h alone.

#include <optional>
#include <string>
#include <vector>

namespace foldant {

// One file to append to the target.
struct TMergeItem {
    std::string FileName;
    // The file is deleted when the job ends, whether or not it was joined.
    bool DeleteAfter = false;

    bool operator==(const TMergeItem&) const = default;
};

struct TMergeJob {
    std::vector<TMergeItem> Items;
    // Where the item list with each item's result is written when the job ends; empty for none.
    // May contain "<tmp>" for the module's temporary folder.
    std::string LogFile;
    // The joins store each object a reader can reach once.
    bool Compact = false;
    // Whether the joined file packs small objects into object streams; unset, it does when the
    // join is compact. The job document's member "ObjectStreams".
    std::optional<bool> ObjectStreams;
    // The nine-character code of permissions and encryption; empty: no encryption.
    std::string PermissionCode;

    // A job of these files, none deleted afterwards, without log, compact join or encryption.
    static TMergeJob OfFiles(const std::vector<std::string>& files);
};

// Why an item was or was not joined; the job document itself only says whether.
enum class TItemOutcome {
    NotRun,
    Joined,
    Encrypted,
    NotPdf,
    // The item's file could not be opened (missing, or held by another program).
    NotOpened,
    // The joined file could not be written completely or could not replace the target; the
    // target is as it was.
    NotWritten,
    // The item is signed: its signatures hold only in its own file. Also every item when the
    // signed first file would be encrypted afterwards.
    Signed,
    // The first file is certified and allows no pages to be added.
    Certified,
};

// Why a signature kept an item out, in words for people; none for the other outcomes. A
// signature is the one reason an item could never have been joined onto its target, so the log
// names it ("Merged.Reason"), while the other outcomes keep the log as it always was.
const char* SignatureReason(TItemOutcome outcome);

}  // namespace foldant
