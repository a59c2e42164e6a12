// A PDF read from memory: its embedded files and its XMP metadata.
#include "platform/pdfxml/pdf_file.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

#include <vector>

namespace kv::platform {

// Opens a PDF with qpdf from a private copy of its bytes and answers later queries from that open
// document. LoadFromBytes builds a complete state and only then puts it in FState, so a failed
// load keeps the document loaded before. The queries turn qpdf's exceptions into empty or false
// results. Members are destroyed in reverse order, so the file helpers go before the document and
// the document before its buffer.
struct TPdfFile::TState {
    std::string Bytes;  // qpdf reads from this buffer for as long as the document lives
    QPDF Document;
    std::vector<std::shared_ptr<QPDFFileSpecObjectHelper>> Files;
};

TPdfFile::TPdfFile() = default;
TPdfFile::~TPdfFile() = default;

bool TPdfFile::LoadFromBytes(const std::string& bytes) {
    auto state = std::make_unique<TState>();
    state->Bytes = bytes;
    try {
        state->Document.setSuppressWarnings(true);
        state->Document.processMemoryFile("invoice.pdf", state->Bytes.data(), state->Bytes.size());
        QPDFEmbeddedFileDocumentHelper embedded(state->Document);
        for (auto& [name, file] : embedded.getEmbeddedFiles()) state->Files.push_back(file);
    } catch (const std::exception&) {
        return false;
    }
    // Only the pointer moves, so the buffer address that qpdf holds stays valid.
    FState = std::move(state);
    return true;
}

int TPdfFile::EmbeddedFileCount() const {
    // Without a document the count is 0, so the range checks below refuse every index before
    // FState is dereferenced.
    return FState ? static_cast<int>(FState->Files.size()) : 0;
}

std::string TPdfFile::EmbeddedFileName(int index) const {
    if (index < 0 || index >= EmbeddedFileCount()) return {};
    try {
        return FState->Files[static_cast<std::size_t>(index)]->getFilename();
    } catch (const std::exception&) {
        return {};
    }
}

bool TPdfFile::EmbeddedFileData(int index, std::string& data) const {
    if (index < 0 || index >= EmbeddedFileCount()) return false;
    try {
        // Decoding may throw on an unsupported or broken filter; data is then left unchanged.
        auto buffer = FState->Files[static_cast<std::size_t>(index)]->getEmbeddedFileStream().getStreamData(
            qpdf_dl_all);
        data.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TPdfFile::Metadata() const {
    if (!FState) return {};
    try {
        QPDFObjectHandle metadata = FState->Document.getRoot().getKey("/Metadata");
        // A missing key comes back as a null object, which is no stream either.
        if (!metadata.isStream()) return {};
        auto buffer = metadata.getStreamData(qpdf_dl_all);
        return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kv::platform
