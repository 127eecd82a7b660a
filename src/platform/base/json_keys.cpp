#include "platform/base/internal/json_keys.h"

#include <algorithm>
#include <unordered_set>

namespace bw::jsonio {

using json = nlohmann::json;

namespace {

// nlohmann's own document builder, with the keys of each open object watched on the way.
// Its callback parser would do the same, at about three times the cost of a plain parse
// (a std::function call and a kept-or-not decision per value); a scene file is most of a
// cold start's reading.
class RepeatWatcher {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  RepeatWatcher(json& doc, std::vector<RepeatedKey>& repeats, size_t maxRepeats)
      : m_Dom(doc, true), m_Repeats(repeats), m_Max(maxRepeats) {}

  bool null() { return Value(m_Dom.null()); }
  bool boolean(bool v) { return Value(m_Dom.boolean(v)); }
  bool number_integer(number_integer_t v) { return Value(m_Dom.number_integer(v)); }
  bool number_unsigned(number_unsigned_t v) { return Value(m_Dom.number_unsigned(v)); }
  bool number_float(number_float_t v, const string_t& s) { return Value(m_Dom.number_float(v, s)); }
  bool string(string_t& v) { return Value(m_Dom.string(v)); }
  bool binary(binary_t& v) { return Value(m_Dom.binary(v)); }
  bool start_object(std::size_t n) {
    Open(true);
    return m_Dom.start_object(n);
  }
  bool end_object() {
    m_Stack.pop_back();
    return m_Dom.end_object();
  }
  bool start_array(std::size_t n) {
    Open(false);
    return m_Dom.start_array(n);
  }
  bool end_array() {
    m_Stack.pop_back();
    return m_Dom.end_array();
  }
  bool key(string_t& k) {
    Level& top = m_Stack.back();
    top.key = k;
    if (!top.Insert(k) && m_Repeats.size() < m_Max) m_Repeats.push_back({Where(), k});
    return m_Dom.key(k);
  }
  // Thrown as the parser made it (its own type), as json::parse throws it.
  template <class Exception>
  bool parse_error(std::size_t pos, const std::string& token, const Exception& e) {
    return m_Dom.parse_error(pos, token, e);
  }

 private:
  struct Level {
    bool isObject = false;
    std::string token;  // this container's name in its parent
    std::string key;    // objects: the key of the member being read
    size_t count = 0;   // lists: elements seen so far
    // Objects: keys seen so far; a list while short, a set for the rare long object.
    std::vector<std::string> keys;
    std::unordered_set<std::string> many;
    bool Insert(const std::string& k) {
      if (!many.empty()) return many.insert(k).second;
      if (std::find(keys.begin(), keys.end(), k) != keys.end()) return false;
      keys.push_back(k);
      if (keys.size() > 32) many.insert(keys.begin(), keys.end());
      return true;
    }
  };

  bool Value(bool ok) {
    if (!m_Stack.empty() && !m_Stack.back().isObject) ++m_Stack.back().count;
    return ok;
  }
  void Open(bool isObject) {
    Level next;
    next.isObject = isObject;
    if (!m_Stack.empty()) {
      Level& top = m_Stack.back();
      next.token = top.isObject ? top.key : std::to_string(top.count++);
    }
    m_Stack.push_back(std::move(next));
  }
  std::vector<std::string> Where() const {
    std::vector<std::string> w;
    for (size_t i = 1; i < m_Stack.size(); ++i) w.push_back(m_Stack[i].token);
    return w;
  }

  nlohmann::detail::json_sax_dom_parser<json> m_Dom;
  std::vector<Level> m_Stack;
  std::vector<RepeatedKey>& m_Repeats;
  size_t m_Max;
};

}  // namespace

json ParseNotingRepeats(std::string_view text, std::vector<RepeatedKey>& repeats, size_t maxRepeats) {
  json doc;
  RepeatWatcher watcher(doc, repeats, maxRepeats);
  json::sax_parse(text.begin(), text.end(), &watcher);
  return doc;
}

}  // namespace bw::jsonio
