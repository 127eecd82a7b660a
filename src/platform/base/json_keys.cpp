#include "platform/base/internal/json_keys.h"

#include <set>

namespace bw::jsonio {

using json = nlohmann::json;

json ParseNotingRepeats(std::string_view text, std::vector<RepeatedKey>& repeats, size_t maxRepeats) {
  struct Level {
    bool isObject;
    std::string token;           // this container's name in its parent
    std::set<std::string> keys;  // objects: keys seen so far
    std::string key;             // objects: the key of the member being read
    size_t count = 0;            // lists: elements seen so far
  };
  std::vector<Level> stack;
  auto childToken = [&]() -> std::string {
    if (stack.empty()) return {};
    Level& top = stack.back();
    return top.isObject ? top.key : std::to_string(top.count++);
  };
  auto where = [&]() {
    std::vector<std::string> w;
    for (size_t i = 1; i < stack.size(); ++i) w.push_back(stack[i].token);
    return w;
  };
  json::parser_callback_t cb = [&](int, json::parse_event_t ev, json& parsed) {
    switch (ev) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start: {
        std::string token = childToken();
        stack.push_back({ev == json::parse_event_t::object_start, std::move(token), {}, {}, 0});
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!stack.empty()) stack.pop_back();
        break;
      case json::parse_event_t::key:
        if (!stack.empty() && parsed.is_string()) {
          Level& top = stack.back();
          top.key = parsed.get<std::string>();
          if (!top.keys.insert(top.key).second && repeats.size() < maxRepeats) repeats.push_back({where(), top.key});
        }
        break;
      case json::parse_event_t::value:
        if (!stack.empty() && !stack.back().isObject) ++stack.back().count;
        break;
    }
    return true;
  };
  return json::parse(text.begin(), text.end(), cb);
}

}  // namespace bw::jsonio
