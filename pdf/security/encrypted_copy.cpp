/*
 * Makes an encrypted copy of a PDF that is neither encrypted nor signed. EncryptedCopyStreams
 * checks the source and builds a new trailer. TSmartPDFInfo then sets up an encryption dictionary
 * numbered one past the highest object. TEncryptingCopy encrypts each object with its own key as
 * CopyEveryObject writes it. EncryptedCopyFiles does the same over files: it counts the source's
 * pages first and afterwards reads the closed copy back with that count.
 */
#include "pdf/security/encrypted_copy.h"

#include <memory>

#include "pdf/io/wide_file_stream.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/read_back.h"
#include "pdf/read/signatures.h"
#include "pdf/read/smart_pdf_reader.h"
#include "pdf/security/pdf_encryption.h"
#include "pdf/syntax/pdf_keys.h"
#include "pdf/write/copy_loop.h"
#include "pdf/write/new_trailer.h"
#include "pdf/write/smart_pdf_writer.h"
#include "platform/file_system.h"
#include "platform/windows1252.h"

namespace foldant {

namespace {

// Every object under its own number and generation, encrypted with its own key.
class TEncryptingCopy final : public TObjectCopy {
  public:
    TEncryptingCopy(TSmartPDFReader& reader, TSmartPDFInfo& info) : reader_(reader), info_(info) {}

    // The copy loop goes up to this number, which leaves the next number free for the encryption
    // dictionary.
    int32_t HighestNumber() override { return reader_.ObjectCount(); }
    int32_t GenerationOf(int32_t number) override { return reader_.GetGeneration(number); }
    TPDFObject* Read(int32_t number, TPDFStructure& store) override {
        return reader_.GetObject(number, &store);
    }
    // The object is encrypted in place before it is turned to text. Its key comes from its number
    // and generation, so these must be the ones it is written under.
    std::string Text(TPDFObject& object, int32_t number, int32_t generation) override {
        info_.EncryptObject(object, number, generation);
        return object.WriteToText();
    }

  private:
    TSmartPDFReader& reader_;
    TSmartPDFInfo& info_;
};

}  // namespace

bool EncryptedCopyStreams(TByteStream& source, TByteStream& destination, uint8_t permissionFlags,
                          uint8_t extraFlags, uint8_t level, Refusal& failureCode) {
    // Reset first, so an unknown level returns false with kNoRefusal.
    failureCode = kNoRefusal;
    if (!IsProtectionLevel(level)) {
        return false;
    }
    TSmartPDFReader reader(source);
    if (reader.FailureCode != TSmartPDFReader::kOpened) {
        failureCode = kNotReadable;
        return false;
    }
    // Not full: only the encryption dictionary is read, and an empty password is tried.
    TSmartPDFInfo info(reader, false, std::u16string());
    if (info.EncryptionState != TSmartPDFInfo::kNotEncrypted) {
        failureCode = kEncrypted;
        return false;
    }
    // Encrypting rewrites every string and stream, the signed bytes among them.
    if (ReadSignatures(reader).Signed()) {
        failureCode = kSigned;
        return false;
    }
    TPDFStructure trailerStore;
    // trailerStore owns the new trailer's objects, so it must live until WriteXRefAndTrailer has
    // run.
    const TNewTrailer newTrailer = NewTrailer(reader, trailerStore);
    TPDFDictionary& trailer = newTrailer.Dictionary;
    // A hybrid file's pointer to its cross-reference stream would lead readers of the copy to
    // bytes that are no such stream, and they would then miss the encryption dictionary.
    trailer.DeleteKey(kXRefStm);

    const int32_t highest = reader.ObjectCount();
    // Both passwords are empty. SetupEncryption also adds the Encrypt reference to the trailer and
    // raises its Size by one.
    TPDFDictionary& encrypt =
        info.SetupEncryption(newTrailer, "", "", highest + 1, level, permissionFlags, extraFlags);
    TSmartPDFWriter writer(destination);
    writer.WriteHeader(LevelParameters(level).HeaderVersion);
    TEncryptingCopy copy(reader, info);
    CopyEveryObject(copy, 0, writer);
    // The encryption dictionary goes out last and through WriteObject directly, so its own strings
    // stay unencrypted.
    writer.WriteObject(highest + 1, 0, encrypt.WriteToText());
    writer.WriteXRefAndTrailer(trailer, false, 0);
    if (writer.WriteFailed()) {
        failureCode = kNotWritten;
        return false;
    }
    // Even when no write failed, an empty destination counts as failure, and failureCode then
    // stays kNoRefusal.
    return destination.Size() > 0;
}

bool EncryptedCopyFiles(const std::string& source, const std::string& destination,
                        uint8_t permissionFlags, uint8_t extraFlags, uint8_t level,
                        Refusal& failureCode) {
    TWideFileStream sourceFile(AnsiToUtf16(source), TWideFileStream::kRead, TFileRole::FirstInput);
    platform::DeleteFile(destination);
    TWideFileStream destinationFile(AnsiToUtf16(destination), TWideFileStream::kCreate,
                                    TFileRole::Output);
    int32_t pages = 0;
    {
        TSmartPDFReader counter(sourceFile);
        // An unreadable source counts 0 pages; the copy then refuses it with kNotReadable.
        pages = counter.FailureCode == TSmartPDFReader::kOpened ? CountPages(counter) : 0;
    }
    if (!EncryptedCopyStreams(sourceFile, destinationFile, permissionFlags, extraFlags, level,
                              failureCode)) {
        return false;
    }
    // The file is closed before the copy is read back by path. A copy that does not read back
    // complete with the source's page count is reported as not written.
    if (!destinationFile.Close() || !ReadsBackComplete(destination, pages)) {
        failureCode = kNotWritten;
        return false;
    }
    return true;
}

}  // namespace foldant
