#pragma once

// The merge job's files in JSON: the job document a caller may hand over as text, and the log
// file the job writes when it ends. Their members and order are fixed, since people and other
// programs read and write them; this is the only place of the merge job that knows them.

#include <string>
#include <string_view>
#include <vector>

#include "merge/merge_job.h"

namespace foldant {

// The job document for these files, each taken into the job:
// {"Items":[{"PDFFileName":...,"PrintResult.Success":true},...]}.
std::string BuildJobText(const std::vector<std::string>& files);

// The job a document describes: only items with "PrintResult.Success" true and a file name are
// taken. A text that is not JSON gives an empty job. The permission code is no member of the
// document and stays empty.
TMergeJob ReadJobDocument(std::string_view text);

// The log's text: the items, in order, with "Merged.Success" for each item that ran.
std::string JobLogText(const std::vector<TMergeItem>& items,
                       const std::vector<TItemOutcome>& outcomes);

// Writes the log text to `path` with the retries of the JSON file writer.
void WriteJobLog(const std::string& path, const std::vector<TMergeItem>& items,
                 const std::vector<TItemOutcome>& outcomes);

}  // namespace foldant
