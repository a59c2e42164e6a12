// XML trees loaded without network access, and the elements found in them.
#include "platform/pdfxml/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstring>

namespace kv::platform {
namespace {

// Parses XML with libxml2 and hands out its elements as light handles that hold a bare node
// pointer. TXmlTree::Load stores the document in TState, which owns and frees it; Root wraps the
// top element, and FindChild and NextSibling step on from there by qualified name. A handle owns
// nothing, so it may be used only while its tree lives and until the next Load on that tree.
xmlNodePtr Node(void* node) {
    return static_cast<xmlNodePtr>(node);
}

// Builds "dc:title" from prefix "dc" and name "title". The prefix is compared as written, not its
// namespace URI, so a document that binds another prefix to the same namespace does not match.
std::string QualifiedName(xmlNodePtr node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix) return reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

std::string QualifiedName(xmlAttrPtr attribute) {
    std::string name = reinterpret_cast<const char*>(attribute->name);
    if (attribute->ns && attribute->ns->prefix)
        return reinterpret_cast<const char*>(attribute->ns->prefix) + (":" + name);
    return name;
}

std::string TextOf(xmlNodePtr node) {
    // libxml2 returns a newly allocated string holding the text of the node and all its
    // descendants; it must be freed here.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Namespace declarations first (they come first in the element's start tag as every writer of XMP
// puts them), then the attributes, both in document order.
struct TAttributeView {
    std::string Name, Value;
};

bool AttributeAt(xmlNodePtr node, int index, TAttributeView& view) {
    // One counter runs through both lists: with two namespace declarations and one attribute, the
    // indexes 0 and 1 are the declarations and 2 is the attribute. A negative or too large index
    // matches nothing.
    int i = 0;
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next, ++i)
        if (i == index) {
            view.Name =
                ns->prefix ? std::string("xmlns:") + reinterpret_cast<const char*>(ns->prefix) : "xmlns";
            view.Value = ns->href ? reinterpret_cast<const char*>(ns->href) : "";
            return true;
        }
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next, ++i)
        if (i == index) {
            view.Name = QualifiedName(attribute);
            view.Value = TextOf(reinterpret_cast<xmlNodePtr>(attribute));
            return true;
        }
    return false;
}

}  // namespace

struct TXmlTree::TState {
    xmlDocPtr Document = nullptr;
    // Frees every node of the tree, so all TXmlElement handles into it become invalid.
    ~TState() {
        if (Document) xmlFreeDoc(Document);
    }
};

TXmlElement TXmlElement::FindChild(const std::string& tag) const {
    if (!FNode) return {};
    // Looks at direct children only. The type test matters because libxml2 gives text nodes the
    // name "text", which would otherwise match a tag of that name.
    for (xmlNodePtr child = Node(FNode)->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && QualifiedName(child) == tag) return TXmlElement(child);
    return {};
}

// Repeated elements are walked by calling FindChild once and then NextSibling with the same tag
// until the result is null.
TXmlElement TXmlElement::NextSibling(const std::string& tag) const {
    if (!FNode) return {};
    for (xmlNodePtr sibling = Node(FNode)->next; sibling; sibling = sibling->next)
        if (sibling->type == XML_ELEMENT_NODE && QualifiedName(sibling) == tag) return TXmlElement(sibling);
    return {};
}

std::string TXmlElement::Xml() const {
    if (!FNode) return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    // Level 0 and format 0 add no indentation. Namespaces declared on an ancestor are not repeated
    // in the output.
    xmlNodeDump(buffer, Node(FNode)->doc, Node(FNode), 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

// Counts the same two lists that AttributeAt walks, so the valid indexes run from 0 to the count
// minus one.
int TXmlElement::AttributeCount() const {
    if (!FNode) return 0;
    int count = 0;
    for (xmlNsPtr ns = Node(FNode)->nsDef; ns; ns = ns->next) ++count;
    for (xmlAttrPtr attribute = Node(FNode)->properties; attribute; attribute = attribute->next) ++count;
    return count;
}

std::string TXmlElement::AttributeName(int index) const {
    TAttributeView view;
    return FNode && AttributeAt(Node(FNode), index, view) ? view.Name : std::string();
}

std::string TXmlElement::AttributeValue(int index) const {
    TAttributeView view;
    return FNode && AttributeAt(Node(FNode), index, view) ? view.Value : std::string();
}

bool TXmlElement::Attribute(const std::string& name, std::string& value) const {
    if (!FNode) return false;
    // Searches real attributes only: "xmlns:dc" is not found here although AttributeName lists it.
    // When nothing matches, value stays unchanged.
    for (xmlAttrPtr attribute = Node(FNode)->properties; attribute; attribute = attribute->next)
        if (QualifiedName(attribute) == name) {
            value = TextOf(reinterpret_cast<xmlNodePtr>(attribute));
            return true;
        }
    return false;
}

bool TXmlElement::ChildContent(const std::string& tag, std::string& content) const {
    TXmlElement child = FindChild(tag);
    // An empty child gives true with empty content, which keeps it apart from a missing one.
    if (child.IsNull()) return false;
    content = TextOf(Node(child.FNode));
    return true;
}

TXmlTree::TXmlTree() = default;
TXmlTree::~TXmlTree() = default;

bool TXmlTree::Load(const std::string& text, bool trimBlanks) {
    // The old tree goes first, so a failed load leaves no document, and elements taken from the
    // old tree must not be used any more.
    FState.reset();
    // No network, no DTD loading, no entity substitution: nothing outside the text is ever read.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (trimBlanks) options |= XML_PARSE_NOBLANKS;
    xmlDocPtr document =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "input.xml", nullptr, options);
    if (!document) return false;
    // The state owns the document before the check below, so a refused document is freed on
    // return.
    auto state = std::make_unique<TState>();
    state->Document = document;
    if (document->intSubset || document->extSubset || !xmlDocGetRootElement(document)) return false;
    FState = std::move(state);
    return true;
}

TXmlElement TXmlTree::Root() const {
    return FState ? TXmlElement(xmlDocGetRootElement(FState->Document)) : TXmlElement();
}

std::string TXmlTree::CompactXml() const {
    if (!FState) return {};
    xmlChar* buffer = nullptr;
    int size = 0;
    // Writes UTF-8 whatever the input encoding was. Format 0 adds no whitespace, but blank text
    // that Load kept is written out again.
    xmlDocDumpFormatMemoryEnc(FState->Document, &buffer, &size, "UTF-8", 0);
    std::string text(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    // The declaration is followed by a line break of its own; the rest is one line already.
    std::size_t declarationEnd = text.find("?>");
    // For example, a declaration, a line break, "<a/>" and a final line break become the
    // declaration directly followed by "<a/>". The erased position is the one just after the two
    // characters "?>".
    if (text.rfind("<?xml", 0) == 0 && declarationEnd != std::string::npos &&
        declarationEnd + 2 < text.size() && text[declarationEnd + 2] == '\n')
        text.erase(declarationEnd + 2, 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace kv::platform
