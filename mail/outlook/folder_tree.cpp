// The folder trees of Outlook's folders, as the contact import shows them.
#include "mail/outlook/folder_tree.h"

namespace kv::mail::outlook {

TTreeNode& TTreeNode::AddChild(std::string text) {
    FChildren.push_back(std::make_unique<TTreeNode>(std::move(text), this));
    return *FChildren.back();
}

TTreeNode& TFolderTreeView::AddRoot(std::string text) {
    FRoots.push_back(std::make_unique<TTreeNode>(std::move(text), nullptr));
    return *FRoots.back();
}

bool TFolderTreeView::Holds(const TTreeNode* node) const {
    if (!node) return false;
    while (node->Parent) node = node->Parent;
    for (const auto& root : FRoots)
        if (root.get() == node) return true;
    return false;
}

std::string TreeNodePath(const TTreeNode* Node, const std::string& Separator) {
    std::string path;
    for (const TTreeNode* node = Node; node; node = node->Parent) path.insert(0, node->Text + Separator);
    return path;
}

}  // namespace kv::mail::outlook
