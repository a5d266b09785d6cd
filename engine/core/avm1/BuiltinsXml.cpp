// XMLNode and XML: the tree of element and text nodes that scripts build, parse from text
// with Flash Player's lenient parser and its status codes, and print back.

#include "engine/core/avm1/BuiltinsXml.h"

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"

#include <algorithm>
#include <cstdlib>

namespace core::avm1 {

namespace {

// Node types 1 (element) and 3 (text) are the DOM numbers that nodeType reports.
constexpr int kElementNode = 1;
constexpr int kTextNode = 3;
// Nesting beyond this is cut: a hostile document must not exhaust the stack when printed.
constexpr size_t kMaxDepth = 2048;

// Node data lives in the object's host; this is null for a null object or one whose host is not
// XmlNodeData.
XmlNodeData* DataOf(const Object* object) {
    return object ? dynamic_cast<XmlNodeData*>(object->host.get()) : nullptr;
}

XmlNodeData* DataOf(const Value& v) {
    return DataOf(v.Obj());
}

Value OrNull(Object* o) {
    return o ? Value(o) : Value::Null();
}

Value OrNull(const std::optional<std::string>& s) {
    return s ? Value(*s) : Value::Null();
}

// Attributes in the order for..in lists them (the reverse of their creation).
std::vector<std::pair<std::string, Value>> AttributesInOrder(const XmlNodeData& node) {
    std::vector<std::pair<std::string, Value>> out;
    if (node.attributes)
        node.attributes->ForEach([&](const Property& p) {
            // DontEnum entries and accessors are not attributes, so they are neither listed nor
            // printed.
            if (!(p.flags & PropFlag::DontEnum) && !p.IsAccessor())
                out.emplace_back(p.name, p.value);
        });
    std::reverse(out.begin(), out.end());
    return out;
}

// "ns:name" -> {"ns", "name"}; a name without a prefix has the empty one.
std::pair<std::string, std::string> SplitName(const std::string& name) {
    // Splits at the first colon: "a:b:c" gives {"a", "b:c"}. A trailing colon gives no prefix, so
    // "a:" gives {"", "a:"}.
    size_t colon = name.find(':');
    if (colon != std::string::npos && colon + 1 < name.size())
        return {name.substr(0, colon), name.substr(colon + 1)};
    return {"", name};
}

// Keeps the childNodes array, once a script has asked for it, in step with the children.
void RefreshChildArray(Runtime& rt, XmlNodeData& node) {
    // Until a script reads childNodes there is no array, and nothing needs updating.
    if (!node.childArray)
        return;
    Value array(node.childArray);
    // Setting length to 0 first drops the old elements, so a shorter list leaves no stale indices
    // behind the children written at 0..n−1.
    rt.SetMember(array, "length", Value(0));
    for (size_t i = 0; i < node.children.size(); ++i)
        rt.SetMember(array, std::to_string(i), Value(node.children[i]));
}

// Walks parent links up from `of`; it is true when `node` is `of` or one of its ancestors. The
// guard stops the walk after a million steps if the parents form a cycle.
bool IsAncestorOrSelf(Object* node, Object* of) {
    size_t guard = 0;
    for (Object* o = of; o && guard < 1000000; o = DataOf(o) ? DataOf(o)->parent : nullptr, ++guard)
        if (o == node)
            return true;
    return false;
}

// Clears the child's parent link before removing it from the parent's list. The link is cleared
// even when the parent holds no node data.
void Detach(Runtime& rt, Object* child) {
    XmlNodeData* data = DataOf(child);
    if (!data || !data->parent)
        return;
    XmlNodeData* parent = DataOf(data->parent);
    data->parent = nullptr;
    if (!parent)
        return;
    auto& kids = parent->children;
    kids.erase(std::remove(kids.begin(), kids.end(), child), kids.end());
    RefreshChildArray(rt, *parent);
}

// Inserts `child` among `parent`'s children at `position`, taking it from its old parent;
// a node never becomes its own descendant.
void InsertChild(Runtime& rt, Object* parent, size_t position, Object* child) {
    XmlNodeData* p = DataOf(parent);
    XmlNodeData* c = DataOf(child);
    // A node cannot be put under itself or under one of its descendants, because that would make a
    // cycle.
    if (!p || !c || IsAncestorOrSelf(child, parent))
        return;
    // A child already under `parent` is not detached. appendChild and insertBefore refuse such a
    // child before they get here.
    if (c->parent && c->parent != parent)
        Detach(rt, child);
    c->parent = parent;
    // The position is clamped, so SIZE_MAX appends at the end.
    position = std::min(position, p->children.size());
    p->children.insert(p->children.begin() + std::ptrdiff_t(position), child);
    RefreshChildArray(rt, *p);
}

// Escapes all five XML entities. It serves text nodes and attribute values alike, so quotes in
// text come out as &quot; and &apos;.
void AppendXmlEscaped(std::string& out, std::string_view text) {
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += ch;
        }
    }
}

// Writes 1 to 4 bytes by range: 0xA0 gives C2 A0. Unescape only passes values up to 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Text nodes print their escaped text. Past kMaxDepth, nesting is cut silently.
void WriteNode(Runtime& rt, Object* node, std::string& out, size_t depth) {
    XmlNodeData* data = DataOf(node);
    if (!data || depth > kMaxDepth)
        return;
    if (data->type != kElementNode) {
        AppendXmlEscaped(out, data->value.value_or(""));
        return;
    }
    // An element with no name, such as a document, prints only its children.
    if (!data->value) {
        for (Object* child : data->children)
            WriteNode(rt, child, out, depth + 1);
        return;
    }
    out += '<';
    out += *data->value;
    // Attributes print in the reverse of their creation order. The parser creates them last to
    // first, so parsed attributes come back in the written order.
    for (const auto& [name, value] : AttributesInOrder(*data)) {
        out += ' ';
        out += name;
        out += "=\"";
        AppendXmlEscaped(out, rt.ToString(value));
        out += '"';
    }
    // A childless element closes itself as "<a />".
    if (data->children.empty()) {
        out += " />";
        return;
    }
    out += '>';
    for (Object* child : data->children)
        WriteNode(rt, child, out, depth + 1);
    out += "</";
    out += *data->value;
    out += '>';
}

// The namespace URI an "xmlns" attribute of the node or an ancestor binds to `prefix`; the
// empty prefix takes any attribute whose name starts with "xmlns".
std::optional<Value> LookupNamespace(Object* node, std::string_view prefix) {
    size_t guard = 0;
    for (Object* o = node; DataOf(o) && guard < 1000000; o = DataOf(o)->parent, ++guard) {
        for (const auto& [name, value] : AttributesInOrder(*DataOf(o))) {
            // Only names that start with "xmlns" are bindings. The nearest node wins, and within
            // one node the AttributesInOrder order decides.
            if (name.compare(0, 5, "xmlns") != 0)
                continue;
            std::string_view rest = std::string_view(name).substr(5);
            // Prefix "a" matches only "xmlns:a"; "xmlnsa" matches nothing except the empty prefix.
            if (prefix.empty() || (!rest.empty() && rest[0] == ':' && rest.substr(1) == prefix))
                return value;
        }
    }
    return std::nullopt;
}

// ---- Parsing -------------------------------------------------------------------------------

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Entities as Flash Player reads them; an unknown one or a lone '&' stays as written.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        size_t semi = text.find(';', i + 1);
        // If no ';' comes within 12 characters of the '&', the '&' is literal and scanning goes on
        // with the next character.
        if (semi == std::string_view::npos || semi - i > 12) {
            out += text[i++];
            continue;
        }
        std::string_view entity = text.substr(i + 1, semi - i - 1);
        bool known = true;
        if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "amp")
            out += '&';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity == "nbsp")
            AppendUtf8(out, 0xA0);
        else if (entity.size() > 1 && entity[0] == '#') {
            // Numeric references must use every digit and give a code point from 1 to 0x10FFFF.
            // "&#65;" and "&#x41;" both give 'A', while "&#0;" or "&#12a;" stay as written.
            bool hex = entity[1] == 'x' || entity[1] == 'X';
            std::string digits(entity.substr(hex ? 2 : 1));
            char* end = nullptr;
            unsigned long c =
                digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            known = !digits.empty() && end && *end == 0 && c > 0 && c <= 0x10FFFF;
            if (known)
                AppendUtf8(out, uint32_t(c));
        } else {
            known = false;
        }
        // Only the '&' is copied and skipped, so the rest of the unknown reference is then read as
        // plain text.
        if (!known) {
            out += text[i++];
            continue;
        }
        i = semi + 1;
    }
    return out;
}

// Parses into a stack of open elements whose bottom is the document; text and new elements are
// appended to the top one. Nodes built before an error stay in the document.
class Parser {
public:
    Parser(Runtime& rt, Object* document, XmlNodeData& doc, bool ignoreWhite)
        : rt_(rt), doc_(doc), ignoreWhite_(ignoreWhite) {
        open_.push_back(document);
    }

    // i_ is never reset, so one Parser reads one text; ParseDocument makes a new Parser for each
    // parse.
    int Parse(std::string_view s) {
        s_ = s;
        while (i_ < s_.size()) {
            int status = s_[i_] == '<' ? Markup() : Text();
            if (status != 0)
                return status;
        }
        // Elements left open, as in "<a><b></b>", give MissingCloseTag once the whole text has
        // been read.
        return open_.size() > 1 ? XmlStatus::MissingCloseTag : XmlStatus::Ok;
    }

private:
    bool At(std::string_view what) const { return s_.substr(i_, what.size()) == what; }

    // Empty runs add nothing. With ignoreWhite, runs of spaces, tabs and line breaks are dropped,
    // CDATA ones included.
    void AddText(std::string text) {
        if (text.empty())
            return;
        if (ignoreWhite_ && std::all_of(text.begin(), text.end(), IsXmlSpace))
            return;
        Object* node = NewXmlNode(rt_, kTextNode, std::move(text));
        InsertChild(rt_, open_.back(), SIZE_MAX, node);
    }

    int Text() {
        // Text runs up to the next '<', or to the end when find returns npos.
        size_t end = std::min(s_.find('<', i_), s_.size());
        AddText(Unescape(s_.substr(i_, end - i_)));
        i_ = end;
        return 0;
    }

    int Markup() {
        // The order matters: "<!--" and "<![CDATA[" must be tested before the generic "<!", or
        // they would be taken as a document type.
        if (At("<!--")) {
            size_t end = s_.find("-->", i_ + 4);
            if (end == std::string_view::npos)
                return XmlStatus::UnterminatedComment;
            i_ = end + 3;
            return 0;
        }
        if (At("<![CDATA[")) {
            size_t end = s_.find("]]>", i_ + 9);
            if (end == std::string_view::npos)
                return XmlStatus::UnterminatedCdata;
            AddText(std::string(s_.substr(i_ + 9, end - i_ - 9)));
            i_ = end + 3;
            return 0;
        }
        if (At("<!")) {
            // A document type, whose internal subset in brackets may hold '>'.
            int brackets = 0;
            size_t j = i_ + 2;
            for (; j < s_.size(); ++j) {
                if (s_[j] == '[')
                    ++brackets;
                else if (s_[j] == ']')
                    --brackets;
                else if (s_[j] == '>' && brackets <= 0)
                    break;
            }
            if (j >= s_.size())
                return XmlStatus::UnterminatedDocType;
            // The whole declaration, from "<!" to ">", is kept; a later one replaces an earlier
            // one.
            doc_.docTypeDecl = std::string(s_.substr(i_, j + 1 - i_));
            i_ = j + 1;
            return 0;
        }
        // Any "<?...?>" is stored as the declaration, and the last one read wins.
        if (At("<?")) {
            size_t end = s_.find("?>", i_ + 2);
            if (end == std::string_view::npos)
                return XmlStatus::UnterminatedXmlDecl;
            doc_.xmlDecl = std::string(s_.substr(i_, end + 2 - i_));
            i_ = end + 2;
            return 0;
        }
        if (At("</")) {
            size_t end = s_.find('>', i_ + 2);
            if (end == std::string_view::npos)
                return XmlStatus::UnterminatedElement;
            std::string_view name = s_.substr(i_ + 2, end - i_ - 2);
            // Trailing spaces are trimmed, so "</a >" closes a.
            while (!name.empty() && IsXmlSpace(name.back()))
                name.remove_suffix(1);
            XmlNodeData* top = DataOf(open_.back());
            // A close tag must match the innermost open name exactly, case included. The document
            // at the bottom of the stack can never be closed.
            if (open_.size() < 2 || !top->value || *top->value != name)
                return XmlStatus::MissingOpenTag;
            open_.pop_back();
            i_ = end + 1;
            return 0;
        }
        return Element();
    }

    // The name runs up to a space, '>' or '/', and an empty name such as "< a>" fails. Each
    // attribute needs '=' and a quoted value, so "<a b>" gives UnterminatedElement.
    int Element() {
        size_t j = i_ + 1;
        while (j < s_.size() && !IsXmlSpace(s_[j]) && s_[j] != '>' && s_[j] != '/')
            ++j;
        std::string name(s_.substr(i_ + 1, j - i_ - 1));
        if (name.empty())
            return XmlStatus::UnterminatedElement;
        std::vector<std::pair<std::string, std::string>> attributes;
        bool empty = false;
        for (;;) {
            while (j < s_.size() && IsXmlSpace(s_[j]))
                ++j;
            if (j >= s_.size())
                return XmlStatus::UnterminatedElement;
            if (s_[j] == '>') {
                ++j;
                break;
            }
            if (s_[j] == '/') {
                if (j + 1 < s_.size() && s_[j + 1] == '>') {
                    empty = true;
                    j += 2;
                    break;
                }
                return XmlStatus::UnterminatedElement;
            }
            size_t nameStart = j;
            while (j < s_.size() && !IsXmlSpace(s_[j]) && s_[j] != '=' && s_[j] != '>' &&
                   s_[j] != '/')
                ++j;
            std::string attribute(s_.substr(nameStart, j - nameStart));
            while (j < s_.size() && IsXmlSpace(s_[j]))
                ++j;
            if (j >= s_.size() || s_[j] != '=')
                return XmlStatus::UnterminatedElement;
            ++j;
            while (j < s_.size() && IsXmlSpace(s_[j]))
                ++j;
            if (j >= s_.size() || (s_[j] != '"' && s_[j] != '\''))
                return XmlStatus::UnterminatedAttribute;
            // The value ends at the next quote of the same kind, so 'it"s' is a whole value.
            size_t close = s_.find(s_[j], j + 1);
            if (close == std::string_view::npos)
                return XmlStatus::UnterminatedAttribute;
            std::string value = Unescape(s_.substr(j + 1, close - j - 1));
            j = close + 1;
            // Of duplicate names the first one is kept: <a x='1' x='2'> keeps x = 1.
            bool duplicate = std::any_of(attributes.begin(), attributes.end(),
                                         [&](const auto& a) { return a.first == attribute; });
            if (!duplicate)
                attributes.emplace_back(std::move(attribute), std::move(value));
        }
        i_ = j;
        Object* node = NewXmlNode(rt_, kElementNode, std::move(name));
        XmlNodeData* data = DataOf(node);
        // Made last to first, so that for..in and printing list them as written.
        for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
            data->attributes->Define(it->first, Value(it->second), rt_.Caseless());
            // Only an attribute named exactly "id" enters the document's idMap, with its value as
            // the key and the node as the value.
            if (it->first == "id" && doc_.idMap)
                doc_.idMap->Define(it->second, Value(node), rt_.Caseless());
        }
        // The node is attached before it may be pushed, so an element cut by the depth limit still
        // stays in the tree.
        InsertChild(rt_, open_.back(), SIZE_MAX, node);
        if (!empty) {
            // Opening more than kMaxDepth elements stops the parse with OutOfMemory.
            if (open_.size() > kMaxDepth)
                return XmlStatus::OutOfMemory;
            open_.push_back(node);
        }
        return 0;
    }

    Runtime& rt_;
    XmlNodeData& doc_;
    bool ignoreWhite_;
    // A view into the caller's text; it is only valid during Parse.
    std::string_view s_;
    size_t i_ = 0;
    std::vector<Object*> open_;
};

Object* NodeObject(const Value& self) {
    Object* o = self.Obj();
    return o && DataOf(o) ? o : nullptr;
}

// Removes the old children from a copy of the list, because Detach edits the list. xmlDecl and
// docTypeDecl from an earlier parse stay until the new text replaces them.
void ParseDocument(Runtime& rt, Object* document, std::string_view text) {
    XmlNodeData* doc = DataOf(document);
    if (!doc)
        return;
    for (Object* child : std::vector<Object*>(doc->children))
        Detach(rt, child);
    doc->status = XmlStatus::Ok;
    // Read as a member, so a value set on the object overrides the prototype's default of false.
    bool ignoreWhite = rt.ToBoolean(rt.GetMember(Value(document), "ignoreWhite"));
    Parser parser(rt, document, *doc, ignoreWhite);
    doc->status = parser.Parse(text);
}

// Gives the object element data with no name, so printing shows only its children, and an idMap
// for the parser to fill. Any earlier host is replaced.
void InitDocument(Runtime& rt, Object* self) {
    auto data = std::make_unique<XmlNodeData>();
    data->type = kElementNode;
    data->document = true;
    data->attributes = rt.NewObject(nullptr);
    data->idMap = rt.NewObject();
    self->host = std::move(data);
}

enum class XmlRequest { Load, Send, SendAndLoad };

// XML.load, send and sendAndLoad: through the movie's loads, whose answer reaches the
// target's onData; send opens the answer in a browser window.
Value XmlLoad(Runtime& rt, const Value& self, Args args, XmlRequest kind) {
    Object* o = self.Obj();
    // Without a URL, load and send return false and sendAndLoad returns undefined.
    if (!o || args.empty() || args[0].IsNullish())
        return kind == XmlRequest::SendAndLoad ? Value() : Value(false);
    FetchRequest fetch;
    fetch.url = rt.ToString(args[0]);
    fetch.method = "GET";
    if (kind != XmlRequest::Load) {
        fetch.method = "POST";
        fetch.contentType = rt.ToString(rt.GetMember(self, "contentType"));
        // The body is the document's string form, and contentType is read from the object or its
        // prototype's default.
        fetch.body = rt.ToString(self);
    }
    if (kind == XmlRequest::Send) {
        std::string window = args.size() > 1 ? rt.ToString(args[1]) : std::string();
        rt.GetMovie().Navigate(fetch, window);
        return Value(true);
    }
    // sendAndLoad delivers the answer to its second argument; load delivers it to the document
    // itself.
    Object* target = kind == XmlRequest::SendAndLoad ? Arg(args, 1).Obj() : o;
    if (!target)
        return Value();
    // Progress is reset before starting: nothing loaded, total unknown (undefined) and loaded
    // false.
    target->Define("_bytesLoaded", Value(0), rt.Caseless(), PropFlag::DontEnum);
    target->Define("_bytesTotal", Value(), rt.Caseless(), PropFlag::DontEnum);
    rt.SetMember(Value(target), "loaded", Value(false));
    Loading::Request request;
    request.kind = Loading::Kind::Data;
    request.loader = target;
    request.fetch = std::move(fetch);
    rt.GetMovie().Loads().Start(std::move(request));
    return Value(true);
}

// Request headers are kept as name, value pairs in the array Flash Player keeps them in.
void AddRequestHeader(Runtime& rt, const Value& self, Args args) {
    Object* o = self.Obj();
    if (!o)
        return;
    Value headers = rt.GetMember(self, "_customHeaders");
    if (!headers.Obj()) {
        headers = Value(rt.NewArray());
        rt.DefineBuiltin(o, "_customHeaders", headers);
    }
    auto push = [&](const Value& v) { rt.CallMethod(headers, "push", {&v, 1}); };
    // An array argument is read in pairs, and an odd last element is ignored: ["a","1","b"] adds
    // only a and 1. A lone argument that is not an array adds nothing.
    if (Object* list = Arg(args, 0).Obj(); list && list->kind == ObjectKind::Array) {
        int n = rt.ToInt(rt.GetMember(Value(list), "length"));
        for (int i = 0; i + 1 < n; i += 2) {
            push(rt.GetMember(Value(list), std::to_string(i)));
            push(rt.GetMember(Value(list), std::to_string(i + 1)));
        }
    } else if (args.size() >= 2) {
        push(args[0]);
        push(args[1]);
    }
}

} // namespace

// Marks every object the node holds so the collector keeps them. An Object field added to
// XmlNodeData must also be marked here.
void XmlNodeData::Trace(const std::function<void(Cell*)>& mark) const {
    mark(parent);
    for (Object* child : children)
        mark(child);
    mark(attributes);
    mark(childArray);
    mark(idMap);
    if (Object* o = loaded.Obj())
        mark(o);
}

Object* NewXmlNode(Runtime& rt, int type, std::optional<std::string> value) {
    Object* proto = rt.objectProto;
    if (auto it = rt.nativeRoots.find("XMLNode"); it != rt.nativeRoots.end())
        if (Object* p = rt.GetMember(Value(it->second), "prototype").Obj())
            proto = p;
    Object* node = rt.NewObject(proto);
    auto data = std::make_unique<XmlNodeData>();
    data->type = type;
    data->value = std::move(value);
    data->attributes = rt.NewObject(nullptr);
    node->host = std::move(data);
    return node;
}

bool IsXmlNode(const Object* object) {
    return DataOf(object) != nullptr;
}

// A document's stored declarations are put before its tree exactly as kept, with no separator.
std::string XmlToString(Runtime& rt, Object* node) {
    std::string out;
    XmlNodeData* data = DataOf(node);
    if (!data)
        return out;
    if (data->document) {
        if (data->xmlDecl)
            out += *data->xmlDecl;
        if (data->docTypeDecl)
            out += *data->docTypeDecl;
    }
    WriteNode(rt, node, out, 0);
    return out;
}

void ParseXmlInto(Runtime& rt, Object* document, std::string_view text) {
    ParseDocument(rt, document, text);
}

void InstallXml(Runtime& rt) {
    // Flash Player lists these properties in for..in, in the reverse of this order.
    auto define = [&rt](Object* on, std::string_view name, NativeFn fn) {
        rt.DefineMethod(on, name, std::move(fn));
        on->Find(name, rt.Caseless())->flags = 0;
    };
    auto property = [&rt](Object* on, std::string_view name, NativeFn get, NativeFn set) {
        rt.DefineAccessor(on, name, std::move(get), std::move(set));
        on->Find(name, rt.Caseless())->flags = 0;
    };
    // Wraps a reader so that it returns undefined when `this` is not an XML node.
    auto getter = [](auto read) -> NativeFn {
        return [read](Runtime& rt, const Value& self, Args) -> Value {
            XmlNodeData* data = DataOf(self);
            return data ? read(rt, self.Obj(), *data) : Value();
        };
    };

    // ---- XMLNode ----
    Object* nodeProto = rt.NewObject();
    Object* xmlNode = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            // With fewer than two arguments, the object gets no node data, so it is not a node.
            if (args.size() < 2)
                return self;
            // The type keeps only its low 8 bits: 257 becomes 1.
            int type = int(uint8_t(rt.ToInt(args[0])));
            std::string value = rt.ToString(args[1]);
            Object* o = self.Obj();
            // Called on a node or a clip, or with no object, it makes a fresh node; otherwise
            // `this` becomes the node.
            if (!o || IsXmlNode(o) || o->kind == ObjectKind::Clip)
                return Value(NewXmlNode(rt, type, std::move(value)));
            auto data = std::make_unique<XmlNodeData>();
            data->type = type;
            data->value = std::move(value);
            data->attributes = rt.NewObject(nullptr);
            o->host = std::move(data);
            return self;
        },
        nodeProto);
    rt.DefineBuiltin(rt.global, "XMLNode", Value(xmlNode));
    rt.nativeRoots["XMLNode"] = xmlNode;

    // Copies type, value and the non-accessor attributes with their flags. A deep copy stops
    // silently at kMaxDepth. The copy is a plain node, never a document.
    define(nodeProto, "cloneNode", [](Runtime& rt, const Value& self, Args args) {
        std::function<Object*(Object*, bool, size_t)> clone = [&](Object* from, bool deep,
                                                                  size_t depth) -> Object* {
            XmlNodeData* d = DataOf(from);
            Object* copy = NewXmlNode(rt, d->type, d->value);
            XmlNodeData* c = DataOf(copy);
            if (d->attributes)
                d->attributes->ForEach([&](const Property& p) {
                    if (!p.IsAccessor())
                        c->attributes->Define(p.name, p.value, rt.Caseless(), p.flags);
                });
            if (deep && depth < kMaxDepth)
                for (Object* child : d->children)
                    InsertChild(rt, copy, c->children.size(), clone(child, true, depth + 1));
            return copy;
        };
        Object* node = NodeObject(self);
        if (!node)
            return Value();
        return Value(clone(node, rt.ToBoolean(Arg(args, 0)), 0));
    });
    define(nodeProto, "removeNode", [](Runtime& rt, const Value& self, Args) {
        if (Object* node = NodeObject(self))
            Detach(rt, node);
        return Value();
    });
    define(nodeProto, "insertBefore", [](Runtime& rt, const Value& self, Args args) {
        Object* node = NodeObject(self);
        Object* child = Arg(args, 0).Obj();
        Object* before = Arg(args, 1).Obj();
        // A child that is already under this node is refused, so insertBefore cannot reorder
        // children.
        if (!node || !DataOf(child) || !DataOf(before) || DataOf(child)->parent == node)
            return Value();
        auto& kids = DataOf(node)->children;
        auto at = std::find(kids.begin(), kids.end(), before);
        // Nothing happens unless `before` is currently a child of this node.
        if (at != kids.end())
            InsertChild(rt, node, size_t(at - kids.begin()), child);
        return Value();
    });
    define(nodeProto, "appendChild", [](Runtime& rt, const Value& self, Args args) {
        Object* node = NodeObject(self);
        Object* child = Arg(args, 0).Obj();
        // Takes the child from any other parent; a child already under this node stays where it
        // is.
        if (node && DataOf(child) && DataOf(child)->parent != node)
            InsertChild(rt, node, DataOf(node)->children.size(), child);
        return Value();
    });
    define(nodeProto, "hasChildNodes", [](Runtime&, const Value& self, Args) {
        Object* node = NodeObject(self);
        return node ? Value(!DataOf(node)->children.empty()) : Value();
    });
    define(nodeProto, "toString", [](Runtime& rt, const Value& self, Args) {
        Object* node = NodeObject(self);
        return Value(node ? XmlToString(rt, node) : std::string());
    });
    define(nodeProto, "getNamespaceForPrefix", [](Runtime& rt, const Value& self, Args args) {
        Object* node = NodeObject(self);
        if (!node || args.empty())
            return Value();
        auto uri = LookupNamespace(node, rt.ToString(args[0]));
        // Gives null when no xmlns binding is found.
        return uri ? *uri : Value::Null();
    });
    // Searches from this node up for the first xmlns attribute whose value equals the URI:
    // "xmlns:a" gives "a", and any other xmlns name gives "".
    define(nodeProto, "getPrefixForNamespace", [](Runtime& rt, const Value& self, Args args) {
        Object* node = NodeObject(self);
        if (!node || args.empty())
            return Value();
        std::string uri = rt.ToString(args[0]);
        size_t guard = 0;
        for (Object* o = node; o && guard < 1000000; o = DataOf(o)->parent, ++guard) {
            for (const auto& [name, value] : AttributesInOrder(*DataOf(o))) {
                if (rt.ToString(value) != uri || name.compare(0, 5, "xmlns") != 0)
                    continue;
                std::string rest = name.substr(5);
                return !rest.empty() && rest[0] == ':' ? Value(rest.substr(1)) : Value("");
            }
        }
        return Value::Null();
    });
    property(nodeProto, "attributes",
             getter([](Runtime&, Object*, XmlNodeData& d) { return OrNull(d.attributes); }), {});
    // The array is made on first read and kept in step by RefreshChildArray, so script edits to it
    // are overwritten at the next change of children.
    property(nodeProto, "childNodes", getter([](Runtime& rt, Object*, XmlNodeData& d) {
                 if (!d.childArray) {
                     d.childArray = rt.NewArray();
                     RefreshChildArray(rt, d);
                 }
                 return Value(d.childArray);
             }),
             {});
    property(nodeProto, "firstChild", getter([](Runtime&, Object*, XmlNodeData& d) {
                 return d.children.empty() ? Value::Null() : Value(d.children.front());
             }),
             {});
    property(nodeProto, "lastChild", getter([](Runtime&, Object*, XmlNodeData& d) {
                 return d.children.empty() ? Value::Null() : Value(d.children.back());
             }),
             {});
    // Finds this node among its parent's children and steps by ±1; it gives null at either end or
    // with no parent.
    auto sibling = [getter](int step) {
        return getter([step](Runtime&, Object* node, XmlNodeData& d) {
            XmlNodeData* parent = DataOf(d.parent);
            if (!parent)
                return Value::Null();
            auto& kids = parent->children;
            auto at = std::find(kids.begin(), kids.end(), node);
            if (at == kids.end())
                return Value::Null();
            int64_t j = int64_t(at - kids.begin()) + step;
            return j >= 0 && j < int64_t(kids.size()) ? Value(kids[size_t(j)]) : Value::Null();
        });
    };
    property(nodeProto, "nextSibling", sibling(1), {});
    NativeFn setNameOrValue = [](Runtime& rt, const Value& self, Args args) -> Value {
        // Both set the one string of the node: an element's name, a text node's text.
        XmlNodeData* data = DataOf(self);
        // An undefined argument is ignored, and any other value is stored as its string.
        if (data && !args.empty() && !args[0].IsUndefined())
            data->value = rt.ToString(args[0]);
        return Value();
    };
    // A text node's nodeName is null, yet setting nodeName changes its text, because both
    // accessors write the same field.
    property(nodeProto, "nodeName", getter([](Runtime&, Object*, XmlNodeData& d) {
                 return d.type == kElementNode ? OrNull(d.value) : Value::Null();
             }),
             setNameOrValue);
    property(nodeProto, "nodeType",
             getter([](Runtime&, Object*, XmlNodeData& d) { return Value(double(d.type)); }), {});
    property(nodeProto, "nodeValue", getter([](Runtime&, Object*, XmlNodeData& d) {
                 return d.type == kElementNode ? Value::Null() : OrNull(d.value);
             }),
             setNameOrValue);
    property(nodeProto, "parentNode",
             getter([](Runtime&, Object*, XmlNodeData& d) { return OrNull(d.parent); }), {});
    property(nodeProto, "previousSibling", sibling(-1), {});
    // An unprefixed element gives "", and a text node gives null.
    property(nodeProto, "prefix", getter([](Runtime&, Object*, XmlNodeData& d) {
                 if (d.type != kElementNode || !d.value)
                     return Value::Null();
                 auto [prefix, local] = SplitName(*d.value);
                 return Value(prefix);
             }),
             {});
    property(nodeProto, "localName", getter([](Runtime&, Object*, XmlNodeData& d) {
                 if (d.type != kElementNode || !d.value)
                     return Value::Null();
                 auto [prefix, local] = SplitName(*d.value);
                 return Value(local);
             }),
             {});
    property(nodeProto, "namespaceURI", getter([](Runtime&, Object* node, XmlNodeData& d) {
                 if (d.type != kElementNode || !d.value)
                     return Value::Null();
                 auto [prefix, local] = SplitName(*d.value);
                 auto uri = LookupNamespace(node, prefix);
                 // With no binding in scope the URI is "", not null.
                 return uri ? *uri : Value("");
             }),
             {});

    // ---- XML ----
    Object* xmlProto = rt.NewObject(nodeProto);
    Object* xml = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Object* o = self.Obj();
            // Called as a function or on a clip, it makes a new object with XML.prototype, falling
            // back to objectProto.
            if (!o || o->kind == ObjectKind::Clip) {
                Object* proto = rt.nativeRoots["XML.prototype"];
                o = rt.NewObject(proto ? proto : rt.objectProto);
            }
            InitDocument(rt, o);
            if (!args.empty())
                ParseDocument(rt, o, rt.ToString(args[0]));
            return Value(o);
        },
        xmlProto);
    rt.DefineBuiltin(rt.global, "XML", Value(xml));
    rt.nativeRoots["XML.prototype"] = xmlProto;

    // Accepts only objects set up by InitDocument.
    auto document = [](const Value& self) -> XmlNodeData* {
        XmlNodeData* d = DataOf(self);
        return d && d->document ? d : nullptr;
    };
    // The new node belongs to no tree until it is appended.
    define(xmlProto, "createElement", [document](Runtime& rt, const Value& self, Args args) {
        if (!document(self) || args.empty())
            return Value();
        return Value(NewXmlNode(rt, kElementNode, rt.ToString(args[0])));
    });
    define(xmlProto, "createTextNode", [document](Runtime& rt, const Value& self, Args args) {
        if (!document(self) || args.empty())
            return Value();
        return Value(NewXmlNode(rt, kTextNode, rt.ToString(args[0])));
    });
    define(xmlProto, "parseXML", [document](Runtime& rt, const Value& self, Args args) {
        if (!document(self))
            return Value();
        // With no argument, only the children are removed; status and the declarations stay.
        if (args.empty()) {
            for (Object* child : std::vector<Object*>(document(self)->children))
                Detach(rt, child);
            return Value();
        }
        ParseDocument(rt, self.Obj(), rt.ToString(args[0]));
        return Value();
    });
    define(xmlProto, "load", [](Runtime& rt, const Value& self, Args args) {
        return XmlLoad(rt, self, args, XmlRequest::Load);
    });
    define(xmlProto, "send", [](Runtime& rt, const Value& self, Args args) {
        return XmlLoad(rt, self, args, XmlRequest::Send);
    });
    define(xmlProto, "sendAndLoad", [](Runtime& rt, const Value& self, Args args) {
        return XmlLoad(rt, self, args, XmlRequest::SendAndLoad);
    });
    // A no-op default that scripts replace.
    define(xmlProto, "onLoad", [](Runtime&, const Value&, Args) { return Value(); });
    // An undefined source means the load failed, so onLoad gets false. Otherwise the text is
    // parsed, loaded is set and onLoad gets true. Each call goes through CallMethod, so a script's
    // own parseXML or onLoad runs instead.
    define(xmlProto, "onData", [](Runtime& rt, const Value& self, Args args) {
        Value src = Arg(args, 0);
        if (src.IsUndefined()) {
            Value no(false);
            rt.CallMethod(self, "onLoad", {&no, 1});
            return Value();
        }
        Value text(rt.ToString(src));
        rt.CallMethod(self, "parseXML", {&text, 1});
        rt.SetMember(self, "loaded", Value(true));
        Value yes(true);
        rt.CallMethod(self, "onLoad", {&yes, 1});
        return Value();
    });
    define(xmlProto, "getBytesLoaded",
           [](Runtime& rt, const Value& self, Args) { return rt.GetMember(self, "_bytesLoaded"); });
    define(xmlProto, "getBytesTotal",
           [](Runtime& rt, const Value& self, Args) { return rt.GetMember(self, "_bytesTotal"); });
    define(xmlProto, "addRequestHeader", [](Runtime& rt, const Value& self, Args args) {
        AddRequestHeader(rt, self, args);
        return Value();
    });
    // The default body type for send and sendAndLoad; an object can override it with its own
    // member.
    rt.DefineBuiltin(xmlProto, "contentType", Value("application/x-www-form-urlencoded"), 0);
    property(
        xmlProto, "docTypeDecl",
        [document](Runtime&, const Value& self, Args) {
            XmlNodeData* d = document(self);
            return d && d->docTypeDecl ? Value(*d->docTypeDecl) : Value();
        },
        [document](Runtime& rt, const Value& self, Args args) {
            if (XmlNodeData* d = document(self))
                d->docTypeDecl = rt.ToString(Arg(args, 0));
            return Value();
        });
    // The default that ParseDocument reads when the object sets none.
    rt.DefineBuiltin(xmlProto, "ignoreWhite", Value(false), 0);
    property(
        xmlProto, "loaded",
        [document](Runtime&, const Value& self, Args) {
            XmlNodeData* d = document(self);
            // Non-documents read undefined; the stored value is kept alive by XmlNodeData::Trace.
            return d ? d->loaded : Value();
        },
        [document](Runtime&, const Value& self, Args args) {
            if (XmlNodeData* d = document(self))
                d->loaded = Arg(args, 0);
            return Value();
        });
    property(
        xmlProto, "status",
        [document](Runtime&, const Value& self, Args) {
            XmlNodeData* d = document(self);
            return d ? Value(double(d->status)) : Value();
        },
        [document](Runtime& rt, const Value& self, Args args) {
            // Scripts may overwrite the parse status with any integer.
            if (XmlNodeData* d = document(self))
                d->status = rt.ToInt(Arg(args, 0));
            return Value();
        });
    property(
        xmlProto, "xmlDecl",
        [document](Runtime&, const Value& self, Args) {
            XmlNodeData* d = document(self);
            return d && d->xmlDecl ? Value(*d->xmlDecl) : Value();
        },
        [document](Runtime& rt, const Value& self, Args args) {
            if (XmlNodeData* d = document(self))
                d->xmlDecl = rt.ToString(Arg(args, 0));
            return Value();
        });
    // Defined without the `property` helper, so it keeps the flags DefineAccessor gives it. With
    // no setter, the map cannot be replaced.
    rt.DefineAccessor(xmlProto, "idMap",
                      [document](Runtime&, const Value& self, Args) {
                          XmlNodeData* d = document(self);
                          return d ? OrNull(d->idMap) : Value();
                      },
                      {});
}

} // namespace core::avm1
