#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/string_list.h"

namespace kv::mail {

// How an attachment is to be packed. The password stays in memory only.
struct TAttachmentZIPFiles {
    bool ZipIt = false;
    bool ZipAndEncryptIt = false;
    std::string EncryptPassword;
};

class TAttachmentFileObject {
public:
    std::string ViewName;  // empty: the file's own name is shown
    TAttachmentZIPFiles AttachmentZIPFiles;

    void AssignFrom(const TAttachmentFileObject& source) { *this = source; }
};

// The files a mail takes along: each a path with the name the recipient sees and its packing.
// Unsorted, duplicates allowed; the list owns every entry's object.
class TAttachmentsList {
public:
    int Add(const std::string& fileName);
    int Add(const std::string& fileName, const std::string& viewName);
    int Add(const std::string& fileName, const std::string& viewName, const TAttachmentZIPFiles& zipFiles);
    int Add(const std::string& fileName, const std::string& viewName, bool zipIt, bool zipAndEncryptIt,
            const std::string& encryptPassword);
    // Appends every line as a path without display name; always true.
    bool AssignFrom(const base::TStringList& files);
    // Appends every entry of source with a copy of its object.
    void AddStrings(const TAttachmentsList& source);

    int Count() const { return static_cast<int>(FEntries.size()); }
    const std::string& GetFileName(int index) const { return FEntries.at(index).FileName; }
    std::string GetViewName(int index) const;
    // The display name, else the path's file name without folder ("/" or "\").
    std::string GetViewNameOrFileName(int index) const;
    // The entry's object, made on first use when it has none.
    TAttachmentFileObject& GetObject(int index);
    void PutObject(int index, std::unique_ptr<TAttachmentFileObject> object);

private:
    struct TEntry {
        std::string FileName;
        std::unique_ptr<TAttachmentFileObject> Object;
    };
    std::vector<TEntry> FEntries;
};

}  // namespace kv::mail
