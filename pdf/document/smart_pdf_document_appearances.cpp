/*
 * Draws the normal appearance of each of a form's widgets from the field's value. ForEachWidget
 * reads the widgets named by FieldNumbers one by one into a scratch store and passes each to one
 * TFieldPainter, which reads inherited field entries and the widget's frame through TWidgetView.
 * The painter draws text, choice and button looks with the field_appearance functions, adds each
 * look as a new form XObject stream, and records the edited widget as text through RegisterText.
 * The painter caches fonts by name for the whole form, so one painter serves one document's
 * widgets. DrawFieldAppearances drops "NeedAppearances" only when every widget could be drawn.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document/field_appearance.h"
#include "pdf/document/smart_pdf_document.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// A drawn look shorter than this is stored as it is: compressing a few hundred bytes saves
// little more than the filter entry costs, and setting the compressor going for each of a
// form's fields cost a tenth of a join of large forms.
constexpr size_t kShortestCompressed = 256;

// Field trees are shallow; a deeper parent chain is damage or a loop.
constexpr int32_t kMaxParentDepth = 64;

// Bit masks tested against the inherited "Ff" value; bit n of the flags, counted from one, is 1 <<
// (n - 1).
constexpr int32_t kMultiline = 1 << 12;
constexpr int32_t kPassword = 1 << 13;
constexpr int32_t kRadio = 1 << 15;
constexpr int32_t kPushButton = 1 << 16;
constexpr int32_t kCombo = 1 << 17;
constexpr int32_t kComb = 1 << 24;

// Stands in when the parsed default appearance, the widget's or the form's, names no font.
constexpr std::string_view kDefaultAppearance = "/Helv 0 Tf 0 g";
// The name of a button's off state; a button whose value is not a name is treated as being in this
// state.
constexpr std::string_view kOff = "Off";

// A field's widget: an annotation of that type, or a field with a box and no kids of its own.
bool IsWidget(const TPDFDictionary& node) {
    // An explicit Subtype decides alone: a node of another subtype is no widget even when it has a
    // Rect.
    if (auto* subtype = As<TPDFName>(node.GetValue("Subtype"))) {
        return subtype->Value == "Widget";
    }
    // A node without Subtype counts as a widget only if it has a Rect and no Kids.
    return node.GetValue(kRect) != nullptr && node.GetValue(kKids) == nullptr;
}

// Items that are not numbers are skipped, so the result can be shorter than the array; anything
// that is not an array gives an empty list. Callers check the size, as Frame does for Rect.
std::vector<double> Numbers(TSmartPDFDocument& document, TPDFObject* value) {
    std::vector<double> numbers;
    if (auto* array = As<TPDFArray>(document.Resolve(value))) {
        for (int32_t i = 0; i < array->Count(); ++i) {
            if (auto* number = As<TPDFNumeric>(document.Resolve(array->Item(i)))) {
                numbers.push_back(number->Value);
            }
        }
    }
    return numbers;
}

// Strings and names are decoded the same way; any other type, or no value at all, gives empty
// text.
std::u32string TextOf(TSmartPDFDocument& document, TPDFObject* value) {
    TPDFObject* resolved = document.Resolve(value);
    if (auto* text = As<TPDFString>(resolved)) {
        return DecodeTextString(text->Value);
    }
    if (auto* name = As<TPDFName>(resolved)) {
        return DecodeTextString(name->Value);
    }
    return std::u32string();
}

// One widget of a field, with the field entries it inherits.
class TWidgetView {
  public:
    // Holds references only. The widget may live in ForEachWidget's scratch store, so a view must
    // not outlive the visit that made it.
    TWidgetView(TSmartPDFDocument& document, TPDFDictionary& widget)
        : document_(document), widget_(widget) {}

    // The widget's own entry or its nearest ancestor's, resolved.
    TPDFObject* Inherited(std::string_view key) const {
        // Walks up the Parent chain, at most 64 nodes, so a loop ends. The first node that holds
        // the key wins, even when its value resolves to nothing.
        const TPDFDictionary* node = &widget_;
        for (int32_t depth = 0; node != nullptr && depth < kMaxParentDepth; ++depth) {
            if (TPDFObject* value = node->GetValue(key)) {
                return document_.Resolve(value);
            }
            node = As<TPDFDictionary>(document_.Resolve(node->GetValue(kParent)));
        }
        return nullptr;
    }
    // A value that is not a number counts as absent and gives `otherwise`.
    int32_t InheritedInteger(std::string_view key, int32_t otherwise) const {
        auto* number = As<TPDFNumeric>(Inherited(key));
        return number != nullptr ? number->AsInteger() : otherwise;
    }
    std::string InheritedName(std::string_view key) const {
        auto* name = As<TPDFName>(Inherited(key));
        return name != nullptr ? name->Value : std::string();
    }
    // Looks only at the widget itself, never its ancestors; used for MK, BS, AP and DR.
    TPDFDictionary* Own(std::string_view key) const {
        return As<TPDFDictionary>(document_.Resolve(widget_.GetValue(key)));
    }

    // The names of the field and its ancestors, joined by full stops.
    std::string FullName() const {
        // Builds the name from the leaf upwards, putting each ancestor's part in front. A widget
        // with T (b) under a parent with T (a) gives "a.b"; nodes with no string T, such as a
        // widget kept apart from its field, add nothing.
        std::string name;
        const TPDFDictionary* node = &widget_;
        for (int32_t depth = 0; node != nullptr && depth < kMaxParentDepth; ++depth) {
            if (auto* part = As<TPDFString>(document_.Resolve(node->GetValue(kT)))) {
                const std::string text = ToUtf8(DecodeTextString(part->Value));
                name = name.empty() ? text : text + "." + name;
            }
            node = As<TPDFDictionary>(document_.Resolve(node->GetValue(kParent)));
        }
        return name;
    }

    TWidgetFrame Frame() const {
        TWidgetFrame frame;
        // Rect may give its corners in any order: [10 20 110 40] gives 100 by 20. Unless Rect has
        // exactly four numbers, the frame keeps its default size.
        const std::vector<double> rect = Numbers(document_, widget_.GetValue(kRect));
        if (rect.size() == 4) {
            frame.width = std::abs(rect[2] - rect[0]);
            frame.height = std::abs(rect[3] - rect[1]);
        }
        if (TPDFDictionary* mk = Own("MK")) {
            auto* rotation = As<TPDFNumeric>(document_.Resolve(mk->GetValue(kR)));
            // Brings the rotation into 0 to 359: -90 % 360 is -90, which becomes 270. An angle
            // that is not a multiple of 90, such as 45, becomes 0.
            const int32_t degrees = rotation != nullptr ? rotation->AsInteger() % 360 : 0;
            frame.rotation = degrees < 0 ? degrees + 360 : degrees;
            if (frame.rotation % 90 != 0) {
                frame.rotation = 0;
            }
            frame.borderColour = Numbers(document_, mk->GetValue("BC"));
            frame.backgroundColour = Numbers(document_, mk->GetValue("BG"));
        }
        // A border style dictionary takes precedence; only without one does the third number of
        // Border give the width. Negative widths become 0 in both cases.
        if (TPDFDictionary* bs = Own("BS")) {
            if (auto* width = As<TPDFNumeric>(document_.Resolve(bs->GetValue(kW)))) {
                frame.borderWidth = std::max(0.0, width->Value);
            }
            if (auto* style = As<TPDFName>(document_.Resolve(bs->GetValue(kS)));
                style != nullptr && !style->Value.empty()) {
                // Only the first letter of the style name is kept: "Dashed" gives 'D'.
                frame.borderStyle = style->Value[0];
            }
        } else if (std::vector<double> border = Numbers(document_, widget_.GetValue("Border"));
                   border.size() >= 3) {
            frame.borderWidth = std::max(0.0, border[2]);
        }
        return frame;
    }

    TPDFDictionary& Widget() const { return widget_; }

  private:
    TSmartPDFDocument& document_;
    TPDFDictionary& widget_;
};

// The drawing of one document's fields: the fonts met so far, and the streams made.
class TFieldPainter {
  public:
    // Needs a form dictionary; DrawFieldAppearances checks for one before making the painter. The
    // form's font resources, DA and Q are read once here and serve as fallbacks for every widget.
    explicit TFieldPainter(TSmartPDFDocument& document) : document_(document) {
        TPDFDictionary* form = document.FormDict;
        auto* resources = As<TPDFDictionary>(document.Resolve(form->GetValue(kDR)));
        fonts_ = resources != nullptr
                     ? As<TPDFDictionary>(document.Resolve(resources->GetValue("Font")))
                     : nullptr;
        if (auto* da = As<TPDFString>(document.Resolve(form->GetValue(kDA)))) {
            formAppearance_ = da->Value;
        }
        auto* quadding = As<TPDFNumeric>(document.Resolve(form->GetValue(kQ)));
        formQuadding_ = quadding != nullptr ? quadding->AsInteger() : 0;
    }

    // False when the widget's value cannot be drawn.
    bool Draw(int32_t number, TPDFDictionary& widget) {
        TWidgetView view(document_, widget);
        const std::string type = view.InheritedName(kFT);
        const int32_t flags = view.InheritedInteger("Ff", 0);
        if (type == "Tx") {
            return DrawText(number, view, flags);
        }
        if (type == "Ch") {
            return DrawChoice(number, view, flags);
        }
        if (type == "Btn" && (flags & kPushButton) == 0) {
            DrawButton(number, view, flags);
        }
        return true;
    }

  private:
    struct TFont {
        TPDFObject* resource = nullptr;
        TAppearanceFont font;
    };

    // The widget's or its nearest ancestor's DA comes first, then the form's. If the result names
    // no font, the whole fixed default replaces it, colour included.
    TDefaultAppearance Appearance(const TWidgetView& view) const {
        auto* da = As<TPDFString>(view.Inherited(kDA));
        TDefaultAppearance parsed = TDefaultAppearance::Parse(
            da != nullptr ? std::string_view(da->Value) : std::string_view(formAppearance_));
        if (parsed.fontName.empty()) {
            parsed = TDefaultAppearance::Parse(kDefaultAppearance);
        }
        return parsed;
    }

    // The font the form's resources give the name, or Helvetica when they have none by it.
    // Some producers give the font only in the widget's own resources.
    TFont& FontNamed(const std::string& name, const TWidgetView* view = nullptr) {
        // Each name is looked up once per painter. The widget that first asks for a name decides
        // whether its own DR is consulted; later widgets reuse that result.
        auto found = fontsByName_.find(name);
        if (found != fontsByName_.end()) {
            return found->second;
        }
        TPDFStructure& store = *document_.Store;
        TFont font;
        // The form's DR fonts come first; a widget's own DR is searched only when the form has no
        // font by that name.
        TPDFObject* entry = fonts_ != nullptr ? fonts_->GetValue(name) : nullptr;
        TPDFDictionary* own = view != nullptr ? view->Own(kDR) : nullptr;
        auto* ownFonts =
            own != nullptr ? As<TPDFDictionary>(document_.Resolve(own->GetValue("Font"))) : nullptr;
        if (entry == nullptr && ownFonts != nullptr) {
            entry = ownFonts->GetValue(name);
        }
        auto* dictionary = As<TPDFDictionary>(document_.Resolve(entry));
        // With no font dictionary found, a Helvetica Type1 dictionary with WinAnsiEncoding is
        // built in the document's store, unnumbered, so each stream's resources embed it directly.
        if (dictionary == nullptr) {
            TPDFDictionary& made = store.NewDictionary();
            made.Add(kType, store.NewName("Font"));
            made.Add("Subtype", store.NewName("Type1"));
            made.Add("BaseFont", store.NewName("Helvetica"));
            made.Add("Encoding", store.NewName("WinAnsiEncoding"));
            dictionary = &made;
            entry = &made;
        } else {
            // The entry, as the resources hold it, is taken into the document's store with CopyOf,
            // so the resource no longer depends on the widget being read.
            entry = &store.CopyOf(*entry);
        }
        font.resource = entry;
        // The font's metrics come from the resolved dictionary; Resolve is passed in so parts that
        // are references can be followed.
        font.font = TAppearanceFont::FromDictionary(
            *dictionary, [this](TPDFObject* object) { return document_.Resolve(object); });
        return fontsByName_.emplace(name, std::move(font)).first->second;
    }

    // The name under which the form's resources hold ZapfDingbats, or a name for a new one;
    // looked for once per form.
    std::string SymbolFontName() {
        // An empty name means the lookup has not run yet; the result is kept for the rest of the
        // form.
        if (symbolFontName_.empty()) {
            symbolFontName_ = FindSymbolFontName();
        }
        return symbolFontName_;
    }

    std::string FindSymbolFontName() {
        // The first form font whose BaseFont is ZapfDingbats gives its name, and FontNamed
        // registers it so that AddStream finds its resource.
        if (fonts_ != nullptr) {
            for (int32_t i = 0; i < fonts_->EntryCount(); ++i) {
                const auto [name, value] = fonts_->EntryAt(i);
                auto* font = As<TPDFDictionary>(document_.Resolve(value));
                auto* base = font != nullptr
                                 ? As<TPDFName>(document_.Resolve(font->GetValue("BaseFont")))
                                 : nullptr;
                if (name != nullptr && base != nullptr && base->Value == "ZapfDingbats") {
                    FontNamed(name->Value);
                    return name->Value;
                }
            }
        }
        // Without such a font, a ZapfDingbats Type1 dictionary is registered under "ZaDb" unless
        // that name is already cached. Only its resource is set; its metrics keep their defaults.
        const std::string name = "ZaDb";
        if (fontsByName_.count(name) == 0) {
            TPDFStructure& store = *document_.Store;
            TPDFDictionary& made = store.NewDictionary();
            made.Add(kType, store.NewName("Font"));
            made.Add("Subtype", store.NewName("Type1"));
            made.Add("BaseFont", store.NewName("ZapfDingbats"));
            fontsByName_[name].resource = &made;
        }
        return name;
    }

    // Streams of 256 bytes or more are compressed. A Matrix is added only for a rotated frame. The
    // resources hold just the one font, under the name the content uses; `at` throws for a name
    // never cached by FontNamed or SymbolFontName. An empty name gives empty resources, as for an
    // off state. Returns the new object's reference.
    TPDFIndRef& AddStream(const TWidgetFrame& frame, const std::string& content,
                          const std::string& fontName) {
        TPDFStructure& store = *document_.Store;
        TPDFStream& stream = store.NewStream(content, content.size() >= kShortestCompressed);
        TPDFDictionary& dictionary = *stream.Dictionary;
        dictionary.Add(kType, store.NewName("XObject"));
        dictionary.Add("Subtype", store.NewName("Form"));
        const std::array<double, 4> box = frame.BBox();
        dictionary.Add("BBox", store.NewRealArray({box.begin(), box.end()}));
        if (frame.rotation != 0) {
            const std::array<double, 6> matrix = frame.Matrix();
            dictionary.Add("Matrix", store.NewRealArray({matrix.begin(), matrix.end()}));
        }
        TPDFDictionary& resources = store.NewDictionary();
        if (!fontName.empty()) {
            TPDFDictionary& fonts = store.NewDictionary();
            fonts.Add(fontName, store.CopyOf(*fontsByName_.at(fontName).resource));
            resources.Add("Font", fonts);
        }
        dictionary.Add("Resources", resources);
        return document_.AddNewObject(stream);
    }

    // The widget, editable, with `normal` as its only appearance.
    void SetNormalAppearance(int32_t number, TPDFDictionary& widget, TPDFObject& normal) {
        // The copy and its new appearance dictionary live in a store local to this call.
        // RegisterText keeps only their text, so the store can go at return. The new AP replaces
        // the old one whole, so any other appearances the widget had are dropped.
        TPDFStructure store;
        auto& copy = static_cast<TPDFDictionary&>(store.CopyOf(widget));
        TPDFDictionary& appearance = store.NewDictionary();
        appearance.Add(kN, store.CopyOf(normal));
        copy.SetEntry(store.NewName("AP"), appearance);
        document_.RegisterText(number, copy);
    }

    // Comb cells apply only with the comb flag set and neither multiline nor password; a negative
    // MaxLen gives no cells.
    bool DrawText(int32_t number, const TWidgetView& view, int32_t flags) {
        const TDefaultAppearance da = Appearance(view);
        TFont& font = FontNamed(da.fontName, &view);
        TTextLayout layout;
        layout.quadding = view.InheritedInteger(kQ, formQuadding_);
        layout.multiline = (flags & kMultiline) != 0;
        layout.password = (flags & kPassword) != 0;
        if ((flags & kComb) != 0 && !layout.multiline && !layout.password) {
            layout.combCells = std::max(0, view.InheritedInteger("MaxLen", 0));
        }
        // A value that is neither string nor name, such as an array, makes the field undrawable; a
        // missing value draws as empty text.
        TPDFObject* value = view.Inherited(kV);
        if (value != nullptr && As<TPDFString>(value) == nullptr &&
            As<TPDFName>(value) == nullptr) {
            return false;
        }
        const TWidgetFrame frame = view.Frame();
        std::optional<std::string> content =
            DrawTextField(frame, da, font.font, TextOf(document_, value), layout);
        // When DrawTextField gives nothing, the widget is left as it was and its field is reported
        // as undrawn.
        if (!content) {
            return false;
        }
        SetNormalAppearance(number, view.Widget(), AddStream(frame, *content, da.fontName));
        return true;
    }

    // Each Opt item is either an [export shown] pair or a single entry used for both. A pair with
    // fewer than two items falls to the single case, where TextOf of an array gives empty text.
    bool DrawChoice(int32_t number, const TWidgetView& view, int32_t flags) {
        const TDefaultAppearance da = Appearance(view);
        TFont& font = FontNamed(da.fontName, &view);
        std::vector<std::u32string> exports;
        std::vector<std::u32string> shown;
        if (auto* options = As<TPDFArray>(view.Inherited("Opt"))) {
            for (int32_t i = 0; i < options->Count(); ++i) {
                TPDFObject* option = document_.Resolve(options->Item(i));
                auto* pair = As<TPDFArray>(option);
                if (pair != nullptr && pair->Count() >= 2) {
                    exports.push_back(TextOf(document_, pair->Item(0)));
                    shown.push_back(TextOf(document_, pair->Item(1)));
                } else {
                    exports.push_back(TextOf(document_, option));
                    shown.push_back(exports.back());
                }
            }
        }
        std::vector<std::u32string> values;
        TPDFObject* value = view.Inherited(kV);
        // V may be an array, one item per selected option.
        if (auto* many = As<TPDFArray>(value)) {
            for (int32_t i = 0; i < many->Count(); ++i) {
                values.push_back(TextOf(document_, many->Item(i)));
            }
        } else if (value != nullptr) {
            values.push_back(TextOf(document_, value));
        }
        const int32_t quadding = view.InheritedInteger(kQ, formQuadding_);
        const TWidgetFrame frame = view.Frame();
        std::optional<std::string> content;
        // A combo box shows its first value, replaced by the option's shown text when it matches
        // an export value: Opt [[(a) (Apple)]] with V (a) draws "Apple". An unmatched value is
        // drawn as it is.
        if ((flags & kCombo) != 0) {
            std::u32string text = values.empty() ? std::u32string() : values.front();
            for (size_t k = 0; k < exports.size(); ++k) {
                if (exports[k] == text) {
                    text = shown[k];
                    break;
                }
            }
            TTextLayout layout;
            layout.quadding = quadding;
            content = DrawTextField(frame, da, font.font, text, layout);
        } else {
            // In a list box an option is selected when any value equals its export or its shown
            // text.
            std::vector<bool> selected(shown.size(), false);
            const std::vector<double> indices = Numbers(document_, view.Widget().GetValue("I"));
            for (size_t k = 0; k < shown.size(); ++k) {
                for (const std::u32string& chosen : values) {
                    selected[k] = selected[k] || chosen == exports[k] || chosen == shown[k];
                }
            }
            if (!indices.empty() && values.size() <= 1) {
                for (double index : indices) {
                    if (index >= 0 && index < static_cast<double>(shown.size())) {
                        selected[static_cast<size_t>(index)] = true;
                    }
                }
            }
            // TI is inherited like the other field entries, with 0 when absent.
            content = DrawListBox(frame, da, font.font, shown, selected,
                                  view.InheritedInteger("TI", 0), quadding);
        }
        if (!content) {
            return false;
        }
        SetNormalAppearance(number, view.Widget(), AddStream(frame, *content, da.fontName));
        return true;
    }

    // Sets the state to the value where the widget has an appearance for it, and draws the on
    // state of a check box that has none.
    void DrawButton(int32_t number, const TWidgetView& view, int32_t flags) {
        // The edited widget is kept as text; its parts are built here only to write it.
        TPDFStructure store;
        // The widget belongs to the scratch store; every change goes into a copy in this call's
        // store.
        TPDFDictionary& widget = view.Widget();
        auto* valueName = As<TPDFName>(view.Inherited(kV));
        const std::string value = valueName != nullptr ? valueName->Value : std::string(kOff);
        TPDFDictionary* appearances = view.Own("AP");
        TPDFObject* normalEntry = appearances != nullptr ? appearances->GetValue(kN) : nullptr;
        auto* normal = As<TPDFDictionary>(document_.Resolve(normalEntry));
        // An N that is present but is not a dictionary of states leaves the widget untouched.
        if (normalEntry != nullptr && normal == nullptr) {
            return;
        }
        // The on state is the first key other than Off in the normal states, or failing that in
        // the down states.
        std::string onState;
        for (TPDFDictionary* states :
             {normal, appearances != nullptr
                          ? As<TPDFDictionary>(document_.Resolve(appearances->GetValue(kD)))
                          : nullptr}) {
            for (int32_t i = 0; states != nullptr && i < states->EntryCount() && onState.empty();
                 ++i) {
                if (auto* key = states->EntryAt(i).first; key != nullptr && key->Value != kOff) {
                    onState = key->Value;
                }
            }
        }
        const bool radio = (flags & kRadio) != 0;
        // A new on look is drawn when there are no normal states, or when they have none under the
        // on state found.
        const bool drawOn = normal == nullptr || normal->GetValue(onState) == nullptr;
        // A check box with no states at all takes its own value as the on state; a radio button
        // does not, so it gets no on look.
        if (onState.empty() && !radio && value != kOff) {
            onState = value;
        }
        auto* current = As<TPDFName>(document_.Resolve(widget.GetValue("AS")));
        auto& copy = static_cast<TPDFDictionary&>(store.CopyOf(widget));
        bool changed = false;
        if (drawOn && !onState.empty()) {
            const TWidgetFrame frame = view.Frame();
            const std::string fontName = SymbolFontName();
            // A caption in MK replaces these defaults, but only its first byte is drawn.
            std::string symbols = radio ? "l" : "4";
            if (TPDFDictionary* mk = view.Own("MK")) {
                if (auto* caption = As<TPDFString>(document_.Resolve(mk->GetValue("CA")));
                    caption != nullptr && !caption->Value.empty()) {
                    symbols = caption->Value.substr(0, 1);
                }
            }
            TPDFDictionary& states = normal != nullptr
                                         ? static_cast<TPDFDictionary&>(store.CopyOf(*normal))
                                         : store.NewDictionary();
            // The existing normal states, if any, are copied so their other entries survive; the
            // drawn look is set under the on state.
            states.SetEntry(
                store.NewName(onState),
                store.CopyOf(AddStream(
                    frame, DrawButtonSymbol(frame, Appearance(view), fontName, symbols[0]),
                    fontName)));
            // An Off look is added only when missing; it holds the frame drawing and uses no font.
            if (states.GetValue(kOff) == nullptr) {
                states.SetEntry(
                    store.NewName(std::string(kOff)),
                    store.CopyOf(AddStream(frame, "q\n" + frame.Frame() + "Q\n", std::string())));
            }
            // The copied AP keeps its other entries, such as D; only N is replaced.
            TPDFDictionary& newAppearances =
                appearances != nullptr ? static_cast<TPDFDictionary&>(store.CopyOf(*appearances))
                                       : store.NewDictionary();
            newAppearances.SetEntry(store.NewName(std::string(kN)), states);
            copy.SetEntry(store.NewName("AP"), newAppearances);
            normal = &states;
            changed = true;
        }
        // The state is the value only when it is not Off and N has a look by that name: V /Yes
        // with a /Yes look gives AS /Yes; V /No without one gives Off.
        const std::string state =
            normal != nullptr && value != kOff && normal->GetValue(value) != nullptr
                ? value
                : std::string(kOff);
        // AS is rewritten only when it differs. A widget that needed no change is not registered,
        // so its bytes in the file stay as they are.
        if (current == nullptr || current->Value != state) {
            copy.SetEntry(store.NewName("AS"), store.NewName(state));
            changed = true;
        }
        if (changed) {
            document_.RegisterText(number, copy);
        }
    }

    TSmartPDFDocument& document_;
    TPDFDictionary* fonts_ = nullptr;
    std::string formAppearance_;
    int32_t formQuadding_ = 0;
    std::map<std::string, TFont> fontsByName_;
    std::string symbolFontName_;
};

// Calls `visit` with every widget of the form. Each is read into a scratch store that is emptied
// as it fills, so a form of thousands of widgets is not held whole; `visit` keeps a copy of
// what it changes.
void ForEachWidget(TSmartPDFDocument& document,
                   const std::function<void(int32_t number, TPDFDictionary& widget)>& visit) {
    // The scratch store is cleared before a read once it holds over 4096 objects. A widget stays
    // valid during its visit but not after, and the store may grow somewhat past the limit.
    constexpr int32_t kScratchObjects = 4096;
    TPDFStructure scratch;
    for (int32_t number : document.FieldNumbers()) {
        if (scratch.Count() > kScratchObjects) {
            scratch.Clear();
        }
        // Read into the scratch store, the node is a copy; changes to it reach the document only
        // through Register or RegisterText.
        auto* node = As<TPDFDictionary>(document.GetObject(number, &scratch));
        if (node != nullptr && IsWidget(*node)) {
            visit(number, *node);
        }
    }
}

}  // namespace

// Without both a form dictionary and its reference, nothing is drawn and the empty list returned
// does not mean every field was drawn.
std::vector<std::string> TSmartPDFDocument::DrawFieldAppearances() {
    std::vector<std::string> undrawn;
    if (FormDict == nullptr || FormRef == nullptr) {
        return undrawn;
    }
    TFieldPainter painter(*this);
    ForEachWidget(*this, [&](int32_t number, TPDFDictionary& widget) {
        if (!painter.Draw(number, widget)) {
            // The name is built now, while the widget is still valid in the scratch store.
            undrawn.push_back(TWidgetView(*this, widget).FullName());
        }
    });
    // Only when every field was drawn does the form stop asking readers to draw them; it is then
    // registered as changed.
    if (undrawn.empty()) {
        FormDict->RemoveKey(kNeedAppearances);
        Register(FormRef->RefNumber, *FormDict);
    }
    return undrawn;
}

// A widget counts as missing its appearance when AP is not a dictionary or its N resolves to
// nothing; what N holds is not checked further.
int32_t TSmartPDFDocument::WidgetsWithoutAppearance() {
    int32_t missing = 0;
    ForEachWidget(*this, [&](int32_t, TPDFDictionary& widget) {
        auto* appearances = As<TPDFDictionary>(Resolve(widget.GetValue("AP")));
        if (appearances == nullptr || Resolve(appearances->GetValue(kN)) == nullptr) {
            ++missing;
        }
    });
    return missing;
}

}  // namespace foldant
