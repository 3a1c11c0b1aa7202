/*
 * Converts between the host's JSON documents and plain message values. The two Read functions pull
 * named text members out of a document. The two handler factories wrap a typed callback so the
 * exchange can call it with the raw document. The three Send functions each build a one-member
 * JSON object and pass it to the exchange's SendResult.
 */
#include "app/host_messages.h"

#include <memory>
#include <utility>

#include "app/attachment_rules.h"
#include "exchange/exchange_object.h"
#include "json/json_text.h"
#include "json/qv_json.h"
#include "util/file_utils.h"

namespace foldant {

TDataMessage ReadDataMessage(TQvCustomJSON& document) {
    TDataMessage message;
    message.DBPath = JsonReadText(&document, "DBPath");
    message.JSONFileName = JsonReadText(&document, "JSONFileName");
    message.InfoCaption = JsonReadText(&document, "InfoCaption");
    message.Attachments = JsonReadText(&document, "Attachments");
    return message;
}

// The "Response" member carries a second JSON document as text, so it is parsed again; when that
// parse yields null, Copies stays empty and only Target is filled.
TResponseMessage ReadResponseMessage(TQvCustomJSON& document) {
    TResponseMessage message;
    message.Target = JsonReadText(&document, "PDFFileName");
    const std::unique_ptr<TQvCustomJSON> response =
        TQvJSONText::ParseJsonText(JsonReadText(&document, "Response"));
    if (response != nullptr) {
        message.Copies = SplitLines(JsonReadText(response.get(), "AddAttachments"));
    }
    return message;
}

TExChangeObject::THandler DataMessageHandler(
    std::function<void(TExChangeObject&, const TDataMessage&)> handler) {
    // The lambda owns the moved callback, so the returned handler stays usable after the caller's
    // function object is gone.
    return [handler = std::move(handler)](TExChangeObject& exchange, TQvCustomJSON& document) {
        handler(exchange, ReadDataMessage(document));
    };
}

TExChangeObject::THandler ResponseMessageHandler(
    std::function<void(TExChangeObject&, const TResponseMessage&)> handler) {
    return [handler = std::move(handler)](TExChangeObject& exchange, TQvCustomJSON& document) {
        handler(exchange, ReadResponseMessage(document));
    };
}

void SendChosenAttachments(TExChangeObject& exchange, const std::vector<std::string>& files) {
    TQvJSON message;
    message.SetTextMember("AddAttachments", LinesWithCrLf(files));
    exchange.SendResult(message);
}

void SendCallOff(TExChangeObject& exchange) {
    TQvJSON message;
    message.SetBoolMember("CallServerExeNameOff", true);
    exchange.SendResult(message);
}

void SendJoinedAttachments(TExChangeObject& exchange, const std::vector<std::string>& files) {
    TQvJSON message;
    message.SetTextMember("RemoveAttachments", LinesWithCrLf(files));
    exchange.SendResult(message);
}

}  // namespace foldant
