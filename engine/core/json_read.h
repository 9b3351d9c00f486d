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

// How deep arrays and objects may nest in any file the game reads (a level nests its objects
// a few levels deep, each one two JSON levels: {"children": [{...}]}). Deeper text is refused
// where it goes too deep, so that nothing that copies, builds from or prints a document
// recurses without a bound.
inline constexpr int kMaxJsonDepth = 256;

struct JsonParseError : std::runtime_error {
  JsonParseError(std::string path, std::string where, std::string detail, bool at_value);
  std::string path;    // "$.children[2].position[0]": the value being read
  std::string where;   // "line 3, column 14"
  std::string detail;  // "syntax error while parsing value - ...", "the number 1e999 is too
                       // large" or "nested deeper than 256 arrays and objects"
  bool at_value;       // refused where a value stands (a number too large, nesting too deep), not a
                       // syntax error
  // what(): "$.a.b: the number 1e999 is too large (line 3, column 14)" for a refused value,
  // "not valid JSON at line 3, column 14: <detail>" for a syntax error.
};

// Parse the whole text; throw JsonParseError (also for nesting deeper than kMaxJsonDepth).
nlohmann::json ParseJson(std::string_view text);
nlohmann::ordered_json ParseOrderedJson(std::string_view text);

// The JSON path of a member: "$.children" for a plain key (letters, digits, '_'),
// "$.overrides[\"Body/Head\"]" for any other; a key longer than kMaxPathKey characters is
// cut there ("..." after it), so a path stays short whatever the file holds.
inline constexpr size_t kMaxPathKey = 64;
std::string JsonMember(const std::string& base, std::string_view key);

// The one form of a reader's error: "<file>: <where>: <what>", an empty part left out
// ("levels/LEVEL1.json: $.children[0].scale: expected ...").
std::string JsonErrorText(std::string_view file, std::string_view where, std::string_view what);
[[noreturn]] void ThrowJsonError(std::string_view file, std::string_view where,
                                 std::string_view what);

// A value as an error quotes it: its JSON text, cut to at most max characters ("..." at the
// end when cut). Never walks more of a value than it prints.
inline constexpr size_t kMaxExcerpt = 40;
std::string JsonExcerpt(const nlohmann::json& j, size_t max = kMaxExcerpt);
std::string JsonExcerpt(const nlohmann::ordered_json& j, size_t max = kMaxExcerpt);
// A text as an error quotes it: in double quotes, cut the same way.
std::string TextExcerpt(std::string_view text, size_t max = kMaxExcerpt);

// True when the JSON number fits in a float (a double above FLT_MAX does not).
bool FitsFloat(const nlohmann::json& j);
bool FitsFloat(const nlohmann::ordered_json& j);

}  // namespace engine
