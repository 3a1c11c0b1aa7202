#include "pdf/pdf_library.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pdf/document/pdfa_declaration.h"
#include "pdf/document/smart_pdf_document.h"
#include "pdf/io/buffered_read_stream.h"
#include "pdf/io/pdf_error.h"
#include "pdf/io/wide_file_stream.h"
#include "pdf/join/document_join.h"
#include "pdf/join/form_looks.h"
#include "pdf/objects/compact_text.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/read_back.h"
#include "pdf/read/signatures.h"
#include "pdf/read/smart_pdf_reader.h"
#include "pdf/read/unread_objects.h"
#include "pdf/security/encrypted_copy.h"
#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/reference_scan.h"
#include "pdf/write/compact_writer.h"
#include "pdf/write/copy_loop.h"
#include "pdf/write/incremental_update.h"
#include "pdf/write/new_trailer.h"
#include "pdf/write/object_shape.h"
#include "pdf/write/packing_writer.h"
#include "pdf/write/smart_pdf_writer.h"
#include "platform/file_system.h"
#include "platform/windows1252.h"

namespace foldant {

namespace {

bool IsEncrypted(TSmartPDFReader& reader) {
    return reader.Trailer != nullptr && reader.GetTrailerDictionary(kEncrypt) != nullptr;
}

// Whether the document has a page tree that can take or give pages.
bool HasPageTree(TSmartPDFDocument& document) {
    return document.Catalog != nullptr && document.PageTreeRoot != nullptr &&
           document.PageTreeRootRef != nullptr;
}

// The join's copy of one document: every object moves up by the document's offset. An object
// the join did not change, or changed only to write it (a page that received its boxes), is
// copied as its bytes with its references renumbered; the rest are written from the object model.
class TRenumberedCopy final : public TObjectCopy {
  public:
    // `compactText`: objects written from the object model go without needless blanks.
    TRenumberedCopy(TSmartPDFDocument& document, int32_t offset, bool compactText)
        : document_(document), offset_(offset), compactText_(compactText) {}

    int32_t HighestNumber() override { return document_.HighestNumber(); }
    int32_t GenerationOf(int32_t number) override { return document_.GenerationOf(number); }

    std::optional<std::string> CopyBytes(int32_t number) override {
        const std::optional<std::string_view> body = Bytes(number);
        if (!body) {
            return std::nullopt;
        }
        const StreamLengthLookup lengthOf = [this](int32_t length) { return LengthValue(length); };
        return CopyRenumbered(*body, offset_, &lengthOf);
    }

    // The object taken apart for the compacting writer straight from its bytes, renumbered in
    // the same scan; none where CopyBytes gives none.
    std::optional<TObjectShape> Shape(int32_t number) {
        const std::optional<std::string_view> body = Bytes(number);
        if (!body) {
            return std::nullopt;
        }
        const StreamLengthLookup lengthOf = [this](int32_t length) { return LengthValue(length); };
        return TakeApart(*body, offset_, &lengthOf);
    }

    // A copy in `store` even of an object the document hands out itself, so that renumbering it
    // for the output never changes the document's own version.
    TPDFObject* Read(int32_t number, TPDFStructure& store) override {
        TPDFObject* object = document_.GetObject(number, &store);
        if (object != nullptr && &object->Owner != &store) {
            object = &store.CopyOf(*object);
        }
        return object;
    }

    std::string Text(TPDFObject& object, int32_t, int32_t) override {
        if (offset_ != 0) {
            object.ShiftObjectNumbers(offset_);
        }
        return compactText_ ? CompactText(object) : object.WriteToText();
    }

    // The text of an object that has to be read whole: from the object model, or null.
    std::string Whole(int32_t number, TPDFStructure& store) {
        TPDFObject* object = Read(number, store);
        return object != nullptr ? Text(*object, number, GenerationOf(number)) : "null";
    }

  private:
    // The bytes an object is copied from: its edited text, or its text in the file; none when
    // the document holds a version of its own.
    std::optional<std::string_view> Bytes(int32_t number) {
        const std::string* edited = document_.EditedText(number);
        if (edited == nullptr && document_.HasOwnVersion(number)) {
            return std::nullopt;
        }
        return edited != nullptr ? std::string_view(*edited)
                                 : document_.Reader.ObjectText(number, region_);
    }

    std::optional<int64_t> LengthValue(int32_t number) {
        auto* length = As<TPDFNumeric>(document_.GetObject(number, nullptr));
        if (length == nullptr || length->Value != static_cast<double>(length->AsInteger())) {
            return std::nullopt;
        }
        return length->AsInteger();
    }

    TSmartPDFDocument& document_;
    int32_t offset_;
    bool compactText_;
    std::string region_;
};

// Object `number` of the copy for the compacting writer: taken apart from its bytes, or from
// the text of the object model when it has to be read whole.
std::optional<TObjectShape> ShapeOf(TRenumberedCopy& copy, int32_t number, TPDFStructure& store) {
    if (std::optional<TObjectShape> shape = copy.Shape(number)) {
        return shape;
    }
    return TakeApart(copy.Whole(number, store));
}

template <class Writer>
void CopyObjects(TSmartPDFDocument& document, int32_t offset, Writer& writer) {
    TRenumberedCopy copy(document, offset, !std::is_same_v<Writer, TSmartPDFWriter>);
    CopyEveryObject(copy, offset, writer);
}

// The objects of the first document that the join changed or made, in its own numbers: all a
// revision appended to the file needs of it.
void CopyChangedObjects(TSmartPDFDocument& document, TSmartPDFWriter& writer) {
    TRenumberedCopy copy(document, 0, true);
    TPDFStructure store;
    for (int32_t n = 1; n <= document.HighestNumber(); ++n) {
        if (!document.HasOwnVersion(n)) {
            continue;
        }
        const int32_t generation = document.GenerationOf(n);
        if (std::optional<std::string> bytes = copy.CopyBytes(n)) {
            writer.WriteObject(n, generation, *bytes);
            continue;
        }
        TPDFObject* object = copy.Read(n, store);
        writer.WriteObject(n, generation,
                           object != nullptr ? copy.Text(*object, n, generation) : "null");
    }
}

// The "Size" of an appended revision covers the file's own numbers, used or free, as well.
int32_t UpdateSize(const TSmartPDFReader& reader, int32_t joinedSize) {
    auto* size =
        reader.Trailer != nullptr ? As<TPDFNumeric>(reader.Trailer->GetValue(kSize)) : nullptr;
    return std::max(joinedSize, size != nullptr ? size->AsInteger() : 0);
}

// The compacting writer takes each object apart as it reads it, in one scan with the
// renumbering; what cannot be taken apart is handed over as text and kept as it is.
template <>
void CopyObjects(TSmartPDFDocument& document, int32_t offset, TCompactWriter& writer) {
    constexpr int32_t kStoreLimit = 100;
    TRenumberedCopy copy(document, offset, true);
    TPDFStructure store;
    const int32_t highest = copy.HighestNumber();
    for (int32_t n = 1; n <= highest; ++n) {
        const int32_t generation = copy.GenerationOf(n);
        if (std::optional<TObjectShape> shape = copy.Shape(n)) {
            writer.WriteShape(n + offset, generation, std::move(*shape));
            continue;
        }
        writer.WriteObject(n + offset, generation, copy.Whole(n, store));
        if (store.Count() > kStoreLimit) {
            store.Clear();
        }
    }
}

// A compacting writer that reads large bodies again from the documents of `parts` (in output
// order, each with its offset) rather than holding them.
TCompactWriter CompactWriterOver(std::vector<TDocumentJoin::Part> parts) {
    return TCompactWriter(
        [parts = std::move(parts)](int32_t number) -> std::optional<TObjectShape> {
            for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
                if (number > part->Offset) {
                    TRenumberedCopy copy(*part->Document, part->Offset, true);
                    TPDFStructure store;
                    return ShapeOf(copy, number - part->Offset, store);
                }
            }
            return std::nullopt;
        });
}

void SetTrailerSize(TPDFDictionary& trailer, int32_t size) {
    TPDFStructure& store = trailer.Owner;
    trailer.SetEntry(store.NewName(std::string(kSize)), store.NewNumber(size));
    // A hybrid file's pointer to its cross-reference stream would lead readers of the new file
    // to bytes that are no such stream.
    trailer.RemoveKey(kXRefStm);
}

// The first file's bytes as they stand and one revision after them with the join's changes to
// it and every appended document. The compact join would renumber the signed objects too, so the
// revision is written as the plain join writes it. False when the output took not every byte.
bool AppendRevision(TSmartPDFReader& original, const TDocumentJoin& join, TPDFDictionary& trailer,
                    TSmartPDFWriter& writer) {
    TIncrementalUpdate update(original, writer);
    if (update.CopyOriginal() != TIncrementalUpdate::Result::kWritten) {
        return false;
    }
    const std::vector<TDocumentJoin::Part>& parts = join.Parts();
    CopyChangedObjects(*parts.front().Document, writer);
    for (size_t k = 1; k < parts.size(); ++k) {
        CopyObjects(*parts[k].Document, parts[k].Offset, writer);
    }
    SetTrailerSize(trailer, UpdateSize(original, join.HighestNumber() + 1));
    return update.Finish(trailer) == TIncrementalUpdate::Result::kWritten;
}

// One input of a join: its reader and its editing layer, or why it cannot be joined.
struct JoinInput {
    explicit JoinInput(TByteStream& stream)
        : reader(std::make_unique<TSmartPDFReader>(stream)),
          encrypted(IsEncrypted(*reader)),
          document(std::make_unique<TSmartPDFDocument>(*reader)) {}

    // Without a page tree the document could neither take nor give pages, and an object the
    // catalog leads to that cannot be read would be lost from the joined file.
    bool Usable() {
        return reader->FailureCode == TSmartPDFReader::kOpened && HasPages() &&
               EveryReachableObjectReads(*reader);
    }

    bool HasPages() {
        document->EnsurePageTreeRoot();
        return HasPageTree(*document);
    }

    // A signature field of an added file keeps no value: a value that signs nothing there would
    // show as a broken signature in the joined file. (A file with real signatures is left out.)
    void DropSignatureValues() {
        for (int32_t number : signatures.ValuedFields) {
            auto* field = As<TPDFDictionary>(document->GetObject(number, document->Store.get()));
            if (field != nullptr) {
                field->DeleteKey(kV);
                document->Register(number, *field);
            }
        }
    }

    std::unique_ptr<TSmartPDFReader> reader;
    bool encrypted = false;
    std::unique_ptr<TSmartPDFDocument> document;
    TSignatures signatures;
};

// Why an item cannot be joined onto `first` (whose own refusal, if any, is `firstRefusal`): a
// first file whose signatures forbid the join, encryption on either side, a file that is not
// readable as PDF, then a signed item, whose signatures cover its own bytes and would no longer
// verify once its objects are copied into another file.
TPdfLibrary::Refusal RefusalOf(TPdfLibrary::Refusal firstRefusal, JoinInput& item) {
    if (firstRefusal == TPdfLibrary::kCertified || firstRefusal == TPdfLibrary::kSigned) {
        return firstRefusal;
    }
    if (firstRefusal == TPdfLibrary::kEncrypted || item.encrypted) {
        return TPdfLibrary::kEncrypted;
    }
    if (firstRefusal != TPdfLibrary::kNoRefusal || !item.Usable()) {
        return TPdfLibrary::kNotReadable;
    }
    item.signatures = ReadSignatures(*item.reader);
    if (item.signatures.Signed()) {
        return TPdfLibrary::kSigned;
    }
    return TPdfLibrary::kNoRefusal;
}

TPdfLibrary::Refusal RefusalOfFirst(JoinInput& first) {
    if (first.encrypted) {
        return TPdfLibrary::kEncrypted;
    }
    if (!first.Usable() || first.document->RootKids() == nullptr) {
        return TPdfLibrary::kNotReadable;
    }
    return TPdfLibrary::kNoRefusal;
}

template <class Writer>
void CopyParts(const TDocumentJoin& join, Writer& writer) {
    for (const TDocumentJoin::Part& part : join.Parts()) {
        CopyObjects(*part.Document, part.Offset, writer);
    }
}

// Object streams and a cross-reference stream came with version 1.5.
std::string_view HeaderVersion(bool objectStreams) {
    return objectStreams ? "1.5" : "1.4";
}

// An input file opened for the join, read through a buffer.
class OpenedFile {
  public:
    OpenedFile(const std::string& path, TFileRole role)
        : file_(AnsiToUtf16(path), TWideFileStream::kRead, role), input_(file_) {}
    TByteStream& Input() { return input_; }

  private:
    TWideFileStream file_;
    TBufferedReadStream input_;
};

// The output of a call over files: whatever stood at the name goes first.
TWideFileStream CreatedOutput(const std::string& output) {
    platform::DeleteFile(output);
    return TWideFileStream(AnsiToUtf16(output), TWideFileStream::kCreate, TFileRole::Output);
}

// A result over files counts only once the output is closed without error and reads back with
// every page.
TEngineResult FinishedOutput(TEngineResult result, TWideFileStream& file,
                             const std::string& output) {
    if (result.Written && (!file.Close() || !ReadsBackComplete(output, result.OutputPages))) {
        result.Written = false;
        result.Failure = kNotWritten;
    }
    return result;
}

}  // namespace

const TEngineResult& TPdfLibrary::Remember(const TEngineResult& result) {
    FailureCode = result.Failure;
    ItemRefusals = result.ItemRefusals;
    OutputPages = result.OutputPages;
    return result;
}

int32_t TPdfLibrary::JoinStreams(TByteStream& first, TByteStream& second, TByteStream& output) {
    return JoinStreams(first, std::vector<TByteStream*>{&second}, output);
}

int32_t TPdfLibrary::JoinStreams(TByteStream& first, const std::vector<TByteStream*>& items,
                                 TByteStream& output) {
    return Join(first, items, output).Written ? 1 : 0;
}

int32_t TPdfLibrary::CompactStream(TByteStream& source, TByteStream& output) {
    return CompactCopy(source, output).Written ? 1 : 0;
}

TEngineResult TPdfLibrary::Join(TByteStream& first, const std::vector<TByteStream*>& items,
                                TByteStream& output) {
    TEngineResult result;
    JoinInput a(first);
    Refusal firstRefusal = RefusalOfFirst(a);
    // A signed first file is extended by a revision of its own, so its signatures still verify;
    // a certified one forbids the change altogether, and an output that is to be encrypted
    // would rewrite every signed byte.
    bool signedFirst = false;
    if (firstRefusal == kNoRefusal) {
        const TSignatures signatures = ReadSignatures(*a.reader);
        signedFirst = signatures.Signed();
        if (signatures.Certified) {
            firstRefusal = kCertified;
        } else if (signedFirst && RefuseSignedFirst) {
            firstRefusal = kSigned;
        }
    }
    result.FirstRefusal = firstRefusal;
    // Every input stays open until its objects are written; a refused one is dropped at once.
    std::vector<std::unique_ptr<JoinInput>> joined;
    result.ItemRefusals.assign(items.size(), kNoRefusal);
    result.OutputPages = firstRefusal == kNoRefusal ? CountPages(*a.reader) : 0;
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k] == nullptr) {
            result.ItemRefusals[k] = result.Failure = kNotOpened;
            continue;
        }
        auto item = std::make_unique<JoinInput>(*items[k]);
        if (const Refusal refusal = RefusalOf(firstRefusal, *item); refusal != kNoRefusal) {
            result.ItemRefusals[k] = result.Failure = refusal;
            continue;
        }
        result.OutputPages += CountPages(*item->reader);
        item->DropSignatureValues();
        joined.push_back(std::move(item));
    }
    UndrawnFields.clear();
    if (joined.empty()) {
        result.OutputPages = 0;
        return Remember(result);
    }
    result.Failure = kNoRefusal;

    TPDFStructure trailerStore;
    TPDFDictionary& trailer = NewTrailer(*a.reader, trailerStore).Dictionary;
    std::vector<TSmartPDFDocument*> documents{a.document.get()};
    for (const std::unique_ptr<JoinInput>& item : joined) {
        documents.push_back(item->document.get());
    }
    UndrawnFields = DrawFieldsLeftToReaders(documents);
    const bool objectStreams = PacksObjects(*a.document, Compact);
    TSmartPDFWriter writer(output);
    TDocumentJoin join(*a.document);
    if (signedFirst) {
        join.KeepFirstAppearances();
    }
    for (const std::unique_ptr<JoinInput>& item : joined) {
        join.Append(*item->document);
    }
    join.Finish();
    if (signedFirst) {
        result.Written = AppendRevision(*a.reader, join, trailer, writer);
        result.Failure = result.Written ? kNoRefusal : kNotWritten;
        return Remember(result);
    }
    writer.WriteHeader(HeaderVersion(objectStreams));
    SetTrailerSize(trailer, join.HighestNumber() + 1);
    bool compactFailed = false;
    if (Compact) {
        TCompactWriter compact = CompactWriterOver(join.Parts());
        compact.Reserve(join.HighestNumber());
        CopyParts(join, compact);
        compact.Finish(trailer, writer, objectStreams);
        compactFailed = compact.Failed();
    } else if (objectStreams) {
        TPackingWriter packing(writer, join.HighestNumber() + 1);
        CopyParts(join, packing);
        packing.WriteXRefAndTrailer(trailer);
    } else {
        CopyParts(join, writer);
        writer.WriteXRefAndTrailer(trailer, false, 0);
    }
    result.Written = !writer.WriteFailed() && !compactFailed;
    result.Failure = result.Written ? kNoRefusal : kNotWritten;
    return Remember(result);
}

TPdfLibrary::Refusal TPdfLibrary::InputRefusal(TByteStream& input) {
    JoinInput opened(input);
    return RefusalOfFirst(opened);
}

bool TPdfLibrary::ReadsWhole(TByteStream& input) {
    JoinInput opened(input);
    if (opened.encrypted) {
        // Object streams and stream data are opened only with the key; the catalog and the
        // page tree are what can be told without it.
        return opened.reader->FailureCode == TSmartPDFReader::kOpened && opened.HasPages();
    }
    return opened.Usable();
}

TEngineResult TPdfLibrary::CompactCopy(TByteStream& source, TByteStream& output) {
    TEngineResult result;
    TSmartPDFReader reader(source);
    TSmartPDFDocument document(reader);
    if (IsEncrypted(reader)) {
        result.Failure = kEncrypted;
    } else if (reader.FailureCode != TSmartPDFReader::kOpened || reader.Trailer == nullptr ||
               document.Catalog == nullptr || !EveryReachableObjectReads(reader)) {
        // Without a catalog nothing is reachable, and the copy would be an empty file; an
        // object it leads to that cannot be read would be lost.
        result.Failure = kNotReadable;
    } else if (ReadSignatures(reader).Signed()) {
        // Renumbering the objects rewrites the bytes the signatures cover.
        result.Failure = kSigned;
    }
    if (result.Failure != kNoRefusal) {
        return Remember(result);
    }
    result.OutputPages = CountPages(reader);
    TPDFStructure trailerStore;
    TPDFDictionary& trailer = NewTrailer(reader, trailerStore).Dictionary;
    const bool objectStreams = PacksObjects(document, true);
    TSmartPDFWriter writer(output);
    writer.WriteHeader(HeaderVersion(objectStreams));
    TCompactWriter compact = CompactWriterOver({{&document, 0}});
    compact.Reserve(document.HighestNumber());
    CopyObjects(document, 0, compact);
    SetTrailerSize(trailer, document.HighestNumber() + 1);
    compact.Finish(trailer, writer, objectStreams);
    result.Written = !writer.WriteFailed() && !compact.Failed();
    result.Failure = result.Written ? kNoRefusal : kNotWritten;
    return Remember(result);
}

bool TPdfLibrary::PacksObjects(TSmartPDFDocument& first, bool compacting) const {
    return ObjectStreams.value_or(compacting) && !DeclaresPdfA1(first);
}

TEngineResult TPdfLibraryEx::Join(const std::string& first, const std::vector<std::string>& items,
                                  const std::string& output) {
    OpenedFile firstFile(first, TFileRole::FirstInput);
    std::vector<std::unique_ptr<OpenedFile>> itemFiles;
    std::vector<TByteStream*> inputs;
    for (const std::string& item : items) {
        try {
            itemFiles.push_back(std::make_unique<OpenedFile>(item, TFileRole::Item));
            inputs.push_back(&itemFiles.back()->Input());
        } catch (const PdfError&) {
            inputs.push_back(nullptr);
        }
    }
    return JoinOpened(firstFile.Input(), inputs, output);
}

TEngineResult TPdfLibraryEx::JoinOpened(TByteStream& first, const std::vector<TByteStream*>& items,
                                        const std::string& output) {
    TWideFileStream outputFile = CreatedOutput(output);
    TEngineResult result = TPdfLibrary::Join(first, items, outputFile);
    return Remember(FinishedOutput(std::move(result), outputFile, output));
}

TEngineResult TPdfLibraryEx::CompactCopy(const std::string& source, const std::string& output) {
    OpenedFile sourceFile(source, TFileRole::FirstInput);
    TWideFileStream outputFile = CreatedOutput(output);
    TEngineResult result = TPdfLibrary::CompactCopy(sourceFile.Input(), outputFile);
    return Remember(FinishedOutput(std::move(result), outputFile, output));
}

TEngineResult TPdfLibraryEx::Encrypt(const std::string& source, const std::string& destination,
                                     uint8_t permissionFlags, uint8_t extraFlags, uint8_t level) {
    TEngineResult result;
    result.Written =
        EncryptedCopyFiles(source, destination, permissionFlags, extraFlags, level, result.Failure);
    return Remember(result);
}

bool TPdfLibraryEx::JoinFiles(const std::string& first, const std::string& second,
                              const std::string& output) {
    OpenedFile firstFile(first, TFileRole::FirstInput);
    OpenedFile secondFile(second, TFileRole::Item);
    return JoinOpened(firstFile.Input(), {&secondFile.Input()}, output).Written;
}

bool TPdfLibraryEx::JoinFiles(const std::string& first, const std::vector<std::string>& items,
                              const std::string& output) {
    return Join(first, items, output).Written;
}

bool TPdfLibraryEx::CompactFile(const std::string& source, const std::string& output) {
    return CompactCopy(source, output).Written;
}

bool TPdfLibraryEx::EncryptedCopy(const std::string& source, const std::string& destination,
                                  uint8_t permissionFlags, uint8_t extraFlags, uint8_t level) {
    return Encrypt(source, destination, permissionFlags, extraFlags, level).Written;
}

}  // namespace foldant
