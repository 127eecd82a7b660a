// The per-fixed-step trace of a run (--trace FILE). Subsystems contribute fields to each
// line through contributors registered at start-up; the runner writes one JSON object
// per fixed step with the fields in a fixed order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class Scene;

namespace trace {

class Line {
 public:
  void Int(std::string_view key, long long v);
  void Float(std::string_view key, double v);
  void Bool(std::string_view key, bool v);
  void String(std::string_view key, std::string_view v);
  void Null(std::string_view key);
  void Floats(std::string_view key, std::initializer_list<float> v);
  void Strings(std::string_view key, const std::vector<std::string>& v);
  // The finished JSON object: step, time, level, pos, up, vel, grounded, wallCount, edge,
  // module, sprite, flowers, events, log first (those present), then any other keys.
  std::string ToJson() const;
  bool Has(std::string_view key) const;
  void Clear() { m_Fields.clear(); }

 private:
  void Put(std::string_view key, std::string json);
  std::vector<std::pair<std::string, std::string>> m_Fields;
};

using Contributor = void (*)(Scene& scene, Line& line);
// Lower order runs first; a later contributor's field replaces an earlier one's.
void AddContributor(int order, Contributor fn);
void Contribute(Scene& scene, Line& line);

// Registers from a static initialiser: static bw::trace::Registration r(10, &Fill);
struct Registration {
  Registration(int order, Contributor fn) { AddContributor(order, fn); }
};

}  // namespace trace
}  // namespace bw
