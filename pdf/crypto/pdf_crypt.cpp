/*
 * Implements the password algorithms of the standard security handler on top of the byte-string
 * primitives, both for writing and for reading. For writing, ComputeKeys takes Level, the
 * passwords, the permission flags and FileIdentifier. It derives the permission word, the file
 * key, and OwnerValue, UserValue, OwnerKeyValue, UserKeyValue and PermsValue, then copies them
 * into Encryption; FileIdentifier must be set first, since the RC4 keys hash it. For reading,
 * Authenticate expects Encryption and FileIdentifier filled from the document, and it changes
 * FileKey only when a password matches. Both paths end by copying FileKey into ObjectKeyBase, from
 * which ObjectKey derives the keys that EncryptValue and DecryptValue take.
 */
#include "pdf/crypto/pdf_crypt.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "pdf/crypto/pdf_cipher.h"
#include "platform/random.h"

namespace foldant {

namespace {

// The 32 fixed bytes that fill out passwords shorter than 32 bytes; revision 2 also encrypts them
// whole as the user value.
constexpr char kPadding[] =
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A";
// The bytes contain zeros, so the view takes an explicit length; built from the pointer alone it
// would end at the first zero.
constexpr std::string_view kPaddingText(kPadding, 32);

// Rounds of the strengthened RC4 revisions: extra MD5 passes and extra RC4 passes.
constexpr int kMd5Passes = 50;
constexpr int kRc4Passes = 19;
constexpr size_t kMaxAesPasswordLength = 127;
constexpr size_t kSaltLength = 8;
constexpr size_t kAes256HashLength = 32;
// An AES-256 owner or user entry: a 32-byte hash, then an 8-byte validation salt at offset 32 and
// an 8-byte key salt at offset 40.
constexpr size_t kAes256EntryLength = 48;

// Each row holds Version, Revision, LengthBits, KeyLength, FilterMethod, FilterLength and
// HeaderVersion. Levels 0 to 3 index their own row directly, and level 5 takes the last row.
constexpr std::array<TLevelParameters, 5> kLevels = {{
    {1, 2, 0, 5, "", 0, "1.4"},
    {2, 3, 128, 16, "", 0, "1.4"},
    {4, 4, 128, 16, "AESV2", 16, "1.6"},
    {5, 5, 256, 32, "AESV3", 32, "1.4"},
    {5, 6, 256, 32, "AESV3", 32, "1.4"},
}};

// Lowest byte first. 0xFFFFFFFC with count 4 gives FC FF FF FF, and 0x010203 with count 3 gives 03
// 02 01; bytes above count are dropped.
std::string LittleEndian(uint32_t value, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The key of RC4 pass i at revisions 3 and 4: every key byte XORed with i.
std::string XorEach(std::string_view key, int value) {
    std::string result(key);
    for (char& c : result) {
        c = static_cast<char>(c ^ value);
    }
    return result;
}

// MD5 of the padded password, re-hashed whole 50 more times from revision 3, then cut to
// keyLength; MD5 yields 16 bytes, so no more than 16 come back.
std::string Rc4OwnerKey(std::string_view ownerPassword, int32_t revision, size_t keyLength) {
    std::string digest = Md5Digest(PadPassword(ownerPassword));
    if (revision >= 3) {
        for (int i = 0; i < kMd5Passes; ++i) {
            digest = Md5Digest(digest);
        }
    }
    return digest.substr(0, std::min(keyLength, digest.size()));
}

// Some writers give a crypt filter's "Length" in bytes rather than bits.
size_t Rc4KeyLength(const TSmartPDFEncryption& encryption) {
    // Revision 2 always uses 5 bytes. Otherwise a value of 5 to 16 is read as bytes, and anything
    // else as bits clamped to 40..128: 128 gives 16, 40 gives 5, 0 gives 40 / 8 = 5 and 200 gives
    // 16.
    if (encryption.Revision < 3) {
        return 5;
    }
    if (encryption.KeyBits >= 5 && encryption.KeyBits <= 16) {
        return static_cast<size_t>(encryption.KeyBits);
    }
    return static_cast<size_t>(std::clamp(encryption.KeyBits, 40, 128) / 8);
}

std::string ZeroVector() {
    return std::string(kAesBlockSize, '\0');
}

// The revision 6 hash. k starts as SHA-256 of password, salt and extra. Each round encrypts 64
// copies of password, k and extra with AES-128-CBC, keyed with the first 16 bytes of k and using
// the next 16 as the vector, and hashes the cipher text into the new k.
std::string IteratedHash(std::string_view password, std::string_view salt, std::string_view extra) {
    std::string input(password);
    input.append(salt).append(extra);
    std::string k = Sha2Digest(256, input);
    for (int round = 0;;) {
        std::string sequence(password);
        sequence.append(k).append(extra);
        std::string k1;
        // 64 copies make the length a multiple of 64, and so of the AES block, which AesCbcEncrypt
        // needs because it adds no padding.
        k1.reserve(sequence.size() * 64);
        for (int i = 0; i < 64; ++i) {
            k1 += sequence;
        }
        const std::string e = AesCbcEncrypt(std::string_view(k).substr(0, 16),
                                            std::string_view(k).substr(16, 16), k1);
        // Because 256 leaves 1 when divided by 3, the byte sum modulo 3 equals the first 16 bytes
        // read as one number modulo 3. For example, a sum of 1000 leaves 1 and picks SHA-384.
        int sum = 0;
        for (size_t i = 0; i < 16; ++i) {
            sum += static_cast<unsigned char>(e[i]);
        }
        static constexpr int kBits[3] = {256, 384, 512};
        k = Sha2Digest(kBits[sum % 3], e);
        ++round;
        // At least 64 rounds; then on until the last byte of a round's cipher text is no larger
        // than the round number less 32.
        if (round >= 64 && static_cast<unsigned char>(e.back()) <= round - 32) {
            break;
        }
    }
    // A round can leave a 48- or 64-byte k; only its first 32 bytes form the hash.
    return k.substr(0, kAes256HashLength);
}

}  // namespace

bool IsProtectionLevel(int level) {
    return level == kLevelRc4_40 || level == kLevelRc4_128 || level == kLevelAes128 ||
           level == kLevelAes256 || level == kLevelAes256R6;
}

const TLevelParameters& LevelParameters(uint8_t level) {
    if (!IsProtectionLevel(level)) {
        throw std::invalid_argument("not a protection level");
    }
    // kLevels has no row for the missing level 4, so level 5 maps to index 4.
    return kLevels[level == kLevelAes256R6 ? 4 : level];
}

uint32_t BuildPermissionWord(uint8_t level, uint8_t permissionFlags, uint8_t extraFlags) {
    struct Grant {
        uint8_t flag;
        uint32_t bit;
    };
    static constexpr Grant kPermissions[] = {{1, 4}, {4, 8}, {2, 16}, {8, 32}};
    static constexpr Grant kExtras[] = {{1, 256}, {2, 512}, {4, 1024}, {8, 2048}};
    // Starts with every bit set except the two lowest, then clears the bit of each refused
    // permission. Example: level 1, permission flags 1 and extra flags 0 clear 8, 16 and 32 and
    // then 256 to 2048, giving 0xFFFFF0C4.
    uint32_t word = 0xFFFFFFFCu;
    for (const Grant& grant : kPermissions) {
        if ((permissionFlags & grant.flag) == 0) {
            word &= ~grant.bit;
        }
    }
    if (level != kLevelRc4_40) {
        for (const Grant& grant : kExtras) {
            if ((extraFlags & grant.flag) == 0) {
                word &= ~grant.bit;
            }
        }
    }
    return word;
}

// Cuts at 32 bytes and fills from the start of the padding: a 3-byte password gets the first 29
// padding bytes, and an empty one gets all 32.
std::string PadPassword(std::string_view password) {
    std::string padded(password.substr(0, 32));
    padded.append(kPaddingText.substr(0, 32 - padded.size()));
    return padded;
}

std::string ComputeRc4OwnerValue(std::string_view ownerPassword, std::string_view userPassword,
                                 int32_t revision, size_t keyLength) {
    // An empty owner password falls back to the user password.
    const std::string key =
        Rc4OwnerKey(ownerPassword.empty() ? userPassword : ownerPassword, revision, keyLength);
    std::string value = Rc4Crypt(key, PadPassword(userPassword));
    if (revision >= 3) {
        // Revisions 3 and 4 re-encrypt 19 more times; pass i is keyed with the key XORed with i.
        for (int i = 1; i <= kRc4Passes; ++i) {
            value = Rc4Crypt(XorEach(key, i), value);
        }
    }
    return value;
}

std::string RecoverRc4UserPassword(std::string_view ownerPassword, std::string_view ownerValue,
                                   int32_t revision, size_t keyLength) {
    const std::string key = Rc4OwnerKey(ownerPassword, revision, keyLength);
    std::string value(ownerValue);
    if (revision >= 3) {
        // RC4 is its own inverse, so undoing the passes means applying them in reverse order, 19
        // down to 1, and the plain key last.
        for (int i = kRc4Passes; i >= 1; --i) {
            value = Rc4Crypt(XorEach(key, i), value);
        }
    }
    return Rc4Crypt(key, value);
}

std::string ComputeRc4FileKey(std::string_view userPassword, std::string_view ownerValue,
                              uint32_t permissionWord, std::string_view fileIdentifier,
                              bool metadataEncrypted, int32_t revision, size_t keyLength) {
    // The MD5 input is the 32-byte padded password, the owner value, the permission word in 4
    // little-endian bytes and the file identifier. From revision 4, four 0xFF bytes are added when
    // metadata stays unencrypted.
    std::string input = PadPassword(userPassword);
    input.append(ownerValue);
    input += LittleEndian(permissionWord, 4);
    input.append(fileIdentifier);
    if (revision >= 4 && !metadataEncrypted) {
        input.append(4, '\xFF');
    }
    // MD5 gives only 16 bytes, so longer requests are cut. From revision 3, each of the 50 passes
    // hashes only the first keyLength bytes of the previous digest.
    keyLength = std::min<size_t>(keyLength, 16);
    std::string digest = Md5Digest(input);
    if (revision >= 3) {
        for (int i = 0; i < kMd5Passes; ++i) {
            digest = Md5Digest(std::string_view(digest).substr(0, keyLength));
        }
    }
    return digest.substr(0, keyLength);
}

std::string ComputeRc4UserValue(std::string_view fileKey, std::string_view fileIdentifier,
                                int32_t revision) {
    if (revision < 3) {
        // Revision 2 encrypts the 32 padding bytes themselves.
        return Rc4Crypt(fileKey, kPaddingText);
    }
    // Later revisions encrypt the 16-byte MD5 of padding and identifier 20 times, then append 16
    // zero bytes; only the first 16 bytes are ever compared.
    std::string input(kPaddingText);
    input.append(fileIdentifier);
    std::string value = Rc4Crypt(fileKey, Md5Digest(input));
    for (int i = 1; i <= kRc4Passes; ++i) {
        value = Rc4Crypt(XorEach(fileKey, i), value);
    }
    value.append(16, '\0');
    return value;
}

std::string ComputeAes256Hash(int32_t revision, std::string_view password, std::string_view salt,
                              std::string_view extra) {
    password = password.substr(0, kMaxAesPasswordLength);
    if (revision >= 6) {
        return IteratedHash(password, salt, extra);
    }
    std::string input(password);
    input.append(salt).append(extra);
    return Sha2Digest(256, input);
}

std::string ObjectKeyFor(std::string_view fileKey, int32_t number, int32_t generation, bool aes,
                         int32_t revision) {
    // AES-256 uses the file key for every object.
    if (revision >= 5) {
        return std::string(fileKey);
    }
    // The input is the key, the low 3 bytes of the number, the low 2 of the generation and, for
    // AES, the fixed salt text. The MD5 is cut to the key length plus 5, at most 16: 10 bytes for
    // a 5-byte key, 16 for a 16-byte one.
    std::string input(fileKey);
    input += LittleEndian(static_cast<uint32_t>(number), 3);
    input += LittleEndian(static_cast<uint32_t>(generation), 2);
    if (aes) {
        input += "sAlT";
    }
    return Md5Digest(input).substr(0, std::min<size_t>(fileKey.size() + 5, 16));
}

void TSmartPDFCrypt::ComputeKeys() {
    const TLevelParameters& parameters = LevelParameters(Level);
    // LevelParameters has already thrown for an invalid Level before any field changes. The word
    // is built before the keys, since the RC4 file key hashes it.
    PermissionWord = BuildPermissionWord(Level, PermissionFlags, ExtraFlags);
    // Reset so that no entry from an earlier computation or from a read dictionary remains.
    Encryption = TSmartPDFEncryption{};
    Encryption.Version = parameters.Version;
    Encryption.Revision = parameters.Revision;
    // AES-256 writes its key length in bytes (32); the other levels write their bit length, or 40
    // when the level gives none, as level 0 does.
    Encryption.KeyBits = parameters.Revision >= 5     ? static_cast<int32_t>(parameters.KeyLength)
                         : parameters.LengthBits != 0 ? parameters.LengthBits
                                                      : 40;
    Encryption.Permissions = PermissionWord;
    Encryption.UsesAES = parameters.FilterMethod.empty() ? 0 : 1;
    if (parameters.Revision >= 5) {
        ComputeAes256Keys(parameters);
    } else {
        ComputeRc4Keys(parameters);
    }
    // The per-object keys derive from the new file key.
    ObjectKeyBase = FileKey;
    Encryption.OwnerEntry = OwnerValue;
    Encryption.UserEntry = UserValue;
    Encryption.OwnerKeyEntry = OwnerKeyValue;
    Encryption.UserKeyEntry = UserKeyValue;
    Encryption.PermsEntry = PermsValue;
}

void TSmartPDFCrypt::ComputeRc4Keys(const TLevelParameters& parameters) {
    // The order matters: the file key hashes the owner value, and the user value is made with the
    // file key.
    OwnerValue = ComputeRc4OwnerValue(OwnerPassword, UserPassword, parameters.Revision,
                                      parameters.KeyLength);
    FileKey =
        ComputeRc4FileKey(UserPassword, OwnerValue, PermissionWord, FileIdentifier,
                          Encryption.MetadataEncrypted, parameters.Revision, parameters.KeyLength);
    UserValue = ComputeRc4UserValue(FileKey, FileIdentifier, parameters.Revision);
    // The AES-256 entries are emptied, so that only the RC4 ones reach Encryption.
    OwnerKeyValue.clear();
    UserKeyValue.clear();
    PermsValue.clear();
}

void TSmartPDFCrypt::ComputeAes256Keys(const TLevelParameters& parameters) {
    const int32_t revision = parameters.Revision;
    const std::string_view empty;
    // A random file key of KeyLength (32) bytes; the passwords only wrap it.
    FileKey = platform::RandomBytes(parameters.KeyLength);

    const std::string userSalts = platform::RandomBytes(2 * kSaltLength);
    const std::string_view userSalt(userSalts);
    // UserValue is the hash over the first (validation) salt followed by both salts, 48 bytes in
    // all. The second (key) salt gives the key that wraps the file key into the 32-byte
    // UserKeyValue under a zero vector.
    UserValue = ComputeAes256Hash(revision, UserPassword, userSalt.substr(0, kSaltLength), empty) +
                userSalts;
    UserKeyValue = AesCbcEncrypt(
        ComputeAes256Hash(revision, UserPassword, userSalt.substr(kSaltLength), empty),
        ZeroVector(), FileKey);

    const std::string ownerSalts = platform::RandomBytes(2 * kSaltLength);
    const std::string_view ownerSalt(ownerSalts);
    // The owner hashes take the whole 48-byte UserValue as extra, so the user entries must exist
    // first.
    OwnerValue =
        ComputeAes256Hash(revision, OwnerPassword, ownerSalt.substr(0, kSaltLength), UserValue) +
        ownerSalts;
    OwnerKeyValue = AesCbcEncrypt(
        ComputeAes256Hash(revision, OwnerPassword, ownerSalt.substr(kSaltLength), UserValue),
        ZeroVector(), FileKey);

    // One 16-byte AES block: the permission word, four 0xFF bytes, 'T' or 'F' for metadata, the
    // marker text and 4 random bytes.
    std::string block = LittleEndian(PermissionWord, 4);
    block.append(4, '\xFF');
    block += Encryption.MetadataEncrypted ? 'T' : 'F';
    block += "adb";
    block += platform::RandomBytes(4);
    PermsValue = AesCbcEncrypt(FileKey, ZeroVector(), block);
}

bool TSmartPDFCrypt::Authenticate(std::string_view password) {
    // The read Revision picks the scheme: 5 and above means AES-256, anything lower means RC4.
    const bool ok =
        Encryption.Revision >= 5 ? AuthenticateAes256(password) : AuthenticateRc4(password);
    if (ok) {
        // ObjectKeyBase is left alone when no password matches.
        ObjectKeyBase = FileKey;
    }
    return ok;
}

bool TSmartPDFCrypt::TryRc4UserPassword(std::string_view password) {
    const int32_t revision = Encryption.Revision;
    // Recomputes the file key with the candidate as user password, then rebuilds the user value
    // from it. Revision 2 compares all 32 bytes; later revisions compare the first 16, as the rest
    // carry no check.
    const size_t keyLength = Rc4KeyLength(Encryption);
    const std::string key =
        ComputeRc4FileKey(password, Encryption.OwnerEntry, Encryption.Permissions, FileIdentifier,
                          Encryption.MetadataEncrypted, revision, keyLength);
    const std::string expected = ComputeRc4UserValue(key, FileIdentifier, revision);
    const size_t compared = revision < 3 ? 32 : 16;
    if (Encryption.UserEntry.size() < compared ||
        Encryption.UserEntry.compare(0, compared, expected, 0, compared) != 0) {
        return false;
    }
    // FileKey changes only on a match.
    FileKey = key;
    return true;
}

bool TSmartPDFCrypt::AuthenticateRc4(std::string_view password) {
    // Only revisions 2 to 4 with an owner entry of at least 32 bytes are tried.
    if (Encryption.Revision < 2 || Encryption.Revision > 4 || Encryption.OwnerEntry.size() < 32) {
        return false;
    }
    if (TryRc4UserPassword(password)) {
        return true;
    }
    // As owner password: decrypting the first 32 bytes of the owner entry gives the padded user
    // password, which must then pass the user check.
    return TryRc4UserPassword(
        RecoverRc4UserPassword(password, std::string_view(Encryption.OwnerEntry).substr(0, 32),
                               Encryption.Revision, Rc4KeyLength(Encryption)));
}

bool TSmartPDFCrypt::AuthenticateAes256(std::string_view password) {
    const std::string& owner = Encryption.OwnerEntry;
    const std::string& user = Encryption.UserEntry;
    if (owner.size() < kAes256EntryLength || user.size() < kAes256EntryLength) {
        return false;
    }
    const int32_t revision = Encryption.Revision;
    // Only 48 bytes of the user entry serve as extra in the owner hashes, so any trailing bytes do
    // not change them.
    const std::string_view userEntry = std::string_view(user).substr(0, kAes256EntryLength);
    const std::string_view ownerEntry(owner);
    const std::string_view empty;
    std::string intermediate;
    const std::string* wrapped = nullptr;
    // The user check comes first. The validation salt sits at bytes 32 to 39 and the key salt at
    // 40 to 47.
    if (ComputeAes256Hash(revision, password, userEntry.substr(32, kSaltLength), empty) ==
        userEntry.substr(0, 32)) {
        intermediate =
            ComputeAes256Hash(revision, password, userEntry.substr(40, kSaltLength), empty);
        wrapped = &Encryption.UserKeyEntry;
    } else if (ComputeAes256Hash(revision, password, ownerEntry.substr(32, kSaltLength),
                                 userEntry) == ownerEntry.substr(0, 32)) {
        intermediate =
            ComputeAes256Hash(revision, password, ownerEntry.substr(40, kSaltLength), userEntry);
        wrapped = &Encryption.OwnerKeyEntry;
    } else {
        return false;
    }
    if (wrapped->size() < kAes256HashLength) {
        return false;
    }
    // The intermediate key unwraps the first 32 bytes of the chosen wrapped entry under a zero
    // vector, giving the 32-byte file key.
    FileKey = AesCbcDecrypt(intermediate, ZeroVector(),
                            std::string_view(*wrapped).substr(0, kAes256HashLength));
    return true;
}

std::string TSmartPDFCrypt::ObjectKey(int32_t number, int32_t generation) const {
    // The base comes from ComputeKeys or Authenticate; the AES marker and the revision come from
    // Encryption.
    return ObjectKeyFor(ObjectKeyBase, number, generation, Encryption.UsesAES != 0,
                        Encryption.Revision);
}

std::string TSmartPDFCrypt::EncryptValue(std::string_view key, std::string_view plain) const {
    if (Encryption.UsesAES == 0) {
        return Rc4Crypt(key, plain);
    }
    // 1 to 16 bytes, each holding the count: 5 plain bytes get 11 bytes of value 11, and a 16-byte
    // value gets a whole extra block.
    const size_t padding = kAesBlockSize - plain.size() % kAesBlockSize;
    const std::string iv = platform::RandomBytes(kAesBlockSize);
    std::string result;
    result.reserve(kAesBlockSize + plain.size() + padding);
    result.append(iv).append(plain).append(padding, static_cast<char>(padding));
    // The vector stays unencrypted at the front; only the bytes after it are encrypted. Example: 5
    // plain bytes give 16 + 16 = 32 bytes.
    AesCbcEncryptInPlace(key, iv, result, kAesBlockSize);
    return result;
}

std::string TSmartPDFCrypt::DecryptValue(std::string_view key, std::string_view cipher) const {
    if (Encryption.UsesAES == 0) {
        return Rc4Crypt(key, cipher);
    }
    // A value needs a vector and at least one block; anything shorter decrypts to empty.
    if (cipher.size() < 2 * kAesBlockSize) {
        return {};
    }
    // Bytes past the last whole block are dropped: 37 bytes give a 16-byte body after the vector.
    const std::string_view body =
        cipher.substr(kAesBlockSize, (cipher.size() / kAesBlockSize - 1) * kAesBlockSize);
    std::string plain = AesCbcDecrypt(key, cipher.substr(0, kAesBlockSize), body);
    const auto padding = static_cast<unsigned char>(plain.back());
    // Padding is removed only when the last byte is 1 to 16; otherwise the value comes back whole.
    if (padding >= 1 && padding <= kAesBlockSize) {
        plain.resize(plain.size() - padding);
    }
    return plain;
}

}  // namespace foldant
