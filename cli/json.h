#pragma once

#include <string>
#include <string_view>

// The little JSON the tool prints: one object per command, written as it is built.
namespace tarvex::cli::json {

// `text` as a JSON string, quotes included (UTF-8 kept, control characters escaped).
std::string String(std::string_view text);

// A cell text as a JSON number: the "%.2f" text as it stands; null for a blank or any text that
// is not a plain number.
std::string Number(std::string_view text);

// A power cell as the grid shows it ("-12.34dBm", "0.50 uw", "-10.00 db", "HI", "-") as an
// object: "value", the number (null when the text holds none with a unit), "unit" ("dBm", "dB",
// "mW" or "uW"; null with the value), "mark" (the out-of-range mark "LO", "LOW", "Low", "HI" or
// "High" as shown; null when none) and "text", the text itself.
std::string Power(std::string_view text);

// Builds one object or array: Add* insert the separators.
class Writer {
  public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The member name of the next value inside an object.
    void Key(std::string_view name);
    // A value written as it stands (a number, null, or a String()).
    void Raw(const std::string& value);

    const std::string& Text() const { return m_text; }

  private:
    void Separate();

    std::string m_text;
    bool m_first = true;  // no value yet in the innermost object or array
};

}  // namespace tarvex::cli::json
