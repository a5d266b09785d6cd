/*
 * Parses the corpus's TOML subset by recursive descent into a tree of Table and Array values owned
 * through shared_ptr. Parse runs a Parser that moves a position and a line counter through the
 * text and throws ParseError on the first problem. Parse catches that error and prefixes the line
 * reached. The Parser keeps three pointer sets: tables opened by [headers], inline tables, and
 * arrays made by [[headers]]. Descend and Header consult these sets to refuse redefinitions, and
 * Value's accessors and Find read the finished tree.
 */
#include "Toml.h"

#include <cmath>
#include <set>

namespace toml {

const Table* Value::AsTable() const {
    auto* p = std::get_if<std::shared_ptr<Table>>(&data);
    return p ? p->get() : nullptr;
}
const Array* Value::AsArray() const {
    auto* p = std::get_if<std::shared_ptr<Array>>(&data);
    return p ? p->get() : nullptr;
}
const std::string* Value::AsString() const {
    return std::get_if<std::string>(&data);
}
// Integers convert to double, e.g. 3 gives 3.0; booleans and strings give no number.
std::optional<double> Value::AsNumber() const {
    if (auto* i = std::get_if<int64_t>(&data))
        return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&data))
        return *d;
    return std::nullopt;
}
std::optional<bool> Value::AsBool() const {
    if (auto* b = std::get_if<bool>(&data))
        return *b;
    return std::nullopt;
}

// Each segment must name a table to go further. When a middle segment holds a non-table, the next
// step finds t null and returns nullptr. An empty path also yields nullptr, and arrays are never
// entered.
const Value* Find(const Table& table, const std::vector<std::string>& path) {
    const Table* t = &table;
    const Value* v = nullptr;
    for (const auto& key : path) {
        if (!t)
            return nullptr;
        auto it = t->find(key);
        if (it == t->end())
            return nullptr;
        v = &it->second;
        t = v->AsTable();
    }
    return v;
}

namespace {

struct ParseError {
    std::string what;
};

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    // Key-value lines go into the table of the most recent header, or into root before any header,
    // and every statement must end its line.
    void Document(Table& root) {
        Table* current = &root;
        while (true) {
            SkipBlankLines();
            if (AtEnd())
                break;
            if (Peek() == '[') {
                current = Header(root);
            } else {
                KeyValue(*current);
            }
            EndOfLine();
        }
    }

    int Line() const { return line_; }

private:
    bool AtEnd() const { return pos_ >= s_.size(); }
    // Past the end Peek returns '\0', so lookahead needs no bounds checks.
    char Peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    // Next does no bounds check and is meant only where AtEnd is false. It counts each consumed
    // '\n', so Line reports where parsing stopped.
    char Next() {
        char c = s_[pos_++];
        if (c == '\n')
            ++line_;
        return c;
    }
    [[noreturn]] void Fail(const std::string& what) { throw ParseError{what}; }

    void SkipSpaces() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t'))
            Next();
    }
    void SkipComment() {
        if (Peek() == '#')
            while (!AtEnd() && Peek() != '\n')
                Next();
    }
    // Spaces, comments and line breaks (between array items and between statements).
    void SkipBlankLines() {
        // Loops because blank lines and comment lines can follow each other in any order; a lone
        // '\r' is consumed like a line break.
        while (!AtEnd()) {
            SkipSpaces();
            SkipComment();
            if (Peek() == '\r' || Peek() == '\n')
                Next();
            else
                break;
        }
    }
    // Accepts a trailing comment, "\r\n", "\n", or the end of the text without a final newline;
    // anything else after a statement fails.
    void EndOfLine() {
        SkipSpaces();
        SkipComment();
        if (Peek() == '\r')
            Next();
        if (AtEnd())
            return;
        if (Peek() != '\n')
            Fail("unexpected text after a value");
        Next();
    }

    static bool IsBareKeyChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    }

    std::string SimpleKey() {
        SkipSpaces();
        // Quoted keys go through String, so escapes apply and they may hold characters a bare key
        // may not.
        if (Peek() == '"' || Peek() == '\'')
            return String();
        std::string key;
        while (!AtEnd() && IsBareKeyChar(Peek()))
            key += Next();
        // An empty bare key, as in a line starting with '=', is refused.
        if (key.empty())
            Fail("a key is missing");
        return key;
    }
    std::vector<std::string> DottedKey() {
        std::vector<std::string> parts{SimpleKey()};
        SkipSpaces();
        // Spaces may surround the dots, so "a . b" gives the parts a and b.
        while (Peek() == '.') {
            Next();
            parts.push_back(SimpleKey());
            SkipSpaces();
        }
        return parts;
    }

    // The table a key path leads to from start, created where missing. Arrays of tables
    // lead into their last element.
    Table* Descend(Table* start, const std::vector<std::string>& path, size_t count) {
        // Follows the first count segments. For "a.b.c = 1" at the root, KeyValue passes count 2,
        // and missing tables a and b are created. Tables created here are not added to defined_,
        // so a later [a] header may still claim one of them once.
        Table* t = start;
        for (size_t i = 0; i < count; ++i) {
            auto it = t->find(path[i]);
            if (it == t->end()) {
                auto child = std::make_shared<Table>();
                Table* raw = child.get();
                (*t)[path[i]] = Value{child};
                t = raw;
                continue;
            }
            if (auto* tab = std::get_if<std::shared_ptr<Table>>(&it->second.data)) {
                // An inline table is complete as written; neither dotted keys nor headers may add
                // to it.
                if (sealed_.count(tab->get()))
                    Fail("inline table '" + path[i] + "' extended");
                t = tab->get();
            } else if (auto* arr = std::get_if<std::shared_ptr<Array>>(&it->second.data);
                       arr && tableArrays_.count(arr->get()) && !(*arr)->empty()) {
                // Every element of an array made by [[headers]] is a table, so the back element
                // can be taken as one.
                t = std::get<std::shared_ptr<Table>>((*arr)->back().data).get();
            } else {
                // Scalars, and arrays written as values, cannot hold keys.
                Fail("key '" + path[i] + "' is not a table");
            }
        }
        return t;
    }

    Table* Header(Table& root) {
        Next(); // [
        bool arrayOfTables = Peek() == '[';
        if (arrayOfTables)
            Next();
        auto path = DottedKey();
        // A [[ header needs both closing brackets.
        if (Next() != ']' || (arrayOfTables && (AtEnd() || Next() != ']')))
            Fail("table header not closed");
        // All segments but the last are walked from the root, creating tables as needed; the last
        // segment names the table being opened.
        Table* parent = Descend(&root, path, path.size() - 1);
        const std::string& last = path.back();
        auto it = parent->find(last);
        if (arrayOfTables) {
            std::shared_ptr<Array> array;
            // The first [[x]] creates the array and records it as an array of tables. Each further
            // [[x]] appends a fresh table, which becomes the current table.
            if (it == parent->end()) {
                array = std::make_shared<Array>();
                tableArrays_.insert(array.get());
                (*parent)[last] = Value{array};
            } else {
                auto* arr = std::get_if<std::shared_ptr<Array>>(&it->second.data);
                if (!arr || !tableArrays_.count(arr->get()))
                    Fail("'" + last + "' is not an array of tables");
                array = *arr;
            }
            auto table = std::make_shared<Table>();
            array->push_back(Value{table});
            return table.get();
        }
        if (it == parent->end()) {
            auto table = std::make_shared<Table>();
            (*parent)[last] = Value{table};
            defined_.insert(table.get());
            return table.get();
        }
        auto* tab = std::get_if<std::shared_ptr<Table>>(&it->second.data);
        // A table reached implicitly may be opened by one header. For example, after [a.b] a
        // single [a] is accepted and a second one fails. A header naming an inline table or a
        // non-table also fails.
        if (!tab || defined_.count(tab->get()) || sealed_.count(tab->get()))
            Fail("table '" + last + "' defined twice");
        defined_.insert(tab->get());
        return tab->get();
    }

    void KeyValue(Table& table) {
        auto path = DottedKey();
        SkipSpaces();
        if (AtEnd() || Next() != '=')
            Fail("'=' expected after a key");
        SkipSpaces();
        // The value is parsed before the key's tables are descended, so a bad value fails before
        // any table is created.
        Value value = ParseValue();
        Table* target = Descend(&table, path, path.size() - 1);
        // emplace keeps the first value and reports false for a key already present, which is
        // refused as a duplicate.
        if (!target->emplace(path.back(), std::move(value)).second)
            Fail("key '" + path.back() + "' defined twice");
    }

    Value ParseValue() {
        char c = Peek();
        if (c == '"' || c == '\'')
            return Value{String()};
        if (c == '[')
            return Value{ArrayValue()};
        if (c == '{')
            return Value{InlineTable()};
        // Booleans match by prefix. Trailing text, as in "trueish", is left to fail in EndOfLine
        // or at the array and inline table separators.
        if (s_.compare(pos_, 4, "true") == 0) {
            pos_ += 4;
            return Value{true};
        }
        if (s_.compare(pos_, 5, "false") == 0) {
            pos_ += 5;
            return Value{false};
        }
        return Number();
    }

    std::string String() {
        char quote = Next();
        // Three quotes in a row open a multi-line string, which is refused; an empty string ""
        // passes because only one more quote follows.
        if (Peek() == quote && Peek(1) == quote)
            Fail("multi-line strings are not supported");
        std::string out;
        while (true) {
            // A string must close on its own line.
            if (AtEnd() || Peek() == '\n')
                Fail("string not closed");
            char c = Next();
            if (c == quote)
                return out;
            // Literal strings, in single quotes, keep backslashes as ordinary characters.
            if (c != '\\' || quote == '\'') {
                out += c;
                continue;
            }
            if (AtEnd())
                Fail("string not closed");
            char e = Next();
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'u':
            case 'U':
                AppendUtf8(out, HexDigits(e == 'u' ? 4 : 8));
                break;
            default:
                Fail(std::string("unknown escape \\") + e);
            }
        }
    }
    uint32_t HexDigits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            char c = AtEnd() ? '\0' : Next();
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0)
                Fail("bad unicode escape");
            v = v * 16 + d;
        }
        return v;
    }
    // Encodes one code point in one to four bytes; e.g. 0xE9 gives 0xC3 0xA9.
    static void AppendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    Value Number() {
        std::string text;
        // Collects every character that can appear in a decimal, hex, octal, binary, inf or nan
        // literal, dropping underscores, so "1_000" becomes "1000". The checks below decide
        // whether the collected text is a number.
        while (!AtEnd()) {
            char c = Peek();
            if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                c == 'E' || c == '_' || c == 'x' || c == 'o' || c == 'b' ||
                (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'i' || c == 'n') {
                if (c != '_')
                    text += c;
                Next();
            } else {
                break;
            }
        }
        if (text.empty())
            Fail("a value is missing");
        std::string body = text;
        bool negative = false;
        // The sign is stripped and applied after conversion; nan ignores it.
        if (body[0] == '+' || body[0] == '-') {
            negative = body[0] == '-';
            body.erase(0, 1);
        }
        if (body == "inf")
            return Value{negative ? -INFINITY : INFINITY};
        if (body == "nan")
            return Value{NAN};
        try {
            size_t used = 0;
            // Prefixed integers: "0x1F" converts "1F" in base 16 to 31, "0o17" gives 15 and
            // "0b101" gives 5.
            if (body.size() > 2 && body[0] == '0' &&
                (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
                int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
                int64_t v = std::stoll(body.substr(2), &used, base);
                if (used != body.size() - 2)
                    Fail("bad number '" + text + "'");
                return Value{negative ? -v : v};
            }
            // Text with no '.', 'e' or 'E' is an integer. The used count catches trailing letters,
            // e.g. "12ab" stops after 2 of 4 characters.
            if (body.find_first_of(".eE") == std::string::npos) {
                int64_t v = std::stoll(body, &used, 10);
                if (used != body.size())
                    Fail("bad number '" + text + "'");
                return Value{negative ? -v : v};
            }
            double v = std::stod(body, &used);
            if (used != body.size())
                Fail("bad number '" + text + "'");
            return Value{negative ? -v : v};
        } catch (const std::logic_error&) {
            Fail("bad value '" + text + "'");
        }
    }

    std::shared_ptr<Array> ArrayValue() {
        Next(); // [
        auto array = std::make_shared<Array>();
        while (true) {
            // Line breaks and comments may sit between items, and a trailing comma is accepted: in
            // [1, 2,] the loop finds ']' right after the comma.
            SkipBlankLines();
            if (AtEnd())
                Fail("array not closed");
            if (Peek() == ']') {
                Next();
                return array;
            }
            array->push_back(ParseValue());
            SkipBlankLines();
            if (Peek() == ',') {
                Next();
            } else if (Peek() != ']') {
                Fail("',' or ']' expected in an array");
            }
        }
    }

    std::shared_ptr<Table> InlineTable() {
        Next(); // {
        auto table = std::make_shared<Table>();
        // An empty {} is sealed at once.
        SkipBlankLines();
        if (Peek() == '}') {
            Next();
            sealed_.insert(table.get());
            return table;
        }
        while (true) {
            SkipBlankLines();
            KeyValue(*table);
            SkipBlankLines();
            if (AtEnd())
                Fail("inline table not closed");
            char c = Next();
            if (c == '}')
                break;
            if (c != ',')
                Fail("',' or '}' expected in an inline table");
        }
        // Sealing only after all entries are read lets dotted keys inside the same braces build
        // nested tables through Descend first.
        sealed_.insert(table.get());
        return table;
    }

    // A reference: the text must outlive the Parser, as it does within Parse.
    const std::string& s_;
    size_t pos_ = 0;
    int line_ = 1;
    // The sets hold raw pointers that stay valid because the shared_ptrs in the tree own those
    // tables and arrays.
    std::set<const Table*> defined_;     // by a [header]
    std::set<const Table*> sealed_;      // inline tables, complete as written
    std::set<const Array*> tableArrays_; // made by [[headers]]
};

} // namespace

bool Parse(const std::string& text, Table& out, std::string& error) {
    Parser parser(text);
    Table result;
    try {
        // Parsing fills a local table and moves it into out only on success, so out is untouched
        // when an error is reported.
        parser.Document(result);
    } catch (const ParseError& e) {
        error = "line " + std::to_string(parser.Line()) + ": " + e.what;
        return false;
    }
    out = std::move(result);
    return true;
}

} // namespace toml
