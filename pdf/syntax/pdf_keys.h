/*
 * Gives every dictionary key the engine uses one string_view constant, spelled without the leading
 * slash and grouped by where it appears. Readers and writers compare against, and build from, the
 * same spelling.
 */
#pragma once

#include <string_view>

namespace foldant {

// The dictionary keys the engine reads and writes, spelled once.

// Trailers and cross-reference streams.
inline constexpr std::string_view kEncrypt = "Encrypt";
// The first string of the first trailer that has this entry becomes the file identifier that the
// encryption keys are made from. A new one replaces it when NewTrailer made one.
inline constexpr std::string_view kID = "ID";
inline constexpr std::string_view kIndex = "Index";
inline constexpr std::string_view kInfo = "Info";
// Holds the position of the previous cross-reference section, which chains a file's updates
// together.
inline constexpr std::string_view kPrev = "Prev";
inline constexpr std::string_view kRoot = "Root";
// SetupEncryption raises this by one when it adds the encryption dictionary as a new object.
inline constexpr std::string_view kSize = "Size";
// Byte widths of the fields in each cross-reference stream entry.
inline constexpr std::string_view kW = "W";
// Deleted from the trailer of an encrypted copy, whose readers would otherwise be led to bytes
// that are no cross-reference stream.
inline constexpr std::string_view kXRefStm = "XRefStm";

// Any object.
inline constexpr std::string_view kType = "Type";

// Streams and their filters.
inline constexpr std::string_view kBitsPerComponent = "BitsPerComponent";
inline constexpr std::string_view kColors = "Colors";
inline constexpr std::string_view kColumns = "Columns";
inline constexpr std::string_view kDecodeParms = "DecodeParms";
inline constexpr std::string_view kDP = "DP";
inline constexpr std::string_view kEarlyChange = "EarlyChange";
// In an encryption dictionary this holds the handler name; only "Standard" is read and written.
inline constexpr std::string_view kFilter = "Filter";
// Besides a stream's byte count, this holds the key length in encryption dictionaries and crypt
// filters.
inline constexpr std::string_view kLength = "Length";
inline constexpr std::string_view kPredictor = "Predictor";

// Object streams.
inline constexpr std::string_view kFirst = "First";
inline constexpr std::string_view kN = "N";

// Encryption dictionaries and their crypt filters.
inline constexpr std::string_view kAuthEvent = "AuthEvent";
// Holds the crypt filters by name; only StdCF is read or written.
inline constexpr std::string_view kCF = "CF";
inline constexpr std::string_view kCFM = "CFM";
// Read only for V 4 with R 4, and only when the value is boolean.
inline constexpr std::string_view kEncryptMetadata = "EncryptMetadata";
// O, U, OE, UE and Perms are read as strings and written as hexadecimal strings; OE, UE and Perms
// are written only from revision 5 on.
inline constexpr std::string_view kO = "O";
inline constexpr std::string_view kOE = "OE";
// Written as a signed 32-bit number; when the upper 16 bits of the read value are zero, Crypt
// marks the permissions as short.
inline constexpr std::string_view kP = "P";
inline constexpr std::string_view kPerms = "Perms";
// Together with V, this selects which standard-handler entries are read: 2 or 3, 4, or 5 or 6.
inline constexpr std::string_view kR = "R";
// Both StmF and StrF must name StdCF before any crypt filter is read.
inline constexpr std::string_view kStmF = "StmF";
inline constexpr std::string_view kStrF = "StrF";
inline constexpr std::string_view kU = "U";
inline constexpr std::string_view kUE = "UE";
// When this is absent or 0 in an encryption dictionary, the input counts as
// kEncryptedWithoutVersion and its status reads "9".
inline constexpr std::string_view kV = "V";

// Page trees, name trees, forms and annotations.
inline constexpr std::string_view kAcroForm = "AcroForm";
inline constexpr std::string_view kAnnots = "Annots";
inline constexpr std::string_view kCO = "CO";
inline constexpr std::string_view kContents = "Contents";
inline constexpr std::string_view kCount = "Count";
inline constexpr std::string_view kCropBox = "CropBox";
inline constexpr std::string_view kDA = "DA";
inline constexpr std::string_view kDR = "DR";
inline constexpr std::string_view kFields = "Fields";
inline constexpr std::string_view kFT = "FT";
inline constexpr std::string_view kKids = "Kids";
inline constexpr std::string_view kLimits = "Limits";
inline constexpr std::string_view kMediaBox = "MediaBox";
inline constexpr std::string_view kNames = "Names";
inline constexpr std::string_view kNeedAppearances = "NeedAppearances";
inline constexpr std::string_view kPages = "Pages";
inline constexpr std::string_view kParent = "Parent";
inline constexpr std::string_view kQ = "Q";
inline constexpr std::string_view kRect = "Rect";
inline constexpr std::string_view kRotate = "Rotate";
inline constexpr std::string_view kT = "T";

// Outlines, destinations and actions.
inline constexpr std::string_view kA = "A";
inline constexpr std::string_view kAA = "AA";
inline constexpr std::string_view kD = "D";
inline constexpr std::string_view kDest = "Dest";
inline constexpr std::string_view kDests = "Dests";
inline constexpr std::string_view kLast = "Last";
inline constexpr std::string_view kNext = "Next";
inline constexpr std::string_view kOutlines = "Outlines";
inline constexpr std::string_view kS = "S";

// Page labels, attached files and the document's own metadata.
inline constexpr std::string_view kAF = "AF";
inline constexpr std::string_view kEF = "EF";
inline constexpr std::string_view kEmbeddedFiles = "EmbeddedFiles";
inline constexpr std::string_view kF = "F";
inline constexpr std::string_view kMetadata = "Metadata";
inline constexpr std::string_view kNums = "Nums";
inline constexpr std::string_view kPageLabels = "PageLabels";
inline constexpr std::string_view kUF = "UF";

// Optional content (layers).
inline constexpr std::string_view kAS = "AS";
inline constexpr std::string_view kBaseState = "BaseState";
inline constexpr std::string_view kLocked = "Locked";
inline constexpr std::string_view kOCGs = "OCGs";
inline constexpr std::string_view kOCProperties = "OCProperties";
inline constexpr std::string_view kOFF = "OFF";
inline constexpr std::string_view kON = "ON";
inline constexpr std::string_view kOrder = "Order";
inline constexpr std::string_view kRBGroups = "RBGroups";

// Tagged structure.
inline constexpr std::string_view kC = "C";
inline constexpr std::string_view kClassMap = "ClassMap";
inline constexpr std::string_view kIDTree = "IDTree";
inline constexpr std::string_view kK = "K";
inline constexpr std::string_view kLang = "Lang";
inline constexpr std::string_view kMarkInfo = "MarkInfo";
inline constexpr std::string_view kObj = "Obj";
inline constexpr std::string_view kParentTree = "ParentTree";
inline constexpr std::string_view kParentTreeNextKey = "ParentTreeNextKey";
inline constexpr std::string_view kResources = "Resources";
inline constexpr std::string_view kRoleMap = "RoleMap";
inline constexpr std::string_view kStm = "Stm";
inline constexpr std::string_view kStructParent = "StructParent";
inline constexpr std::string_view kStructParents = "StructParents";
inline constexpr std::string_view kStructTreeRoot = "StructTreeRoot";
inline constexpr std::string_view kXObject = "XObject";

}  // namespace foldant
