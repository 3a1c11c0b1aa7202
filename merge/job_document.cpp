/*
 * Converts between merge jobs and their JSON forms with the TQv JSON classes: BuildJobText and
 * ReadJobDocument write and read the job document, while JobLogText and WriteJobLog serialize the
 * same list built by LogList, so the log's text and file never differ. A document made by
 * BuildJobText marks every item with "PrintResult.Success" true, which ReadJobDocument requires
 * before it takes an item back.
 */
#include "merge/job_document.h"

#include <memory>

#include "json/json_text.h"
#include "json/qv_json.h"

namespace foldant {

namespace {

// One entry per item, in item order; an item past the end of outcomes counts as NotRun. A NotRun
// item gets no "Merged.Success" member at all, and only Signed and Certified add "Merged.Reason".
std::unique_ptr<TQvSONList> LogList(const std::vector<TMergeItem>& items,
                                    const std::vector<TItemOutcome>& outcomes) {
    auto list = std::make_unique<TQvSONList>();
    for (size_t j = 0; j < items.size(); ++j) {
        auto entry = std::make_unique<TQvJSON>();
        entry->SetTextMember("PDFFileName", items[j].FileName);
        entry->SetBoolMember("DeletePDFFile", items[j].DeleteAfter);
        const TItemOutcome outcome = j < outcomes.size() ? outcomes[j] : TItemOutcome::NotRun;
        if (outcome != TItemOutcome::NotRun) {
            entry->SetBoolMember("Merged.Success", outcome == TItemOutcome::Joined);
        }
        if (const char* reason = SignatureReason(outcome)) {
            entry->SetTextMember("Merged.Reason", reason);
        }
        list->AddItem(std::move(entry));
    }
    return list;
}

}  // namespace

const char* SignatureReason(TItemOutcome outcome) {
    switch (outcome) {
        case TItemOutcome::Certified:
            return "the first file is certified, changes not allowed";
        case TItemOutcome::Signed:
            return "signed, its signatures would break";
        default:
            return nullptr;
    }
}

TMergeJob TMergeJob::OfFiles(const std::vector<std::string>& files) {
    TMergeJob job;
    for (const std::string& file : files) {
        job.Items.push_back({file, false});
    }
    return job;
}

std::string BuildJobText(const std::vector<std::string>& files) {
    TQvJSON job;
    auto items = std::make_unique<TQvSONList>();
    for (const std::string& file : files) {
        auto item = std::make_unique<TQvJSON>();
        item->SetTextMember("PDFFileName", file);
        item->SetBoolMember("PrintResult.Success", true);
        items->AddItem(std::move(item));
    }
    job.AddMember(u"Items", std::move(items));
    return TQvJSONText::PrintCompact(job);
}

TMergeJob ReadJobDocument(std::string_view text) {
    TMergeJob job;
    std::unique_ptr<TQvCustomJSON> document = TQvJSONText::ParseJsonText(text);
    // Text that does not parse yields the empty default job, not an error.
    if (document == nullptr) {
        return job;
    }
    job.LogFile = JsonReadText(document.get(), "LogFileName");
    job.Compact = JsonReadBool(document.get(), "Compact");
    // ObjectStreams is set only when the member exists, so an absent member leaves it unset and
    // the compact setting decides.
    if (JsonFindNode(document.get(), "ObjectStreams") != nullptr) {
        job.ObjectStreams = JsonReadBool(document.get(), "ObjectStreams");
    }
    TQvCustomJSON* items = JsonFindNode(document.get(), "Items");
    // A lookup that gives back the document itself is treated as having no Items.
    if (items == nullptr || items == document.get()) {
        return job;
    }
    for (int i = 0; i < items->ChildCount(); ++i) {
        TQvCustomJSON* child = JsonChild(items, i);
        std::string fileName = JsonReadText(child, "PDFFileName");
        // Items failing either check are dropped without notice, so the job can hold fewer items
        // than the document lists.
        if (JsonReadBool(child, "PrintResult.Success") && !fileName.empty()) {
            job.Items.push_back({std::move(fileName), JsonReadBool(child, "DeletePDFFile")});
        }
    }
    return job;
}

std::string JobLogText(const std::vector<TMergeItem>& items,
                       const std::vector<TItemOutcome>& outcomes) {
    return TQvJSONText::PrintCompact(*LogList(items, outcomes));
}

void WriteJobLog(const std::string& path, const std::vector<TMergeItem>& items,
                 const std::vector<TItemOutcome>& outcomes) {
    TQvJSONStreamer::WriteNodeToFile(LogList(items, outcomes).get(), path);
}

}  // namespace foldant
