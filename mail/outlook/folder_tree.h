#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kv::mail::outlook {

// What a folder node is marked with: nothing, a mail folder (in the mail-folder tree) or a contact
// folder.
enum class TFolderMarker { None = 0, MailFolder = 1, ContactFolder = 2 };

// One node of a folder tree: its text, its marker, its parent and its children in order.
class TTreeNode {
public:
    TTreeNode(std::string text, TTreeNode* parent) : Text(std::move(text)), Parent(parent) {}
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    std::string Text;
    TFolderMarker Data = TFolderMarker::None;
    TTreeNode* const Parent;

    int Count() const { return static_cast<int>(FChildren.size()); }
    TTreeNode& Item(int index) const { return *FChildren.at(static_cast<std::size_t>(index)); }
    TTreeNode& AddChild(std::string text);

private:
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
};

// The tree a folder list is shown in: root nodes in order, each with its subtree.
class TFolderTreeView {
public:
    int Count() const { return static_cast<int>(FRoots.size()); }
    TTreeNode& Item(int index) const { return *FRoots.at(static_cast<std::size_t>(index)); }
    TTreeNode& AddRoot(std::string text);
    // A child of parent, or a new root node without one.
    TTreeNode& Add(TTreeNode* parent, std::string text) {
        return parent ? parent->AddChild(std::move(text)) : AddRoot(std::move(text));
    }
    void Clear() { FRoots.clear(); }
    // Whether node is one of this tree's nodes.
    bool Holds(const TTreeNode* node) const;

private:
    std::vector<std::unique_ptr<TTreeNode>> FRoots;
};

// The texts of the node and of every parent, root first, each followed by Separator; empty for no
// node.
std::string TreeNodePath(const TTreeNode* Node, const std::string& Separator);

}  // namespace kv::mail::outlook
