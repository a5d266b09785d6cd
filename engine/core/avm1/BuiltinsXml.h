#pragma once
// The XML tree shared by XML, XMLNode and the classes that load or send XML (XMLSocket):
// a node's native state, and parsing and printing as Flash Player does them.

#include "engine/core/avm1/Runtime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::avm1 {

// XML.status after parsing.
namespace XmlStatus {
enum : int {
    Ok = 0,
    UnterminatedCdata = -2,
    UnterminatedXmlDecl = -3,
    UnterminatedDocType = -4,
    UnterminatedComment = -5,
    UnterminatedElement = -6,
    OutOfMemory = -7,
    UnterminatedAttribute = -8,
    MissingCloseTag = -9,
    MissingOpenTag = -10,
};
}

struct XmlNodeData : HostData {
    int type = 1; // 1 element, 3 text; other numbers print as text
    // An element's name (none for a document) or a text node's text.
    std::optional<std::string> value;
    Object* parent = nullptr;
    std::vector<Object*> children;
    Object* attributes = nullptr;
    Object* childArray = nullptr; // childNodes, made when first read, kept in step
    // A document (an XML object).
    bool document = false;
    std::optional<std::string> xmlDecl, docTypeDecl;
    int status = XmlStatus::Ok;
    Object* idMap = nullptr;
    Value loaded; // kept here, so a load leaves the document no own `loaded`

    void Trace(const std::function<void(Cell*)>& mark) const override;
};

// A node with XMLNode.prototype as it is now (scripts may replace it).
Object* NewXmlNode(Runtime& rt, int type, std::optional<std::string> value);
bool IsXmlNode(const Object* object);
// The node as text; a document starts with its declarations.
std::string XmlToString(Runtime& rt, Object* node);
// Replaces a document's children with the nodes parsed from `text`; sets its status.
void ParseXmlInto(Runtime& rt, Object* document, std::string_view text);

} // namespace core::avm1
