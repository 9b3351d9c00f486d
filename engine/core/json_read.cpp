#include "engine/core/json_read.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

namespace engine {

namespace {

std::string LineColumn(std::string_view text, size_t byte) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// The library's words without its "[json.exception...] parse error at ...: " prefix.
std::string Detail(const std::string& what) {
  // The space matters: it skips "parse_error" inside the bracketed prefix and finds the words
  // after it. The first ": " from there ends the position. Failing that, the text after "] " is
  // used, or the whole message.
  const size_t at = what.find("parse error");
  const size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
  if (colon != std::string::npos) return what.substr(colon + 2);
  const size_t close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

// The byte at which arrays and objects first nest deeper than kMaxJsonDepth, or npos. A plain
// scan of the brackets outside strings: the text need not be valid up to there (the reader
// that names the place stops at a syntax error first).
size_t TooDeepAt(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// A path as deep as the bound is hundreds of steps long: its beginning says where.
std::string Shortened(std::string path) {
  constexpr size_t kMax = 96;
  if (path.size() > kMax) {
    path.resize(kMax - 3);
    path += "...";
  }
  return path;
}

// Builds the document like the library's own DOM reader and keeps the path of the value being
// read, so that an error can name it.
template <typename J>
class PathSax {
 public:
  PathSax(std::string_view text, size_t too_deep_at) : text_(text), too_deep_at_(too_deep_at) {}

  bool null() { return Put(J(nullptr)); }
  bool boolean(bool v) { return Put(J(v)); }
  bool number_integer(typename J::number_integer_t v) { return Put(J(v)); }
  bool number_unsigned(typename J::number_unsigned_t v) { return Put(J(v)); }
  bool number_float(typename J::number_float_t v, const typename J::string_t&) { return Put(J(v)); }
  bool string(typename J::string_t& v) { return Put(J(v)); }
  bool binary(typename J::binary_t& v) { return Put(J::binary(v)); }
  bool start_object(std::size_t) { return Open(J::object()); }
  bool key(typename J::string_t& k) {
    // The key event comes before its value, so it is kept here for Place to store under and for
    // Path to name.
    open_.back().key = k;
    open_.back().has_key = true;
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(J::array()); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t byte, const std::string& token,
                   const nlohmann::detail::exception& e) {
    // The library signals an overflowing number with out_of_range and bad syntax with another
    // exception type, which is how the two messages are told apart.
    const bool range = dynamic_cast<const nlohmann::detail::out_of_range*>(&e) != nullptr;
    std::string detail = range ? "the number " + token + " is too large" : Detail(e.what());
    // byte counts the characters read, so the last one sits at byte - 1; the test for 0 keeps the
    // unsigned subtraction from wrapping.
    throw JsonParseError(Path(), LineColumn(text_, byte ? byte - 1 : 0), std::move(detail), range);
  }

  J root;

 private:
  struct Open_ {
    // Points into the parent's storage. This holds because a parent gains no elements while its
    // child is open, so nothing moves under the pointer.
    J* node;
    std::string key;
    bool has_key = false;
  };

  J* Place(J v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    Open_& top = open_.back();
    if (top.node->is_array()) {
      top.node->push_back(std::move(v));
      return &top.node->back();
    }
    J& slot = (*top.node)[top.key];
    slot = std::move(v);
    return &slot;
  }
  bool Put(J v) {
    Place(std::move(v));
    return true;
  }
  bool Open(J v) {
    if (open_.size() >= static_cast<size_t>(kMaxJsonDepth))
      throw JsonParseError(
          Shortened(Path()), LineColumn(text_, too_deep_at_),
          "nested deeper than " + std::to_string(kMaxJsonDepth) + " arrays and objects", true);
    J* p = Place(std::move(v));
    open_.push_back({p, {}, false});
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }
  std::string Path() const {
    std::string p = "$";
    for (size_t i = 0; i < open_.size(); ++i) {
      const Open_& o = open_[i];
      // An outer array's last element is the container still open; the innermost array's
      // next element is the value being read.
      const bool inner = i + 1 == open_.size();
      if (o.node->is_array())
        p += "[" + std::to_string(o.node->size() - (inner ? 0 : 1)) + "]";
      else if (o.has_key)
        p = JsonMember(p, o.key);
    }
    return p;
  }

  std::string_view text_;
  size_t too_deep_at_;
  std::vector<Open_> open_;
};

template <typename J>
J Parse(std::string_view text) {
  // The library's own reader first (a tenth cheaper: no path is kept); only a document it
  // refuses is read again, to name the place.
  // Text nested too deep is never built whole: the library copies and prints values
  // recursively.
  const size_t too_deep_at = TooDeepAt(text);
  if (too_deep_at == std::string_view::npos) {
    J fast = J::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!fast.is_discarded()) return fast;
  }
  PathSax<J> sax(text, too_deep_at);
  J::sax_parse(text, &sax);
  return std::move(sax.root);
}

template <typename J>
bool Fits(const J& j) {
  // Integers need no check, since even the largest 64-bit one, about 1.8e19, is far below the
  // float maximum. Values that are not numbers also give true, so callers test the type first.
  if (!j.is_number_float()) return true;
  const double d = j.template get<double>();
  return std::isfinite(d) && std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

JsonParseError::JsonParseError(std::string p, std::string w, std::string d, bool value)
    : std::runtime_error(value ? p + ": " + d + " (" + w + ")"
                               : "not valid JSON at " + w + ": " + d),
      path(std::move(p)),
      where(std::move(w)),
      detail(std::move(d)),
      at_value(value) {}

std::string JsonErrorText(std::string_view file, std::string_view where, std::string_view what) {
  std::string text;
  for (std::string_view part : {file, where}) {
    if (part.empty()) continue;
    text += part;
    text += ": ";
  }
  text += what;
  return text;
}

void ThrowJsonError(std::string_view file, std::string_view where, std::string_view what) {
  throw std::runtime_error(JsonErrorText(file, where, what));
}

namespace {

// Writes j's JSON text into out until out holds more than max characters. Each level writes a
// character before going down, so the depth is bounded by max too.
template <typename J>
void PutExcerpt(const J& j, std::string& out, size_t max) {
  if (out.size() > max) return;
  if (j.is_object() || j.is_array()) {
    out += j.is_object() ? '{' : '[';
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (out.size() > max) return;
      if (!first) out += ',';
      first = false;
      if (j.is_object()) {
        out += TextExcerpt(it.key(), max);
        out += ':';
      }
      PutExcerpt(it.value(), out, max);
    }
    out += j.is_object() ? '}' : ']';
  } else if (j.is_string()) {
    out += TextExcerpt(j.template get_ref<const typename J::string_t&>(), max);
  } else {
    out += j.dump(-1, ' ', false, J::error_handler_t::replace);
  }
}

template <typename J>
std::string Excerpt(const J& j, size_t max) {
  std::string out;
  PutExcerpt(j, out, max);
  if (out.size() > max) {
    out.resize(max > 3 ? max - 3 : 0);
    out += "...";
  }
  return out;
}

}  // namespace

std::string JsonExcerpt(const nlohmann::json& j, size_t max) {
  return Excerpt(j, max);
}
std::string JsonExcerpt(const nlohmann::ordered_json& j, size_t max) {
  return Excerpt(j, max);
}

std::string TextExcerpt(std::string_view text, size_t max) {
  // Quoted and escaped as JSON; a cut through a multi-byte character is replaced, not kept.
  auto quote = [](std::string_view t) {
    return nlohmann::json(std::string(t))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  if (text.size() <= max) return quote(text);
  std::string quoted = quote(text.substr(0, max > 3 ? max - 3 : 0));
  quoted.pop_back();  // the closing quote
  return quoted + "...\"";
}

std::string JsonMember(const std::string& base, std::string_view key) {
  std::string cut;
  if (key.size() > kMaxPathKey) {
    cut = std::string(key.substr(0, kMaxPathKey)) + "...";
    key = cut;
  }
  bool plain = !key.empty();
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      plain = false;
  std::string path;  // one allocation: every key of every template node is given its path
  path.reserve(base.size() + key.size() + (plain ? 1 : 4));
  path += base;
  if (plain) {
    path += '.';
    path += key;
  } else {
    path += "[\"";
    path += key;
    path += "\"]";
  }
  return path;
}

nlohmann::json ParseJson(std::string_view text) {
  return Parse<nlohmann::json>(text);
}

nlohmann::ordered_json ParseOrderedJson(std::string_view text) {
  return Parse<nlohmann::ordered_json>(text);
}

bool FitsFloat(const nlohmann::json& j) {
  return Fits(j);
}
bool FitsFloat(const nlohmann::ordered_json& j) {
  return Fits(j);
}

}  // namespace engine
