#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mail/outlook/recording_outlook.h"

// The parts of the recording Outlook, shared between its source files; not for use outside it.
namespace kv::mail::outlook::recorded {

using TState = std::shared_ptr<TRecordingOutlookState>;
using TMessage = TRecordingOutlookState::TMessage;
using TMessagePtr = std::shared_ptr<TMessage>;
using TFolderData = TRecordingOutlookState::TFolderData;
using TItemData = TRecordingOutlookState::TItemData;

// How values appear in the journal.
std::string Quoted(const std::string& text);
std::string BoolText(bool value);
std::string TagText(std::uint32_t tag);
std::string ValueText(const TFieldValue& value);

// The address of one of the recording Outlook's accounts, read without a call of its own.
std::string AccountAddress(IOlAccount& account);

// Mail items and the Safe mail item (recorded_mail_items.cpp).
// A new message, kept in the state's list of every message made.
TMessagePtr NewMessage(const TState& state, const std::string& folder);
std::shared_ptr<IOlMailItem> NewMailItem(TState state, TMessagePtr message);
std::shared_ptr<ISafeMailItem> NewSafeMailItem(TState state);

// Folders, their items and categories (recorded_folders.cpp).
std::shared_ptr<IOlFolder> NewFolder(TState state, std::string name, TFolderData* data = nullptr);
std::shared_ptr<IOlFolders> NewFolders(TState state, std::vector<TFolderData>* folders);
std::shared_ptr<IOlCategories> NewCategories(TState state, std::string owner,
                                             const std::vector<std::string>& names);
std::shared_ptr<IOlStores> NewStores(TState state);

}  // namespace kv::mail::outlook::recorded
