#pragma once
// A reader for the TOML that the corpus's test.toml files use: comments, bare, quoted and
// dotted keys, basic and literal strings, integers, floats, booleans, arrays, inline tables,
// [tables] and [[arrays of tables]]. Dates and multi-line strings are not needed and are
// reported as errors, as are duplicate keys and redefined tables.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace toml {

struct Value;
using Table = std::map<std::string, Value>;
using Array = std::vector<Value>;

struct Value {
    std::variant<bool, int64_t, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Table>>
        data;

    const Table* AsTable() const;
    const Array* AsArray() const;
    const std::string* AsString() const;
    std::optional<double> AsNumber() const; // integers and floats
    std::optional<bool> AsBool() const;
};

// Parses a whole document. False with "line N: reason" in error when it is not valid.
bool Parse(const std::string& text, Table& out, std::string& error);

// Looks up a dotted path of plain key segments ("player_options.with_renderer").
const Value* Find(const Table& table, const std::vector<std::string>& path);

} // namespace toml
