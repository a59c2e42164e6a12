#pragma once

#include <memory>
#include <string>

namespace kv::platform {

class TXmlTree;

// One element of a loaded tree; a null element (IsNull) stands for "not found" and answers every
// question with an empty result.
class TXmlElement {
public:
    TXmlElement() = default;
    bool IsNull() const { return FNode == nullptr; }

    // The first child element whose qualified name (prefix:local, as written) is tag.
    TXmlElement FindChild(const std::string& tag) const;
    // The next sibling element with that qualified name.
    TXmlElement NextSibling(const std::string& tag) const;
    // The element as XML text (namespace declarations written as xmlns:p="uri").
    std::string Xml() const;

    // Attributes in document order, namespace declarations included (named "xmlns:p" or "xmlns").
    int AttributeCount() const;
    std::string AttributeName(int index) const;
    std::string AttributeValue(int index) const;
    // The value of the attribute with that qualified name; false when there is none.
    bool Attribute(const std::string& name, std::string& value) const;
    // The text of the first child element with that qualified name; false when there is none.
    bool ChildContent(const std::string& tag, std::string& content) const;

private:
    friend class TXmlTree;
    explicit TXmlElement(void* node) : FNode(node) {}
    void* FNode = nullptr;
};

// An XML text loaded for reading. Outside input is parsed without network access, without loading
// or expanding any DTD or external entity; a document with a DOCTYPE declaration is refused.
class TXmlTree {
public:
    TXmlTree();
    ~TXmlTree();
    TXmlTree(const TXmlTree&) = delete;
    TXmlTree& operator=(const TXmlTree&) = delete;

    // False when the text is not well-formed XML or carries a DOCTYPE. Blank text between elements
    // is dropped when trimBlanks.
    bool Load(const std::string& text, bool trimBlanks = true);
    TXmlElement Root() const;
    // The document re-emitted without indentation or line breaks between elements.
    std::string CompactXml() const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

}  // namespace kv::platform
