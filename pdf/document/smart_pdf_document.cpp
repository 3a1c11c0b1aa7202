/*
 * Shows a file read by the reader, together with its edits, as one document. GetObject looks first
 * at objects held as edited text, then at objects registered as changed, and only then asks the
 * reader, so every lookup sees the newest version. Register and RegisterText record changes and
 * raise highestChanged_, which keeps AddNewObject numbering past everything read or made. Pages
 * are found by descending the tree through the kids' counts, or by stepping to the next sibling
 * from a previous page. The root-rework methods register each dictionary they touch so that it is
 * written out.
 */
#include "pdf/document/smart_pdf_document.h"

#include <algorithm>
#include <unordered_set>

#include "pdf/objects/compact_text.h"
#include "pdf/read/form_reader.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Page trees deeper than this are damage; the descent stops there.
constexpr int32_t kMaxTreeDepth = 256;

}  // namespace

// The key becomes a name object owned by Store, so it lives as long as the document.
void TSmartPDFDocument::SetEntry(TPDFDictionary& dictionary, std::string_view key,
                                 TPDFObject& value) {
    dictionary.SetEntry(Store->NewName(std::string(key)), value);
}

TSmartPDFDocument::TSmartPDFDocument(TSmartPDFReader& reader)
    : Store(std::make_unique<TPDFStructure>()), Reader(reader) {
    // References parsed into Store resolve through GetObject, so they see edits instead of the
    // objects as first read.
    Store->OnResolveReference = [this](TPDFIndRef&, int32_t number, int32_t) {
        return GetObject(number, nullptr);
    };
    CatalogRef = Reader.GetTrailerReference(kRoot);
    Catalog = Reader.GetTrailerDictionary(kRoot);
    InfoRef = Reader.GetTrailerReference(kInfo);
    InfoDict = Reader.GetTrailerDictionary(kInfo);
    if (Catalog != nullptr) {
        PageTreeRootRef = As<TPDFIndRef>(Catalog->GetValue(kPages));
        if (PageTreeRootRef != nullptr) {
            PageTreeRoot = As<TPDFDictionary>(GetObject(PageTreeRootRef->RefNumber, nullptr));
        }
        LocateForm();
    }
}

TSmartPDFDocument::~TSmartPDFDocument() = default;

// With a `store`, the caller gets a version of its own: edited text is parsed into that store and
// left as text, and a changed object is copied into it. Without a store, the document's live
// object is returned.
TPDFObject* TSmartPDFDocument::GetObject(int32_t number, TPDFStructure* store) {
    if (auto edited = editedText_.find(number); edited != editedText_.end()) {
        if (store != nullptr) {
            return &store->Parse(edited->second);
        }
        // Whoever asks for the object itself may change it: it becomes an object of its own.
        TPDFObject& object = Store->Parse(edited->second);
        editedText_.erase(edited);
        object.SetIndirect(number, GenerationOf(number));
        Register(number, object);
        return &object;
    }
    if (auto found = changed_.find(number); found != changed_.end()) {
        TPDFObject* object = found->second;
        // Streams are handed back as they are, even when a store is given; they are never copied.
        if (store == nullptr || object->TypeTag == TPDFStream::kTag) {
            return object;
        }
        return &store->CopyOf(*object);
    }
    return Reader.GetObject(number, store);
}

const std::string* TSmartPDFDocument::EditedText(int32_t number) const {
    const auto found = editedText_.find(number);
    return found != editedText_.end() ? &found->second : nullptr;
}

TPDFObject* TSmartPDFDocument::ResolveNode(TPDFObject* object) {
    auto* reference = As<TPDFIndRef>(object);
    // Changed objects bypass the walk's cache, so a node read earlier can never hide an edit.
    if (walkStore_ == nullptr || reference == nullptr ||
        changed_.count(reference->RefNumber) != 0) {
        return Resolve(object);
    }
    // This is a reference to the cache slot, so the first read fills the slot and later calls
    // reuse it.
    TPDFObject*& read = walkRead_[reference->RefNumber];
    if (read == nullptr) {
        read = GetObject(reference->RefNumber, walkStore_);
    }
    return read;
}

void TSmartPDFDocument::Register(int32_t number, TPDFObject& object) {
    changed_[number] = &object;
    highestChanged_ = std::max(highestChanged_, number);
}

std::optional<std::string_view> TSmartPDFDocument::TextOf(int32_t number, std::string& region) {
    // A changed object lives only as an object, so there is no text to offer for it; edited text
    // wins over the file's own text.
    if (changed_.count(number) != 0) {
        return std::nullopt;
    }
    if (const std::string* edited = EditedText(number)) {
        return *edited;
    }
    return Reader.ObjectText(number, region);
}

bool TSmartPDFDocument::MayHoldKey(int32_t number, std::string_view key) {
    std::string region;
    const std::optional<std::string_view> text = TextOf(number, region);
    // The test is cheap and leans toward yes. No text counts as possible, and a '#' could be a hex
    // escape that spells the key inside a name.
    return !text || text->find(key) != std::string_view::npos ||
           text->find('#') != std::string_view::npos;
}

void TSmartPDFDocument::RegisterText(int32_t number, const TPDFObject& object) {
    // Dropping the live version leaves the text as the only one. The next GetObject without a
    // store parses it back and registers it.
    changed_.erase(number);
    // Without needless blanks: the text is copied into the output as it stands.
    editedText_[number] = CompactText(object);
    highestChanged_ = std::max(highestChanged_, number);
}

TPDFIndRef& TSmartPDFDocument::AddNewObject(TPDFObject& object) {
    // Worked example: with 40 objects read and nothing changed, the numbers given are 41 and then
    // 42, because Register raises highestChanged_ each time.
    const int32_t number = HighestNumber() + 1;
    object.SetIndirect(number, 0);
    Register(number, object);
    return Store->NewReference(number, 0);
}

int32_t TSmartPDFDocument::HighestNumber() const {
    return std::max(Reader.ObjectCount(), highestChanged_);
}

int32_t TSmartPDFDocument::GenerationOf(int32_t number) const {
    return Reader.GetGeneration(number);
}

TPDFObject* TSmartPDFDocument::Resolve(TPDFObject* object) {
    if (auto* reference = As<TPDFIndRef>(object)) {
        return GetObject(reference->RefNumber, nullptr);
    }
    return object;
}

int32_t TSmartPDFDocument::PageCount() {
    // A document without a page-tree root, or without a readable Count, is taken as one page.
    if (PageTreeRoot == nullptr) {
        return 1;
    }
    auto* count = As<TPDFNumeric>(Resolve(PageTreeRoot->GetValue(kCount)));
    return count != nullptr ? count->AsInteger() : 1;
}

TPDFArray* TSmartPDFDocument::RootKids() {
    if (PageTreeRoot == nullptr) {
        return nullptr;
    }
    TPDFObject* kids = PageTreeRoot->GetValue(kKids);
    // The caller will change the array, so its holder is registered: the array under its own
    // number when it is indirect, otherwise the root dictionary.
    if (auto* reference = As<TPDFIndRef>(kids)) {
        auto* array = As<TPDFArray>(GetObject(reference->RefNumber, nullptr));
        if (array != nullptr) {
            Register(reference->RefNumber, *array);
        }
        return array;
    }
    if (PageTreeRootRef != nullptr) {
        Register(PageTreeRootRef->RefNumber, *PageTreeRoot);
    }
    return As<TPDFArray>(kids);
}

bool TSmartPDFDocument::IsPageNode(TPDFDictionary& node) {
    const std::string type = node.GetTypeName();
    if (type == "Page") {
        return true;
    }
    // A node without a Page or Pages type still counts as a page when it has Contents and no Kids.
    return type != "Pages" && node.GetValue(kKids) == nullptr &&
           node.GetValue(kContents) != nullptr;
}

bool TSmartPDFDocument::RootIsPage() {
    return PageTreeRoot != nullptr && IsPageNode(*PageTreeRoot);
}

void TSmartPDFDocument::SetRootParent(int32_t number, int32_t generation) {
    if (PageTreeRoot == nullptr || PageTreeRootRef == nullptr) {
        return;
    }
    Register(PageTreeRootRef->RefNumber, *PageTreeRoot);
    SetEntry(*PageTreeRoot, kParent, Store->NewReference(number, generation));
    // A single page standing in for the tree is hung in as the page it is.
    if (PageTreeRoot->GetTypeName() != "Pages" && !RootIsPage()) {
        SetEntry(*PageTreeRoot, kType, Store->NewName("Pages"));
    }
}

void TSmartPDFDocument::AppendRootKid(int32_t number, int32_t generation, int32_t addedPages) {
    // Count is read before RootKids registers anything. Worked example: 10 pages plus 3 added
    // gives 13.
    const int32_t count = PageCount();
    TPDFArray* kids = RootKids();
    if (kids == nullptr || PageTreeRoot == nullptr) {
        return;
    }
    kids->Add(Store->NewReference(number, generation));
    SetEntry(*PageTreeRoot, kCount, Store->NewNumber(static_cast<double>(addedPages) + count));
    if (PageTreeRootRef != nullptr) {
        Register(PageTreeRootRef->RefNumber, *PageTreeRoot);
    }
}

void TSmartPDFDocument::EnsurePageTreeRoot() {
    if (Catalog == nullptr || CatalogRef == nullptr) {
        return;
    }
    // A Pages dictionary written directly in the catalog becomes an object of its own, so a Parent
    // entry can refer to it.
    if (PageTreeRootRef == nullptr) {
        auto* direct = As<TPDFDictionary>(Catalog->GetValue(kPages));
        if (direct == nullptr) {
            return;
        }
        PageTreeRootRef = &AddNewObject(*direct);
        PageTreeRoot = direct;
        SetEntry(*Catalog, kPages, *PageTreeRootRef);
        Register(CatalogRef->RefNumber, *Catalog);
    }
    if (!RootIsPage()) {
        return;
    }
    // A root that is itself a page is wrapped in a new Pages node with Kids [old root] and Count
    // 1, and that node becomes the root.
    TPDFDictionary& node = Store->NewDictionary();
    node.Add(kType, Store->NewName("Pages"));
    node.Add(kKids, Store->NewArrayOf({PageTreeRootRef}));
    node.Add(kCount, Store->NewNumber(1));
    TPDFIndRef& nodeRef = AddNewObject(node);
    SetEntry(*PageTreeRoot, kParent, nodeRef);
    Register(PageTreeRootRef->RefNumber, *PageTreeRoot);
    SetEntry(*Catalog, kPages, nodeRef);
    Register(CatalogRef->RefNumber, *Catalog);
    PageTreeRootRef = &nodeRef;
    PageTreeRoot = &node;
}

int32_t TSmartPDFDocument::KidSize(TPDFObject* kid) {
    // A direct kid counts 0. A Page counts 1. A Pages node, or any node with a Count, counts its
    // Count. An untyped node with Contents counts 1.
    if (As<TPDFIndRef>(kid) == nullptr) {
        return 0;
    }
    auto* node = As<TPDFDictionary>(ResolveNode(kid));
    if (node == nullptr) {
        return 0;
    }
    const std::string type = node->GetTypeName();
    if (type == "Page") {
        return 1;
    }
    auto* count = As<TPDFNumeric>(Resolve(node->GetValue(kCount)));
    if (type == "Pages" || count != nullptr) {
        return count != nullptr ? count->AsInteger() : 0;
    }
    return node->GetValue(kContents) != nullptr ? 1 : 0;
}

// The kid after `previous` among the kids of its parent, when that is a page.
TPDFIndRef* TSmartPDFDocument::NextKid(TPDFIndRef& previous) {
    auto* page = As<TPDFDictionary>(ResolveNode(&previous));
    if (page == nullptr) {
        return nullptr;
    }
    auto* parent = As<TPDFDictionary>(Resolve(As<TPDFIndRef>(page->GetValue(kParent))));
    auto* kids = parent != nullptr ? As<TPDFArray>(Resolve(parent->GetValue(kKids))) : nullptr;
    if (kids == nullptr) {
        return nullptr;
    }
    const int32_t count = kids->Count();
    // The scan starts at kidHint_ and wraps around, so right after DescendToPage or a previous
    // step the match is usually found first. A kid matches by both number and generation.
    for (int32_t step = 0; step < count; ++step) {
        const int32_t i = (kidHint_ + step) % count;
        auto* item = As<TPDFIndRef>(kids->Item(i));
        if (item == nullptr || item->RefNumber != previous.RefNumber ||
            item->RefGeneration != previous.RefGeneration) {
            continue;
        }
        auto* next = As<TPDFIndRef>(kids->Item(i + 1));
        auto* nextPage = next != nullptr ? As<TPDFDictionary>(ResolveNode(next)) : nullptr;
        // When the next kid is missing or is not a page, the answer is none, and FindPage falls
        // back to descending from the root.
        if (nextPage == nullptr || !IsPageNode(*nextPage)) {
            return nullptr;
        }
        kidHint_ = i + 1;
        return next;
    }
    return nullptr;
}

// Indices start at 1. Worked example: root kids [Pages with Count 3, Page, Page] and index 4: the
// first kid brings the total to 3, which is less than 4. The second kid brings it to 4 and is a
// page, so it is returned. With index 2, the first kid reaches 3 but is not a page. The total
// drops back to 0 and the descent enters it, where its second kid reaches 2. LastNode ends as the
// parent of the kid returned.
TPDFIndRef* TSmartPDFDocument::DescendToPage(int32_t index) {
    if (PageTreeRoot == nullptr) {
        return nullptr;
    }
    if (RootIsPage()) {
        return index == 1 ? PageTreeRootRef : nullptr;
    }
    LastNode = PageTreeRoot;
    LastNodeRef = PageTreeRootRef;
    std::unordered_set<int32_t> entered;
    if (PageTreeRootRef != nullptr) {
        entered.insert(PageTreeRootRef->RefNumber);
    }
    int64_t total = 0;
    TPDFIndRef* lastKid = nullptr;
    for (int32_t depth = 0; depth < kMaxTreeDepth; ++depth) {
        auto* kids = As<TPDFArray>(Resolve(LastNode->GetValue(kKids)));
        TPDFDictionary* inner = nullptr;
        TPDFIndRef* innerRef = nullptr;
        for (int32_t i = 0; kids != nullptr && i < kids->Count(); ++i) {
            TPDFObject* kid = kids->Item(i);
            const int32_t size = KidSize(kid);
            total += size;
            lastKid = As<TPDFIndRef>(kid);
            if (total < index) {
                continue;
            }
            auto* node = As<TPDFDictionary>(ResolveNode(kid));
            if (node != nullptr && IsPageNode(*node)) {
                kidHint_ = i;
                return lastKid;
            }
            total -= size;
            // Entering a node twice means the tree loops, so the descent stops there.
            if (node == nullptr || !entered.insert(lastKid->RefNumber).second) {
                break;
            }
            inner = node;
            innerRef = lastKid;
            break;
        }
        if (inner == nullptr) {
            break;
        }
        LastNode = inner;
        LastNodeRef = innerRef;
    }
    // This is reached when the descent stops without finding a page. It is accepted only when the
    // count lands exactly on a last kid, and a Pages node found there gives its first kid.
    if (total != index || lastKid == nullptr) {
        return nullptr;
    }
    auto* node = As<TPDFDictionary>(ResolveNode(lastKid));
    if (node != nullptr && node->GetTypeName() == "Pages") {
        auto* kids = As<TPDFArray>(Resolve(node->GetValue(kKids)));
        return kids != nullptr ? As<TPDFIndRef>(kids->Item(0)) : nullptr;
    }
    return lastKid;
}

void TSmartPDFDocument::ForEachPage(const std::function<void(TPDFIndRef& page)>& visit) {
    const int32_t count = PageCount();
    TPDFIndRef* previous = nullptr;
    // Passing the previous page lets consecutive pages come from NextKid. An index whose page is
    // not found is skipped, so `visit` can run fewer times than PageCount.
    for (int32_t index = 1; index <= count; ++index) {
        if (TPDFIndRef* page = FindPage(index, previous)) {
            previous = page;
            visit(*page);
        }
    }
}

TPDFIndRef* TSmartPDFDocument::FindPage(int32_t index, TPDFIndRef* previous) {
    TPDFIndRef* found = previous != nullptr ? NextKid(*previous) : nullptr;
    if (found == nullptr) {
        found = DescendToPage(index);
    }
    // The result is a new reference in Store, not the tree's own reference object.
    return found != nullptr ? &Store->NewReference(found->RefNumber, found->RefGeneration)
                            : nullptr;
}

// The Parent chain is followed for at most kMaxTreeDepth steps, and a repeated parent ends the
// walk. Each ancestor read is registered, so later lookups return that same object.
TPDFObject* TSmartPDFDocument::InheritedValue(TPDFDictionary& dictionary, std::string_view key) {
    TPDFDictionary* node = &dictionary;
    std::unordered_set<int32_t> visited;
    for (int32_t depth = 0; depth < kMaxTreeDepth; ++depth) {
        if (TPDFObject* value = node->GetValue(key)) {
            return value;
        }
        auto* parent = As<TPDFIndRef>(node->GetValue(kParent));
        if (parent == nullptr || !visited.insert(parent->RefNumber).second) {
            return nullptr;
        }
        node = As<TPDFDictionary>(GetObject(parent->RefNumber, nullptr));
        if (node == nullptr) {
            return nullptr;
        }
        Register(parent->RefNumber, *node);
    }
    return nullptr;
}

}  // namespace foldant
