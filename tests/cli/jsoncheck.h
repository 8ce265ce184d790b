#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Just enough JSON for the tool's tests: a parser, and a check against the parts of JSON Schema
// the tool's schema uses (type, properties, required, additionalProperties: false, items, enum,
// oneOf, $ref into $defs; a type list such as ["number", "null"] for a null union).
namespace tarvex::test::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value>;

struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>,
                 std::shared_ptr<Object>>
        data;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(data); }
    const double* Number() const { return std::get_if<double>(&data); }
    const std::string* String() const { return std::get_if<std::string>(&data); }
    const Array* AsArray() const;
    const Object* AsObject() const;
    // The member `key` of an object; nullptr when this is no object or has no such member.
    const Value* Member(const std::string& key) const;

    friend bool operator==(const Value& a, const Value& b);
};

// The value `text` holds (surrounding white space allowed); nothing when it is not JSON.
std::optional<Value> Parse(const std::string& text);

// Where `value` breaks `schema`, one line each ("$.records[0].no: not an integer"); empty when
// it fits.
std::vector<std::string> Violations(const Value& schema, const Value& value);

}  // namespace tarvex::test::json
