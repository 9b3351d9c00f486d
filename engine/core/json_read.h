#pragma once
// Reading JSON text for every asset and data file. The library's own parse throws different
// exception types for a syntax error and for a number that does not fit in a double (1e999),
// and names no place for the second; these readers throw one error that says where the parser
// stopped, as a JSON path and as a line and column.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

struct JsonParseError : std::runtime_error {
  JsonParseError(std::string path, std::string where, std::string detail, bool out_of_range);
  std::string path;   // "$.children[2].position[0]": the value being read
  std::string where;  // "line 3, column 14"
  std::string
      detail;         // "syntax error while parsing value - ..." or "the number 1e999 is too large"
  bool out_of_range;  // a number too large, not a syntax error
  // what(): "$.a.b: the number 1e999 is too large (line 3, column 14)" for a number out of
  // range, "not valid JSON at line 3, column 14: <detail>" for a syntax error.
};

// Parse the whole text; throw JsonParseError.
nlohmann::json ParseJson(std::string_view text);
nlohmann::ordered_json ParseOrderedJson(std::string_view text);

// The JSON path of a member: "$.children" for a plain key (letters, digits, '_'),
// "$.overrides[\"Body/Head\"]" for any other.
std::string JsonMember(const std::string& base, std::string_view key);

// True when the JSON number fits in a float (a double above FLT_MAX does not).
bool FitsFloat(const nlohmann::json& j);
bool FitsFloat(const nlohmann::ordered_json& j);

}  // namespace engine
