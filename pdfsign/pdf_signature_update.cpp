// The incremental update that adds a signature field and its placeholder to a PDF.
#include "pdfsign/pdf_signature_update.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace kv::pdfsign {

namespace {

// Ten digits are reserved for each of the three numbers. The real values are known only once the
// whole update is written, and are then filled in at the same width.
constexpr const char* SByteRangePlaceholder = "/ByteRange [0 0000000000 0000000000 0000000000]";

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string Ref(int id, int generation = 0) {
    return std::to_string(id) + " " + std::to_string(generation) + " R";
}

// The offset the file's last startxref names; raises when there is none.
size_t LastStartXRef(const std::string& pdf) {
    const size_t at = pdf.rfind("startxref");
    if (at == std::string::npos) throw EPDFUnreadable("the file has no cross-reference table");
    // Skips the nine characters of "startxref". For "startxref\n1234\n%%EOF" the result is 1234.
    size_t p = at + 9;
    while (p < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[p]))) ++p;
    size_t offset = 0;
    bool any = false;
    while (p < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[p]))) {
        offset = offset * 10 + static_cast<size_t>(pdf[p++] - '0');
        any = true;
        // Stopping as soon as the number exceeds the file size keeps a long run of digits from
        // overflowing offset; the check below then rejects it.
        if (offset > pdf.size()) break;
    }
    if (!any || offset >= pdf.size()) throw EPDFUnreadable("the file's cross-reference offset is wrong");
    return offset;
}

// Tells the two forms of cross-reference apart by the word at the offset: a table starts with
// "xref", a stream with an object number. The offset must lie within the file, which LastStartXRef
// ensures.
bool XRefIsTable(const std::string& pdf, size_t offset) {
    while (offset < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[offset]))) ++offset;
    return pdf.compare(offset, 4, "xref") == 0;
}

// Objects of the update, written in the order they are added.
class TUpdateWriter {
public:
    explicit TUpdateWriter(std::string& out) : FOut(out) {}
    void Object(QPDFObjGen og, const std::string& body) {
        // The offset is taken before the object is appended and counts from the start of the whole
        // file, since FOut already holds the original. The map keeps the objects sorted by number,
        // as the cross-reference sections need them, whatever order they are written in.
        FOffsets[og.getObj()] = {FOut.size(), og.getGen()};
        FOut +=
            std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" + body + "\nendobj\n";
    }
    void Stream(int id, const std::string& data) {
        Object(QPDFObjGen(id, 0),
               "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    const std::map<int, std::pair<size_t, int>>& Offsets() const { return FOffsets; }

private:
    std::string& FOut;
    std::map<int, std::pair<size_t, int>> FOffsets;
};

// Indirect items are unparsed as references, so the objects behind them are not copied. An
// existing [5 0 R] with "12 0 R" added gives "[5 0 R 12 0 R]"; if existing is no array, the result
// holds the added items alone.
std::string ArrayWith(QPDFObjectHandle existing, const std::vector<std::string>& added) {
    std::string text = "[";
    if (existing.isArray())
        for (int i = 0; i < existing.getArrayNItems(); ++i) text += existing.getArrayItem(i).unparse() + " ";
    for (const auto& item : added) text += item + " ";
    if (text.back() == ' ') text.pop_back();
    return text + "]";
}

// Takes the first free number among the names in the given array: with Signature1 present it
// returns Signature2, and with no array Signature1.
std::string UniqueFieldName(QPDFObjectHandle fields) {
    std::set<std::string> taken;
    if (fields.isArray())
        for (int i = 0; i < fields.getArrayNItems(); ++i) {
            QPDFObjectHandle field = fields.getArrayItem(i);
            if (field.isDictionary() && field.getKey("/T").isString())
                taken.insert(field.getKey("/T").getUTF8Value());
        }
    for (int n = 1;; ++n)
        if (!taken.count("Signature" + std::to_string(n))) return "Signature" + std::to_string(n);
}

// The dictionary's text with some keys replaced or added.
std::string DictionaryWith(QPDFObjectHandle dictionary, const std::map<std::string, std::string>& replaced) {
    // Keys not in replaced keep their values, so what this code does not know about survives the
    // update. Names pass through newName to be escaped again. A null handle gives a dictionary of
    // the replaced keys alone, which is how a missing form or store is created.
    std::string text = "<<";
    if (dictionary.isDictionary())
        for (const auto& key : dictionary.getKeys())
            if (!replaced.count(key))
                text +=
                    " " + QPDFObjectHandle::newName(key).unparse() + " " + dictionary.getKey(key).unparse();
    for (const auto& [key, value] : replaced) text += " " + key + " " + value;
    return text + " >>";
}

void WriteXRefTable(std::string& out, const TUpdateWriter& writer, const std::string& trailer) {
    const size_t start = out.size();
    out += "xref\n";
    const auto& offsets = writer.Offsets();
    // Each run of consecutive object numbers becomes one subsection. Objects 3, 10 and 11 give "3
    // 1" with one entry and "10 2" with two.
    for (auto it = offsets.begin(); it != offsets.end();) {
        auto end = it;
        int count = 0;
        while (end != offsets.end() && end->first == it->first + count) ++end, ++count;
        out += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (; it != end; ++it) {
            char entry[32];
            // An entry must be exactly 20 bytes, because readers compute its position: 10 digits,
            // a space, 5 digits, a space, "n" and the two-byte line end.
            std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", it->second.first, it->second.second);
            out += entry;
        }
    }
    out += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

void WriteXRefStream(std::string& out, TUpdateWriter& writer, int id, const std::string& trailerKeys) {
    const size_t start = out.size();
    auto offsets = writer.Offsets();
    // The stream is itself an object of the update and needs its own entry. It is added to a copy
    // of the offsets, since it is written below without going through the writer.
    offsets[id] = {start, 0};
    std::string index, data;
    for (const auto& [object, place] : offsets) {
        index += std::to_string(object) + " 1 ";
        const size_t offset = place.first;
        data += static_cast<char>(1);
        // The offset goes in high byte first, matching the 4 in /W: 70000 becomes 00 01 11 70.
        // With the type byte before it and two generation bytes after it, each object takes 7
        // bytes.
        for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((offset >> shift) & 0xFF);
        data += static_cast<char>((place.second >> 8) & 0xFF);
        data += static_cast<char>(place.second & 0xFF);
    }
    index.pop_back();
    out += std::to_string(id) + " 0 obj\n<< /Type /XRef " + trailerKeys + " /Index [" + index +
           "] /W [1 4 2] /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

}  // namespace

// Printable ASCII becomes a literal string with parentheses and backslashes escaped, so "A (B)"
// gives "(A \(B\))". A single other byte, such as one of an umlaut or a line break, sends the
// whole text through qpdf's Unicode string instead.
std::string PDFTextString(const std::string& utf8) {
    bool plain = true;
    for (unsigned char c : utf8) plain = plain && c >= 0x20 && c < 0x7F;
    if (plain) {
        std::string text = "(";
        for (char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') text += '\\';
            text += c;
        }
        return text + ")";
    }
    return QPDFObjectHandle::newUnicodeString(utf8).unparse();
}

// Joins the same two stretches that /ByteRange names, leaving out /Contents with its angle
// brackets. PlaceSignature changes only bytes inside that gap, so the result is the same before
// and after it.
std::string TSignatureUpdate::SignedBytes() const {
    return Bytes.substr(0, ContentsOffset) + Bytes.substr(ContentsOffset + ContentsLength);
}

// Overwrites the zeros after the opening bracket and leaves the rest as padding, so no offset
// moves. With a capacity of 4 bytes ContentsLength is 10; a 3-byte signature fills 6 of the 8
// digits. One that does not fit returns false and changes nothing.
bool TSignatureUpdate::PlaceSignature(const std::string& der) {
    const std::string hex = Hex(der);
    if (hex.size() > ContentsLength - 2) return false;
    Bytes.replace(ContentsOffset + 1, hex.size(), hex);
    return true;
}

// qpdf is used only to read; the update is appended as text, because a file rewritten by qpdf
// would lose its original bytes. Afterwards SignedBytes gives what is to be signed, and
// PlaceSignature puts the result into the gap. Input that cannot be handled raises EPDFUnreadable,
// and original is never changed.
TSignatureUpdate AppendSignatureUpdate(const std::string& original, const TSignatureFields& fields) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile("PDF", original.data(), original.size());
    } catch (const std::exception& error) {
        throw EPDFUnreadable(error.what());
    }
    // The update writes its strings and streams in plain form, which would not fit a file whose
    // objects are encrypted.
    if (pdf.isEncrypted()) throw EPDFUnreadable("the file is encrypted");
    const size_t previousXRef = LastStartXRef(original);
    const bool table = XRefIsTable(original, previousXRef);

    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle root = pdf.getRoot();
    std::vector<QPDFObjectHandle> pages;
    try {
        pages = pdf.getAllPages();
    } catch (const std::exception& error) {
        throw EPDFUnreadable(error.what());
    }
    // The catalog is replaced by writing a new version under its own object number, so it has to
    // be an indirect object.
    if (pages.empty() || !root.isIndirect()) throw EPDFUnreadable("the file has no page");
    QPDFObjectHandle page = pages.front();

    // New numbers start above both /Size and qpdf's object count, so that no existing object is
    // replaced by accident if one of the two is too low.
    int nextId = static_cast<int>(
        std::max<long long>(trailer.getKey("/Size").isInteger() ? trailer.getKey("/Size").getIntValue() : 0,
                            static_cast<long long>(pdf.getObjectCount()) + 1));
    const int signatureId = nextId++;
    const int fieldId = nextId++;
    QPDFObjectHandle acroForm = root.getKey("/AcroForm");
    // An indirect form keeps its number and is superseded there. A form that is missing or written
    // directly in the catalog gets a new number, which the catalog then refers to. With /Size 12
    // and no form, the signature is 12, the field 13 and the form 14.
    const QPDFObjGen acroFormOG = acroForm.isIndirect() ? acroForm.getObjGen() : QPDFObjGen(nextId++, 0);
    const bool withStore = !fields.Certificates.empty() || !fields.OCSPResponses.empty();
    const int storeId = withStore ? nextId++ : 0;
    std::vector<int> certificateIds, ocspIds;
    for (size_t i = 0; withStore && i < fields.Certificates.size(); ++i) certificateIds.push_back(nextId++);
    for (size_t i = 0; withStore && i < fields.OCSPResponses.size(); ++i) ocspIds.push_back(nextId++);
    const int xrefStreamId = table ? 0 : nextId++;

    TSignatureUpdate update;
    update.Bytes = original;
    std::string& out = update.Bytes;
    // Without a line break, the first object would continue the final "%%EOF" line and be read as
    // part of that comment.
    if (out.back() != '\n' && out.back() != '\r') out += '\n';
    TUpdateWriter writer(out);

    // The signature dictionary: /Contents is the placeholder, /ByteRange is filled in below.
    std::string signature = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached ";
    signature += std::string(SByteRangePlaceholder) + " /Contents ";
    const size_t contentsInBody = signature.size();
    signature += "<" + std::string(fields.ContentsCapacity * 2, '0') + ">";
    signature += " /M " + PDFTextString(fields.SigningTime);
    if (!fields.Location.empty()) signature += " /Location " + PDFTextString(fields.Location);
    if (!fields.Reason.empty()) signature += " /Reason " + PDFTextString(fields.Reason);
    if (!fields.ContactInfo.empty()) signature += " /ContactInfo " + PDFTextString(fields.ContactInfo);
    if (fields.Certify)
        signature +=
            " /Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams"
            " << /Type /TransformParams /P 1 /V /1.2 >> >>]";
    signature += " >>";
    // The 7 is the length of " 0 obj\n", so this must match the header that TUpdateWriter::Object
    // writes. The offsets of /Contents and /ByteRange both depend on it.
    const size_t signatureStart = out.size() + std::to_string(signatureId).size() + 7;  // after "N 0 obj\n"
    writer.Object(QPDFObjGen(signatureId, 0), signature);
    update.ContentsOffset = signatureStart + contentsInBody;
    update.ContentsLength = fields.ContentsCapacity * 2 + 2;
    const size_t byteRangeOffset = signatureStart + signature.find("/ByteRange");

    const QPDFObjGen pageOG = page.getObjGen();
    QPDFObjectHandle existingFields =
        acroForm.isDictionary() ? acroForm.getKey("/Fields") : QPDFObjectHandle::newNull();
    writer.Object(QPDFObjGen(fieldId, 0),
                  "<< /Type /Annot /Subtype /Widget /FT /Sig /T " +
                      PDFTextString(UniqueFieldName(existingFields)) + " /F 132 /Rect [0 0 0 0] /P " +
                      Ref(pageOG.getObj(), pageOG.getGen()) + " /V " + Ref(signatureId) + " >>");
    writer.Object(pageOG,
                  DictionaryWith(page, {{"/Annots", ArrayWith(page.getKey("/Annots"), {Ref(fieldId)})}}));
    writer.Object(acroFormOG,
                  DictionaryWith(acroForm, {{"/Fields", ArrayWith(existingFields, {Ref(fieldId)})},
                                            {"/SigFlags", "3"}}));

    // The catalog's changes are collected here and written once, after the store, since a second
    // version of the same object would replace the first in the offsets.
    std::map<std::string, std::string> rootChanges{
        {"/AcroForm", Ref(acroFormOG.getObj(), acroFormOG.getGen())}};
    if (fields.Certify) {
        QPDFObjectHandle perms = root.getKey("/Perms");
        rootChanges["/Perms"] = DictionaryWith(perms, {{"/DocMDP", Ref(signatureId)}});
    }
    if (withStore) {
        // An existing store is extended: its lists keep their entries and gain the new ones, and
        // its other keys are carried over.
        rootChanges["/DSS"] = Ref(storeId);
        QPDFObjectHandle store = root.getKey("/DSS");
        auto refs = [](const std::vector<int>& ids) {
            std::vector<std::string> list;
            for (int id : ids) list.push_back(Ref(id));
            return list;
        };
        writer.Object(
            QPDFObjGen(storeId, 0),
            DictionaryWith(store, {{"/Certs", ArrayWith(store.isDictionary() ? store.getKey("/Certs")
                                                                             : QPDFObjectHandle::newNull(),
                                                        refs(certificateIds))},
                                   {"/OCSPs", ArrayWith(store.isDictionary() ? store.getKey("/OCSPs")
                                                                             : QPDFObjectHandle::newNull(),
                                                        refs(ocspIds))}}));
        for (size_t i = 0; i < certificateIds.size(); ++i)
            writer.Stream(certificateIds[i], fields.Certificates[i]);
        for (size_t i = 0; i < ocspIds.size(); ++i) writer.Stream(ocspIds[i], fields.OCSPResponses[i]);
    }
    writer.Object(root.getObjGen(), DictionaryWith(root, rootChanges));

    // The trailer keys the update carries on.
    unsigned char random[16];
    RAND_bytes(random, sizeof random);
    // nextId has already passed the number reserved for a cross-reference stream, so /Size covers
    // it too. /Prev links to the old section, through which readers find the objects this update
    // leaves alone.
    std::string trailerKeys = "/Size " + std::to_string(nextId) + " /Root " +
                              Ref(root.getObjGen().getObj(), root.getObjGen().getGen()) + " /Prev " +
                              std::to_string(previousXRef);
    if (trailer.getKey("/Info").isIndirect()) trailerKeys += " /Info " + trailer.getKey("/Info").unparse();
    // The first /ID string names the file through all its versions and is kept; the second belongs
    // to this version and is new.
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (id.isArray() && id.getArrayNItems() >= 1)
        trailerKeys += " /ID [" + id.getArrayItem(0).unparse() + " <" +
                       Hex(std::string(reinterpret_cast<char*>(random), sizeof random)) + ">]";
    if (table)
        WriteXRefTable(out, writer, "<< " + trailerKeys + " >>");
    else
        WriteXRefStream(out, writer, xrefStreamId, trailerKeys);

    // The byte range: everything before and after the /Contents string, in the same width as the
    // placeholder so no offset moves.
    const size_t afterContents = update.ContentsOffset + update.ContentsLength;
    char range[64];
    // With /Contents at 1000 and a capacity of 8192 bytes, the gap is 16386 long and the second
    // stretch starts at 17386. The total is final here, since the cross-reference and the trailer
    // are already written.
    std::snprintf(range, sizeof range, "/ByteRange [0 %zu %zu %zu]", update.ContentsOffset, afterContents,
                  out.size() - afterContents);
    std::string filled = range;
    const std::string placeholder = SByteRangePlaceholder;
    if (filled.size() > placeholder.size()) throw EPDFUnreadable("the file is too large to sign");
    // The spaces go in before the closing bracket, where they mean nothing to a reader. A range of
    // 29 characters gets 18 of them to reach the placeholder's 47.
    filled.insert(filled.size() - 1, placeholder.size() - filled.size(), ' ');
    out.replace(byteRangeOffset, placeholder.size(), filled);
    return update;
}

}  // namespace kv::pdfsign
