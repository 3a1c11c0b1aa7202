#pragma once

// The messages of a sending job's two conversations with the host, read into plain values and
// written from them. The host speaks JSON; the sending job sees only these values.

#include <functional>
#include <string>
#include <vector>

#include "exchange/exchange_object.h"

namespace foldant {

class TQvCustomJSON;

// The host's data message: the attachments of a sending job and where its data lies.
struct TDataMessage {
    std::string DBPath;
    std::string JSONFileName;
    std::string InfoCaption;
    // One path per line.
    std::string Attachments;
};

// The host's response message: the working copies to join and the file to join them into.
struct TResponseMessage {
    // Empty also when "Response" is no JSON text.
    std::vector<std::string> Copies;
    std::string Target;
};

TDataMessage ReadDataMessage(TQvCustomJSON& document);
TResponseMessage ReadResponseMessage(TQvCustomJSON& document);

// Exchange handlers that read the host's message and hand its values on.
TExChangeObject::THandler DataMessageHandler(
    std::function<void(TExChangeObject&, const TDataMessage&)> handler);
TExChangeObject::THandler ResponseMessageHandler(
    std::function<void(TExChangeObject&, const TResponseMessage&)> handler);

// The final answers; each closes the conversation.
// The files the user chose, each line ending in CR LF.
void SendChosenAttachments(TExChangeObject& exchange, const std::vector<std::string>& files);
// The host is asked not to call the module for this sending.
void SendCallOff(TExChangeObject& exchange);
// The copies that were joined into the target, each line ending in CR LF.
void SendJoinedAttachments(TExChangeObject& exchange, const std::vector<std::string>& files);

}  // namespace foldant
