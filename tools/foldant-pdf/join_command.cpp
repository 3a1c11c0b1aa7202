#include "tools/foldant-pdf/join_command.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "merge/foldant.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/windows1252.h"

namespace foldant {

namespace {

constexpr int kAllJoined = 0;
constexpr int kSomeNotJoined = 1;
constexpr int kFailed = 2;

struct JoinRequest {
    std::string output;
    std::vector<std::string> inputs;
    std::string permissions;
    std::optional<std::string> log;
    bool compact = false;
    std::optional<bool> objectStreams;
};

std::optional<JoinRequest> ParseArguments(const std::vector<std::string>& arguments) {
    JoinRequest request;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "-o" && hasValue) {
            request.output = arguments[++i];
        } else if (argument == "--permissions" && hasValue) {
            request.permissions = arguments[++i];
        } else if (argument == "--log" && hasValue) {
            request.log = arguments[++i];
        } else if (argument == "--compact") {
            request.compact = true;
        } else if (argument == "--object-streams" || argument == "--no-object-streams") {
            request.objectStreams = argument == "--object-streams";
        } else if (argument.empty() || argument[0] == '-') {
            return std::nullopt;
        } else {
            request.inputs.push_back(argument);
        }
    }
    if (request.output.empty() || request.inputs.empty()) {
        return std::nullopt;
    }
    return request;
}

// The file helpers want a folder part in every path they create a file at.
std::string WithFolderPart(const std::string& path) {
    return path.find_first_of(platform::kPathDelimiters) == std::string::npos ? "./" + path : path;
}

// File names of the merge job are Windows-1252 text; the command line is UTF-8.
TMergeJob JobOf(const JoinRequest& request) {
    TMergeJob job;
    for (size_t i = 1; i < request.inputs.size(); ++i) {
        job.Items.push_back({Utf8ToAnsi(request.inputs[i]), false});
    }
    if (request.log) {
        job.LogFile = WithFolderPart(Utf8ToAnsi(*request.log));
    }
    job.Compact = request.compact;
    job.ObjectStreams = request.objectStreams;
    job.PermissionCode = request.permissions;
    return job;
}

const char* Reason(TFoldant::ItemOutcome outcome) {
    switch (outcome) {
        case TFoldant::ItemOutcome::Encrypted:
            return "encrypted";
        case TFoldant::ItemOutcome::NotPdf:
            return "not a PDF or too damaged to read";
        case TFoldant::ItemOutcome::NotOpened:
            return "cannot be opened";
        case TFoldant::ItemOutcome::NotWritten:
            return "the joined file could not be written";
        case TFoldant::ItemOutcome::Signed:
            return "signed, its signatures would break";
        case TFoldant::ItemOutcome::Certified:
            return "the first file is certified, changes not allowed";
        default:
            return "not run";
    }
}

// Why the first input cannot be opened, in the system's words, or none when it can. The job
// would end with a bare error; the user is told which file and why.
std::optional<std::string> FirstInputUnopened(const std::string& utf8Path) {
    try {
        platform::FileStream::Open(Utf8ToUtf16(utf8Path), platform::FileAccess::Read,
                                   platform::FileShare::ReadWrite,
                                   platform::FileCreation::OpenExisting);
    } catch (const platform::OsError& error) {
        return platform::SystemErrorText(error.Errno());
    } catch (const std::exception&) {
        return Reason(TFoldant::ItemOutcome::NotOpened);
    }
    return std::nullopt;
}

// Why nothing could be joined onto the first input, in the words of the report line.
const char* FirstReason(TFoldant::ItemOutcome refusal) {
    switch (refusal) {
        case TFoldant::ItemOutcome::Certified:
            return "certified, changes not allowed";
        case TFoldant::ItemOutcome::Signed:
            return "signed, the encryption the permission code asks for would break its "
                   "signatures";
        default:
            return Reason(refusal);
    }
}

int ReportItems(const JoinRequest& request, const TFoldant& job) {
    int status = kAllJoined;
    for (int i = 0; i < job.ItemCount(); ++i) {
        const std::string& input = request.inputs[static_cast<size_t>(i) + 1];
        const TFoldant::ItemOutcome outcome = job.Outcomes()[static_cast<size_t>(i)];
        if (outcome == TFoldant::ItemOutcome::Joined) {
            std::printf("joined %s\n", input.c_str());
        } else {
            std::printf("not joined %s: %s\n", input.c_str(), Reason(outcome));
            status = kSomeNotJoined;
        }
    }
    for (const std::string& field : job.FieldsLeftToReaders()) {
        std::printf("field left to readers: %s\n", field.c_str());
    }
    return status;
}

// The job reads the first input and writes its result to a work file beside OUT, which
// replaces OUT once, so OUT is never seen half written and the result goes to the disk once.
// When OUT is the first input, the job extends it in place.
int RunJob(const JoinRequest& request) {
    const std::string output = WithFolderPart(Utf8ToAnsi(request.output));
    const std::string first = Utf8ToAnsi(request.inputs[0]);
    for (size_t i = 1; i < request.inputs.size(); ++i) {
        if (platform::SameFile(output, Utf8ToAnsi(request.inputs[i]))) {
            std::fprintf(stderr, "foldant-pdf join: %s is also an input\n", request.output.c_str());
            return kFailed;
        }
    }
    if (const std::optional<std::string> reason = FirstInputUnopened(request.inputs[0])) {
        std::printf("not joined %s: %s\n", request.inputs[0].c_str(), reason->c_str());
        return kSomeNotJoined;
    }
    TFoldant job(JobOf(request));
    if (platform::SameFile(output, first)) {
        job.Run(output);
    } else {
        job.Run(first, output);
    }
    // The first input is read once, by the join itself; a refused one leaves OUT as it was.
    if (const std::optional<TFoldant::ItemOutcome> refusal = job.FirstRefusal()) {
        std::printf("not joined %s: %s\n", request.inputs[0].c_str(), FirstReason(*refusal));
        return kSomeNotJoined;
    }
    const int status = ReportItems(request, job);
    if (!job.WroteOutput()) {
        throw std::runtime_error("cannot write " + request.output);
    }
    return status;
}

}  // namespace

int RunJoin(const std::vector<std::string>& arguments) {
    const std::optional<JoinRequest> request = ParseArguments(arguments);
    if (!request) {
        std::fprintf(stderr, "usage: foldant-pdf %s\n", kJoinUsage);
        return kFailed;
    }
    int status = kFailed;
    try {
        status = RunJob(*request);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "foldant-pdf join: %s\n", error.what());
        status = kFailed;
    }
    std::fflush(stdout);
    return status;
}

}  // namespace foldant
