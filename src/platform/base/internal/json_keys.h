// JSON reading for the loaders of outside files (scenes, input scripts): nlohmann's parser
// keeps the last of two equal keys in one object without a word, so a second
// "objects": [] silently empties a scene. This parse notes every repeated key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace bw::jsonio {

// A key written twice in one object: the object's place (member names and list indices
// from the document's root) and the key.
struct RepeatedKey {
  std::vector<std::string> where;
  std::string key;
};

// Parses like nlohmann::json::parse (throwing the same errors on broken text) and lists
// each repeated key, at most `maxRepeats` of them.
nlohmann::json ParseNotingRepeats(std::string_view text, std::vector<RepeatedKey>& repeats, size_t maxRepeats = 500);

}  // namespace bw::jsonio
