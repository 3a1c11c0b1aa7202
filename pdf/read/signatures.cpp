/*
 * Finds the signatures and certification of an opened PDF by walking from its catalog: a DocMDP
 * entry under Perms marks the file certified, and the AcroForm field tree is walked depth first
 * with an explicit stack of pending fields. Each pending field carries its parent's dotted name,
 * the field type it inherits and its depth. Signature fields with a value have their byte ranges
 * read and checked against the file's own bytes. Every object is read into one store that is
 * emptied whenever it grows past a limit, and a set of visited numbers keeps shared or cyclic kids
 * from being walked twice.
 */
#include "pdf/read/signatures.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Names compared against entries of signature values and their references.
constexpr std::string_view kByteRange = "ByteRange";
constexpr std::string_view kDocMDP = "DocMDP";
constexpr std::string_view kDocTimeStamp = "DocTimeStamp";
constexpr std::string_view kReference = "Reference";
constexpr std::string_view kSig = "Sig";
constexpr std::string_view kSubFilter = "SubFilter";
constexpr std::string_view kTransformMethod = "TransformMethod";
constexpr std::string_view kTransformParams = "TransformParams";
// The store of the walk is emptied once it holds this many objects, so a form of thousands of
// fields is never held whole.
constexpr int32_t kStoreLimit = 100;
// Fields nest a few levels; a deeper chain is a damaged tree and ends the walk there.
constexpr int32_t kMaxDepth = 64;

// The text of a name object, or an empty string for any other object, so callers can compare
// without checking its kind first.
std::string NameValue(TPDFObject* object) {
    auto* name = As<TPDFName>(object);
    return name != nullptr ? name->Value : std::string();
}

// Holds the state of one walk; ReadSignatures builds one per call and runs it once.
class SignatureWalk {
  public:
    explicit SignatureWalk(TSmartPDFReader& reader) : reader_(reader) {}

    TSignatures Run() {
        // The root is looked up as a reference so it can be read into the walk's store rather than
        // into the reader's cache.
        TPDFIndRef* rootRef = reader_.GetTrailerReference(kRoot);
        auto* catalog = rootRef != nullptr
                            ? As<TPDFDictionary>(reader_.GetObject(rootRef->RefNumber, &store_))
                            : nullptr;
        if (catalog == nullptr) {
            return {};
        }
        // A DocMDP entry in Perms certifies the file on its own; the level starts at 2 and
        // ReadCertification replaces it when the entry names one, so /P 1 gives 1.
        if (auto* perms = As<TPDFDictionary>(Resolve(catalog->GetValue(kPerms)))) {
            if (auto* docMdp = As<TPDFDictionary>(Resolve(perms->GetValue(kDocMDP)))) {
                result_.Certified = true;
                result_.Permission = 2;
                ReadCertification(*docMdp);
            }
        }
        auto* form = As<TPDFDictionary>(Resolve(catalog->GetValue(kAcroForm)));
        auto* fields = form != nullptr ? As<TPDFArray>(Resolve(form->GetValue(kFields))) : nullptr;
        std::vector<Pending> pending;
        if (fields != nullptr) {
            for (TPDFObject* item : fields->Items) {
                if (auto* reference = As<TPDFIndRef>(item)) {
                    // Only fields held by reference are queued, since the visited set and
                    // WorthReading work on object numbers; a field held directly in the array is
                    // passed over.
                    pending.push_back({reference->RefNumber, std::string(), std::string(), 0});
                }
            }
        }
        // The fields are walked in tree order: the last pushed is the next taken.
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            Pending field = std::move(pending.back());
            pending.pop_back();
            Visit(field, pending);
            // Nothing read for one field is used after Visit returns, and the catalog, form and
            // fields pointers are no longer needed, so the store can be emptied here.
            if (store_.Count() > kStoreLimit) {
                store_.Clear();
            }
        }
        return std::move(result_);
    }

  private:
    // A field still to visit: its object number, its ancestors' joined name, the FT it takes when
    // it sets none, and how many levels below a top field it sits.
    struct Pending {
        int32_t number = 0;
        std::string parentName;
        std::string inheritedType;
        int32_t depth = 0;
    };

    // Follows one reference into the walk's store; an object that is not a reference comes back
    // unchanged.
    TPDFObject* Resolve(TPDFObject* object) {
        if (auto* reference = As<TPDFIndRef>(object)) {
            return reader_.GetObject(reference->RefNumber, &store_);
        }
        return object;
    }

    // Most fields of a form are no signatures and have no kids; their bytes say so without
    // building them.
    bool WorthReading(int32_t number, const std::string& inheritedType) {
        // A kid that inherits Sig may name neither Kids nor Sig in its own bytes yet still hold
        // the value, so it is always read.
        if (inheritedType == kSig) {
            return true;
        }
        // A match anywhere, even inside a string, only costs a full read; a field whose bytes hold
        // neither word cannot be a signature field or lead to one. An entry with no readable text
        // gives empty text and is skipped.
        const std::string_view text = reader_.ObjectText(number, region_);
        return text.find(kKids) != std::string_view::npos ||
               text.find(kSig) != std::string_view::npos;
    }

    void Visit(const Pending& field, std::vector<Pending>& pending) {
        // The visited insert happens before the text test, so a number listed under several
        // parents is judged only once.
        if (field.depth > kMaxDepth || !visited_.insert(field.number).second ||
            !WorthReading(field.number, field.inheritedType)) {
            return;
        }
        auto* dictionary = As<TPDFDictionary>(reader_.GetObject(field.number, &store_));
        if (dictionary == nullptr) {
            return;
        }
        // Partial names join with dots: a parent named form with a kid named sig1 gives form.sig1,
        // and a kid with no T keeps its parent's name.
        std::string name = field.parentName;
        if (auto* partial = As<TPDFString>(Resolve(dictionary->GetValue(kT)))) {
            name = name.empty() ? partial->Value : name + "." + partial->Value;
        }
        // A kid with no FT of its own takes its parent's, which is how unnamed widget kids of a
        // Sig field are recognised.
        std::string type = NameValue(Resolve(dictionary->GetValue(kFT)));
        if (type.empty()) {
            type = field.inheritedType;
        }
        // A Sig field with any V counts as valued, even when V is not a dictionary or lacks a byte
        // range.
        if (type == kSig && dictionary->GetValue(kV) != nullptr) {
            result_.ValuedFields.push_back(field.number);
            if (auto* value = As<TPDFDictionary>(Resolve(dictionary->GetValue(kV)))) {
                ReadSignature(name, *value);
            }
        }
        auto* kids = As<TPDFArray>(Resolve(dictionary->GetValue(kKids)));
        if (kids == nullptr) {
            return;
        }
        // Kids are pushed in reverse so the first kid is popped next, keeping Items in tree order;
        // kids held directly are not queued.
        for (auto it = kids->Items.rbegin(); it != kids->Items.rend(); ++it) {
            if (auto* reference = As<TPDFIndRef>(*it)) {
                pending.push_back({reference->RefNumber, name, type, field.depth + 1});
            }
        }
    }

    // Without both ByteRange and Contents the value is not listed as a signature, though its field
    // still counts as valued.
    void ReadSignature(const std::string& fieldName, TPDFDictionary& value) {
        auto* range = As<TPDFArray>(Resolve(value.GetValue(kByteRange)));
        if (range == nullptr || value.GetValue(kContents) == nullptr) {
            return;
        }
        TSignature signature;
        signature.FieldName = fieldName;
        signature.SubFilter = NameValue(Resolve(value.GetValue(kSubFilter)));
        // Only the Type name tells a document timestamp from a signer's signature.
        signature.TimeStamp = NameValue(Resolve(value.GetValue(kType))) == kDocTimeStamp;
        for (TPDFObject* item : range->Items) {
            auto* number = As<TPDFNumeric>(Resolve(item));
            // An item that is not a number becomes -1 rather than being dropped, so the other
            // positions keep their places and CoversRevision then fails its sign checks.
            signature.ByteRange.push_back(number != nullptr ? static_cast<int64_t>(number->Value)
                                                            : -1);
        }
        signature.CoversRevision = CoversRevision(signature.ByteRange);
        result_.Items.push_back(std::move(signature));
        // A signature value can itself carry the DocMDP reference that certifies the file.
        ReadCertification(value);
    }

    // A signature whose references name the document's modification detection certifies it.
    void ReadCertification(TPDFDictionary& signature) {
        auto* references = As<TPDFArray>(Resolve(signature.GetValue(kReference)));
        if (references == nullptr) {
            return;
        }
        for (TPDFObject* item : references->Items) {
            auto* reference = As<TPDFDictionary>(Resolve(item));
            // Every DocMDP reference sets Certified; when several are present, the last one's
            // level is kept.
            if (reference == nullptr ||
                NameValue(Resolve(reference->GetValue(kTransformMethod))) != kDocMDP) {
                continue;
            }
            result_.Certified = true;
            int32_t permission = 2;
            if (auto* params = As<TPDFDictionary>(Resolve(reference->GetValue(kTransformParams)))) {
                // A missing TransformParams or P leaves the level at 2.
                if (auto* p = As<TPDFNumeric>(Resolve(params->GetValue(kP)))) {
                    permission = p->AsInteger();
                }
            }
            result_.Permission = permission;
        }
    }

    // Two ranges from the first byte, the gap between them the signature's value, the second
    // ending right after an end-of-file marker and the line end that follows it.
    bool CoversRevision(const std::vector<int64_t>& range) {
        // For example [0 840 960 120] passes these checks: bytes 0 to 839 are signed, the value
        // sits at 840 to 959, and the second range ends at byte 1080.
        if (range.size() != 4 || range[0] != 0 || range[1] <= 0 || range[2] <= range[1] ||
            range[3] < 0) {
            return false;
        }
        const int64_t end = range[2] + range[3];
        // A range that runs past the file's end cannot be matched against its bytes.
        if (end > reader_.Stream.Size()) {
            return false;
        }
        // Only the last 16 bytes up to the range end are read; trailing CR and LF are stripped, so
        // a tail ending in %%EOF followed by CR LF still matches.
        constexpr int64_t kTail = 16;
        const int64_t start = std::max<int64_t>(end - kTail, 0);
        std::string tail = ReadBytesAt(reader_.Stream, start, end - start);
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) {
            tail.pop_back();
        }
        return tail.ends_with("%%EOF");
    }

    TSmartPDFReader& reader_;
    // The one store for every object the walk reads, emptied from time to time in Run; result_
    // keeps only copies of what it needs.
    TPDFStructure store_;
    // Buffer reused for the field bytes that WorthReading scans.
    std::string region_;
    // Field numbers already entered, so shared or cyclic kids are visited once.
    std::unordered_set<int32_t> visited_;
    TSignatures result_;
};

}  // namespace

// A reader that failed to open or found no trailer yields an empty result, for which Signed() is
// false.
TSignatures ReadSignatures(TSmartPDFReader& reader) {
    if (reader.FailureCode != TSmartPDFReader::kOpened || reader.Trailer == nullptr) {
        return {};
    }
    return SignatureWalk(reader).Run();
}

}  // namespace foldant
