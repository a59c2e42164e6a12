// The attachment list of a mail: files with the names the recipient sees and how each is packed.
#include "mail/attachments_list.h"

namespace kv::mail {

int TAttachmentsList::Add(const std::string& fileName) {
    FEntries.push_back({fileName, std::make_unique<TAttachmentFileObject>()});
    return Count() - 1;
}

int TAttachmentsList::Add(const std::string& fileName, const std::string& viewName) {
    return Add(fileName, viewName, TAttachmentZIPFiles{});
}

int TAttachmentsList::Add(const std::string& fileName, const std::string& viewName,
                          const TAttachmentZIPFiles& zipFiles) {
    auto object = std::make_unique<TAttachmentFileObject>();
    object->ViewName = viewName;
    object->AttachmentZIPFiles = zipFiles;
    FEntries.push_back({fileName, std::move(object)});
    return Count() - 1;
}

int TAttachmentsList::Add(const std::string& fileName, const std::string& viewName, bool zipIt,
                          bool zipAndEncryptIt, const std::string& encryptPassword) {
    return Add(fileName, viewName, TAttachmentZIPFiles{zipIt, zipAndEncryptIt, encryptPassword});
}

bool TAttachmentsList::AssignFrom(const base::TStringList& files) {
    for (const auto& entry : files) Add(entry.Text);
    return true;
}

void TAttachmentsList::AddStrings(const TAttachmentsList& source) {
    for (const auto& entry : source.FEntries)
        FEntries.push_back({entry.FileName,
                            entry.Object ? std::make_unique<TAttachmentFileObject>(*entry.Object) : nullptr});
}

std::string TAttachmentsList::GetViewName(int index) const {
    const auto& object = FEntries.at(index).Object;
    return object ? object->ViewName : std::string();
}

std::string TAttachmentsList::GetViewNameOrFileName(int index) const {
    std::string name = GetViewName(index);
    if (!name.empty()) return name;
    const std::string& path = GetFileName(index);
    const std::size_t delimiter = path.find_last_of("/\\");
    return delimiter == std::string::npos ? path : path.substr(delimiter + 1);
}

TAttachmentFileObject& TAttachmentsList::GetObject(int index) {
    auto& object = FEntries.at(index).Object;
    if (!object) object = std::make_unique<TAttachmentFileObject>();
    return *object;
}

void TAttachmentsList::PutObject(int index, std::unique_ptr<TAttachmentFileObject> object) {
    FEntries.at(index).Object = std::move(object);
}

}  // namespace kv::mail
