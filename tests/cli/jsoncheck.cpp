/*
 * Turns JSON text into a tree of values and compares such a tree with a schema that is itself a
 * parsed tree. Parsing is recursive descent over one shared position: a failure at any depth
 * returns nothing, and the callers pass that up until the whole parse fails. Checking walks schema
 * and value together and collects messages instead of stopping at the first. The schema is taken
 * to be well formed, since its keywords are read without checking their own types.
 */
#include "cli/jsoncheck.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tarvex::test::json {

// The pointer is borrowed: it stays valid only while some Value still shares the array. Copying a
// Value copies the shared pointer, not the elements.
const Array* Value::AsArray() const {
    const auto* array = std::get_if<std::shared_ptr<Array>>(&data);
    return array != nullptr ? array->get() : nullptr;
}

const Object* Value::AsObject() const {
    const auto* object = std::get_if<std::shared_ptr<Object>>(&data);
    return object != nullptr ? object->get() : nullptr;
}

const Value* Value::Member(const std::string& key) const {
    const Object* object = AsObject();
    if (object == nullptr) return nullptr;
    const auto found = object->find(key);
    return found != object->end() ? &found->second : nullptr;
}

// Arrays and objects are compared by content, because the variant alone would compare their shared
// pointers by address and call two separately parsed [1] different. Values of different kinds fall
// through to the variant, which finds them unequal.
bool operator==(const Value& a, const Value& b) {
    if (a.AsArray() != nullptr && b.AsArray() != nullptr) return *a.AsArray() == *b.AsArray();
    if (a.AsObject() != nullptr && b.AsObject() != nullptr) return *a.AsObject() == *b.AsObject();
    return a.data == b.data;
}

namespace {

class Parser {
  public:
    explicit Parser(const std::string& text) : m_text(text) {}

    // One value must use up the whole text apart from white space, so "1 2" fails on the leftover
    // 2.
    std::optional<Value> Document() {
        auto value = Next();
        Skip();
        if (!value || m_at != m_text.size()) return std::nullopt;
        return value;
    }

  private:
    void Skip() {
        while (m_at < m_text.size() && std::strchr(" \t\r\n", m_text[m_at]) != nullptr) ++m_at;
    }
    // Moves past c only when it is the next character after white space; otherwise c's place is
    // left for another try. The list loops rely on this to test for a comma and then for the
    // closing bracket.
    bool Take(char c) {
        Skip();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word: "nullx" matches here and fails later, when the
    // caller meets the x. The position must not be past the end of the text, which Next checks
    // first.
    bool Word(const char* word) {
        if (m_text.compare(m_at, std::strlen(word), word) != 0) return false;
        m_at += std::strlen(word);
        return true;
    }

    // The first character decides the kind. Whatever matches nothing else goes to NumberValue,
    // which rejects it if it has no digits, so a stray "]" or letter ends there.
    std::optional<Value> Next() {
        Skip();
        if (m_at >= m_text.size()) return std::nullopt;
        const char c = m_text[m_at];
        if (c == '{') return ObjectValue();
        if (c == '[') return ArrayValue();
        if (c == '"') {
            auto text = StringValue();
            return text ? std::optional(Value{*text}) : std::nullopt;
        }
        if (Word("null")) return Value{nullptr};
        if (Word("true")) return Value{true};
        if (Word("false")) return Value{false};
        return NumberValue();
    }

    // JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<Value> NumberValue() {
        const std::size_t start = m_at;
        const auto digits = [this] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at]))) {
                ++m_at;
            }
            return m_at - from;
        };
        if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
        // Taken after the sign so that the leading-zero test sees the first digit: "-012" has
        // three digits starting with 0 and is refused, while "-0.5" has just one before the point
        // and passes.
        const std::size_t intStart = m_at;
        const std::size_t whole = digits();
        if (whole == 0 || (whole > 1 && m_text[intStart] == '0')) return std::nullopt;
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (digits() == 0) return std::nullopt;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
            if (digits() == 0) return std::nullopt;
        }
        double number = 0;
        // The grammar has to be checked beforehand, since from_chars by itself would accept "012"
        // or stop quietly after the 1 in "1.".
        std::from_chars(m_text.data() + start, m_text.data() + m_at, number);
        return Value{number};
    }

    std::optional<std::string> StringValue() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') return out;
            // The cast keeps UTF-8 bytes from 0x80 up from counting as negative where char is
            // signed; they are copied through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) return std::nullopt;
            const char escaped = m_text[m_at++];
            // The two strings run in parallel: the letter n is at index 5 in the first, and index
            // 5 of the second is the line feed.
            static const std::string kSimple = "\"\\/bfnrt";
            static const std::string kMeaning = "\"\\/\b\f\n\r\t";
            if (const auto at = kSimple.find(escaped); at != std::string::npos) {
                out += kMeaning[at];
            } else if (escaped == 'u' && m_at + 4 <= m_text.size()) {
                unsigned code = 0;
                std::from_chars(m_text.data() + m_at, m_text.data() + m_at + 4, code, 16);
                m_at += 4;
                if (code >= 0x80) return std::nullopt;  // the tool escapes control bytes only
                out += static_cast<char>(code);
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<Value> ArrayValue() {
        Take('[');
        auto array = std::make_shared<Array>();
        // The empty array is handled apart because the loop demands an item each time round. That
        // also makes "[1,]" fail: after the comma, Next finds only the bracket.
        if (Take(']')) return Value{array};
        do {
            auto item = Next();
            if (!item) return std::nullopt;
            array->push_back(*item);
        } while (Take(','));
        return Take(']') ? std::optional(Value{array}) : std::nullopt;
    }

    std::optional<Value> ObjectValue() {
        Take('{');
        auto object = std::make_shared<Object>();
        if (Take('}')) return Value{object};
        do {
            Skip();
            auto key = StringValue();
            // A repeated key makes the whole text invalid rather than letting one of the two
            // values win.
            if (!key || !Take(':') || object->count(*key) != 0) return std::nullopt;
            auto member = Next();
            if (!member) return std::nullopt;
            object->emplace(*key, *member);
        } while (Take(','));
        return Take('}') ? std::optional(Value{object}) : std::nullopt;
    }

    // Held by reference, so the text must outlive the parser.
    const std::string& m_text;
    std::size_t m_at = 0;
};

bool HasType(const Value& value, const std::string& type) {
    if (type == "null") return value.IsNull();
    if (type == "boolean") return std::holds_alternative<bool>(value.data);
    if (type == "number") return value.Number() != nullptr;
    if (type == "integer") {
        // A number counts as an integer by its value, not its spelling: 2.0 passes, 1.5 does not.
        return value.Number() != nullptr && std::trunc(*value.Number()) == *value.Number();
    }
    if (type == "string") return value.String() != nullptr;
    if (type == "array") return value.AsArray() != nullptr;
    if (type == "object") return value.AsObject() != nullptr;
    // An unknown type name fits no value, so it shows up as a violation.
    return false;
}

class Checker {
  public:
    explicit Checker(const Value& root) : m_root(root) {}

    // The keywords are tested independently, so one value can yield several messages. Those for
    // arrays and objects are passed over when the value is of another kind; only "type" or "enum"
    // would reject it.
    void Check(const Value& schema, const Value& value, const std::string& where) {
        // A reference replaces the schema it stands in: keywords beside it are not looked at.
        if (const Value* ref = schema.Member("$ref")) return Check(Resolve(*ref), value, where);
        if (const Value* type = schema.Member("type")) CheckType(*type, value, where);
        if (const Value* allowed = schema.Member("enum")) {
            const Array& options = *allowed->AsArray();
            if (std::find(options.begin(), options.end(), value) == options.end()) {
                m_found.push_back(where + ": not one of the enum's values");
            }
        }
        if (const Array* array = value.AsArray(); array != nullptr && schema.Member("items")) {
            for (std::size_t i = 0; i < array->size(); ++i) {
                Check(*schema.Member("items"), (*array)[i], where + "[" + std::to_string(i) + "]");
            }
        }
        if (const Value* branches = schema.Member("oneOf")) CheckOneOf(*branches, value, where);
        if (value.AsObject() != nullptr) CheckObject(schema, *value.AsObject(), where);
    }

    std::vector<std::string> Found() const { return m_found; }

  private:
    // Exactly one of the branches fits.
    void CheckOneOf(const Value& branches, const Value& value, const std::string& where) {
        int fitting = 0;
        for (const Value& branch : *branches.AsArray()) {
            // Every branch gets a checker of its own, so the messages of branches that do not fit
            // stay out of the result; only the number of fitting ones counts, and both 0 and 2 are
            // violations.
            Checker inner(m_root);
            inner.Check(branch, value, where);
            if (inner.m_found.empty()) ++fitting;
        }
        if (fitting != 1) {
            m_found.push_back(where + ": fits " + std::to_string(fitting) +
                              " of the oneOf's schemas, not exactly one");
        }
    }

    // "#/$defs/name" only.
    const Value& Resolve(const Value& ref) {
        static const std::string kPrefix = "#/$defs/";
        const std::string& target = *ref.String();
        const Value* found = m_root.Member("$defs");
        if (target.rfind(kPrefix, 0) == 0 && found != nullptr) {
            found = found->Member(target.substr(kPrefix.size()));
        }
        // A name missing from $defs is an error in the schema, not in the value, hence an
        // exception instead of a message.
        if (found == nullptr) throw std::runtime_error("unresolved $ref " + target);
        return *found;
    }

    void CheckType(const Value& type, const Value& value, const std::string& where) {
        std::vector<std::string> types;
        if (type.String() != nullptr) types.push_back(*type.String());
        if (type.AsArray() != nullptr) {
            for (const Value& t : *type.AsArray()) types.push_back(*t.String());
        }
        // One match is enough: ["number", "null"] accepts null.
        if (std::none_of(types.begin(), types.end(),
                         [&value](const std::string& t) { return HasType(value, t); })) {
            m_found.push_back(where + ": not of the type the schema names");
        }
    }

    void CheckObject(const Value& schema, const Object& object, const std::string& where) {
        const Value* properties = schema.Member("properties");
        if (const Value* required = schema.Member("required")) {
            for (const Value& key : *required->AsArray()) {
                if (object.count(*key.String()) == 0) {
                    m_found.push_back(where + ": no member \"" + *key.String() + "\"");
                }
            }
        }
        const Value* additional = schema.Member("additionalProperties");
        // Only a literal false closes the object; otherwise members without a schema of their own
        // pass unchecked.
        const bool closed = additional != nullptr && *additional == Value{false};
        for (const auto& [key, member] : object) {
            const Value* memberSchema = properties != nullptr ? properties->Member(key) : nullptr;
            if (memberSchema != nullptr) {
                Check(*memberSchema, member, where + "." + key);
            } else if (closed) {
                m_found.push_back(where + ": member \"" + key + "\" is not in the schema");
            }
        }
    }

    const Value& m_root;
    std::vector<std::string> m_found;
};

}  // namespace

std::optional<Value> Parse(const std::string& text) { return Parser(text).Document(); }

std::vector<std::string> Violations(const Value& schema, const Value& value) {
    Checker checker(schema);
    // The schema serves both as the starting point and as the root in which references are looked
    // up. "$" begins the path, which grows to forms such as "$.records[0].no".
    checker.Check(schema, value, "$");
    return checker.Found();
}

}  // namespace tarvex::test::json
