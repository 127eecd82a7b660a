// Closed-loop play of the level routes (assets/input/routes/<map>.json, described in
// docs/levels.md): a route is a list of moves written against the level ("run right until
// x passes 12.6, jump"), and the driver turns each into input while the game runs, reading
// the character's trace line after every frame. The same files drive tools/record_demo.py,
// which records the shipped demo from them.
//
//   test::RouteDriver d(scenario::SceneStartingAt(2));   // or "" for the shipped scene
//   test::RoutePlay p = d.Play({2});                      // level 2's route only
//   ASSERT_TRUE(p.error.empty()) << p.error;             // then check p.lines (the trace)
//
// A failed move throws; "hop", "try", "either" and "search" catch that and try their next
// alternative from the state before it: the driver replays its own input from the start of
// the run up to there (runs are deterministic), then goes on live. Play() ends with a clean
// replay of the input it settled on, one second past its last move, calling `everyFrame`
// after each frame of that replay only.
//
// A new move is one entry in Moves() below (and one line in docs/levels.md and in
// tools/record_demo.py): a name and a function of the move's JSON array.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/diag/trace.h"
#include "platform/io/input.h"
#include "support/headless_run.h"

namespace bw::test {

struct RouteFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RoutePlay {
  std::vector<nlohmann::json> lines;    // the trace of the clean replay
  std::vector<nlohmann::json> actions;  // the input the driver settled on, as input-script actions
  std::string error;                    // the failed move (or the session's errors); empty on success
  int backtracks = 0;                   // alternatives abandoned on the way
};

class RouteDriver {
 public:
  using json = nlohmann::json;

  // `sceneText` empty: the shipped scene file.
  explicit RouteDriver(std::string sceneText = "") : m_SceneText(std::move(sceneText)) {}

  // Where the driver's input goes. By default straight into the virtual buttons and axes;
  // a test may pass it through a device instead (a virtual gamepad), which then sees
  // every session the driver opens (backtracking replays open fresh ones) and runs just
  // before each of its frames.
  struct InputSink {
    virtual ~InputSink() = default;
    virtual void Opened(Session&) {}
    virtual void Apply(Session&, const json& action) = 0;
    virtual void BeforeFrame(Session&) {}
  };
  void SetInputSink(InputSink* sink) { m_Sink = sink; }

  // Plays the routes of `levels` (indices into assets/levels/game.json) one after the other.
  RoutePlay Play(const std::vector<int>& levels, const std::function<void(Session&)>& everyFrame = nullptr) {
    std::vector<std::pair<int, json>> legs;
    try {
      const json cfg = ReadJson("assets/levels/game.json");
      const std::vector<std::string> maps = cfg.at("levels").get<std::vector<std::string>>();
      for (int level : levels)
        legs.push_back({level, ReadJson("assets/input/routes/" + maps.at(static_cast<size_t>(level)) + ".json").at("moves")});
    } catch (const std::exception& e) {
      RoutePlay out;
      out.error = std::string("route driver: ") + e.what();
      return out;
    }
    return PlayMoves(legs, everyFrame);
  }

  // Plays moves given here, each list against its level.
  RoutePlay PlayMoves(const std::vector<std::pair<int, json>>& legs,
                      const std::function<void(Session&)>& everyFrame = nullptr) {
    RoutePlay out;
    try {
      Open();
      Wait(10);
      for (const auto& [level, moves] : legs) {
        m_Level = level;
        m_Origin = LevelOrigin(level);
        RunMoves(moves);
      }
    } catch (const RouteFailed& e) {
      out.error = e.what();
    } catch (const std::exception& e) {
      out.error = std::string("route driver: ") + e.what();
    }
    out.backtracks = m_Backtracks;
    out.actions = m_Actions;
    if (!out.error.empty()) {
      out.lines = m_Lines;
      return out;
    }
    Replay(m_Now + 60, everyFrame);
    out.lines = m_Lines;
    return out;
  }

  // --- what moves use ---

  // The character's last trace line that satisfied an Until (null before any).
  const json& last() const { return m_Last; }
  int level() const { return m_Level; }
  float origin() const { return m_Origin; }
  float axis() const { return m_Axis; }

  void Axis(float value) {
    if (value == m_Axis) return;
    m_Axis = value;
    Act({{"axis", "Horizontal"}, {"value", value}});
  }
  // Another stick axis ("Vertical" to climb, "AimVertical" to aim the dash).
  void OtherAxis(const std::string& name, float value) {
    if (name == "Horizontal") return Axis(value);
    Act({{"axis", name}, {"value", value}});
  }
  void Button(const std::string& name, bool down) { Act({{"button", name}, {"down", down}}); }
  void Key(const std::string& name, bool down) { Act({{"key", name}, {"down", down}}); }
  // Releases `name` after `frames` frames, whatever moves run meanwhile.
  void ReleaseLater(const std::string& name, int frames) { m_Later.push_back({m_Now + frames, name}); }

  void Wait(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  // Runs frames until a trace line passes `pred` (that frame included), at most `horizon`
  // frames. A restart of the current level on the way fails the move when `restartFails`.
  void Until(const std::function<bool(const json&)>& pred, const std::string& what, int horizon = 900,
             bool restartFails = true) {
    for (int i = 0; i < horizon; ++i) {
      const size_t from = m_Lines.size();
      Frame();
      for (size_t k = from; k < m_Lines.size(); ++k) {
        const json& l = m_Lines[k];
        if (restartFails && l.value("level", -1) == m_Level && HasEvent(l, "OnLevelStart"))
          throw RouteFailed(Where() + "level " + std::to_string(m_Level) + " restarted (step " +
                            std::to_string(l.value("step", 0)) + ") before " + what);
        if (pred(l)) {
          m_Last = l;
          return;
        }
      }
    }
    const json end = m_Lines.empty() ? json::object() : m_Lines.back();
    throw RouteFailed(Where() + "no " + what + " within " + std::to_string(horizon) + " frames; last line: level " +
                      end.value("level", json()).dump() + " pos " + end.value("pos", json()).dump());
  }

  // Runs `moves`; on failure puts everything back as it was before and rethrows.
  void Attempt(const json& moves) {
    const Snapshot s = Save();
    try {
      RunMoves(moves);
    } catch (const RouteFailed& e) {
      // BW_ROUTE_DEBUG=1 shows why each abandoned alternative failed.
      if (std::getenv("BW_ROUTE_DEBUG")) std::fprintf(stderr, "route: %s\n", e.what());
      Restore(s);
      ++m_Backtracks;
      throw;
    }
  }

  void RunMoves(const json& moves) {
    for (const json& m : moves) RunMove(m);
  }
  void RunMove(const json& m) {
    if (!m.is_array() || m.empty() || !m[0].is_string()) throw RouteFailed("a move is [\"name\", ...]: " + m.dump());
    auto it = Moves().find(m[0].get<std::string>());
    if (it == Moves().end()) throw RouteFailed("unknown move " + m.dump());
    it->second(*this, m);
  }

  // A number argument, or a list of them: plain, {"around": x, "step": 0.25, "n": 4}
  // (x first, then outwards), {"range": [from, to, by]}.
  static std::vector<json> Candidates(const json& v) {
    std::vector<json> out;
    if (v.is_object() && v.contains("around")) {
      const double x = v.at("around"), step = v.value("step", 0.25);
      const int n = v.value("n", 4);
      out.push_back(x);
      for (int i = 1; i <= n; ++i) {
        out.push_back(x + i * step);
        out.push_back(x - i * step);
      }
    } else if (v.is_object() && v.contains("range")) {
      const json& r = v.at("range");
      for (int x = r.at(0); x < r.at(1).get<int>(); x += r.at(2).get<int>()) out.push_back(x);
    } else if (v.is_array()) {
      for (const json& e : v) out.push_back(e);
    } else {
      out.push_back(v);
    }
    return out;
  }

  static bool HasEvent(const json& l, const char* name) {
    for (const json& e : l.value("events", json::array()))
      if (e == name) return true;
    return false;
  }
  static double X(const json& l) { return l.contains("pos") ? l["pos"][0].get<double>() : std::nan(""); }
  static double Y(const json& l) { return l.contains("pos") ? l["pos"][1].get<double>() : std::nan(""); }
  std::string Where() const { return "level " + std::to_string(m_Level) + ", frame " + std::to_string(m_Now) + ": "; }

  using Move = std::function<void(RouteDriver&, const json&)>;
  static const std::map<std::string, Move>& Moves();

 private:
  struct Later {
    int frame;
    std::string button;
  };
  struct Snapshot {
    size_t actions;
    int now;
    float axis;
    json last;
    std::vector<Later> later;
  };

  std::string m_SceneText;
  std::unique_ptr<Session> m_Session;
  std::vector<json> m_Actions;  // {"frame": n, ...} in the order applied
  std::vector<json> m_Lines;
  std::vector<Later> m_Later;
  json m_Last;
  int m_Now = 0;
  float m_Axis = 0;
  int m_Level = 0;
  float m_Origin = 0;
  int m_Backtracks = 0;
  InputSink* m_Sink = nullptr;

  static json ReadJson(const std::string& rel) {
    std::ifstream in(std::string(BW_SOURCE_DIR) + "/" + rel, std::ios::binary);
    if (!in) throw RouteFailed("cannot read " + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
      return json::parse(ss.str());
    } catch (const json::exception& e) {
      throw RouteFailed(rel + ": " + e.what());
    }
  }

  float LevelOrigin(int level) const {
    const json scene = m_SceneText.empty() ? ReadJson("assets/scenes/game.json") : json::parse(m_SceneText);
    for (const json& o : scene.at("objects"))
      if (o.value("id", "") == "level" + std::to_string(level))
        return o.value("transform", json::object()).value("position", json::array({0})).at(0).get<float>();
    throw RouteFailed("no object with id level" + std::to_string(level) + " in the scene");
  }

  void Open() {
    RunOptions o = HeadlessRun();
    o.sceneText = m_SceneText;
    m_Session = std::make_unique<Session>();
    std::string err;
    if (!m_Session->Open(o, err)) throw RouteFailed("the game did not start: " + err);
    m_Now = 0;
    m_Lines.clear();
    if (m_Sink) m_Sink->Opened(*m_Session);
  }

  void Apply(const json& a) {
    if (m_Sink) return m_Sink->Apply(*m_Session, a);
    Input& in = Input::Of(m_Session->scene());
    if (a.contains("axis")) in.SetAxis(a["axis"].get<std::string>(), a["value"].get<float>());
    else if (a.contains("button")) in.SetButton(a["button"].get<std::string>(), a["down"].get<bool>());
    else if (a.contains("key")) in.SetKey(a["key"].get<std::string>(), a["down"].get<bool>());
  }
  void Act(json a) {
    a["frame"] = m_Now;
    Apply(a);
    m_Actions.push_back(std::move(a));
  }

  void Frame() {
    for (size_t i = 0; i < m_Later.size();)
      if (m_Later[i].frame <= m_Now) {
        Button(m_Later[i].button, false);
        m_Later.erase(m_Later.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    if (m_Sink) m_Sink->BeforeFrame(*m_Session);
    m_Session->Frame();
    ++m_Now;
    ReadNewLines();
  }
  void ReadNewLines() {
    const std::vector<std::string>& raw = m_Session->recorder()->lines();
    for (size_t i = m_Lines.size(); i < raw.size(); ++i) m_Lines.push_back(json::parse(raw[i]));
  }

  Snapshot Save() const { return {m_Actions.size(), m_Now, m_Axis, m_Last, m_Later}; }
  void Restore(const Snapshot& s) {
    m_Actions.resize(s.actions);
    Replay(s.now, nullptr);
    m_Axis = s.axis;
    m_Last = s.last;
    m_Later = s.later;
  }
  // A fresh run fed the recorded input up to `frames`.
  void Replay(int frames, const std::function<void(Session&)>& everyFrame) {
    Open();
    size_t next = 0;
    for (int f = 0; f < frames; ++f) {
      while (next < m_Actions.size() && m_Actions[next]["frame"].get<int>() == f) Apply(m_Actions[next++]);
      if (m_Sink) m_Sink->BeforeFrame(*m_Session);
      m_Session->Frame();
      ++m_Now;
      if (everyFrame) everyFrame(*m_Session);
    }
    // What was decided for the frame about to run.
    while (next < m_Actions.size()) Apply(m_Actions[next++]);
    ReadNewLines();
  }
};

// The moves. Arguments that are numbers may also be "$name", a value bound by "try".
inline const std::map<std::string, RouteDriver::Move>& RouteDriver::Moves() {
  using D = RouteDriver;
  static const std::map<std::string, Move> moves = [] {
    std::map<std::string, Move> m;
    auto num = [](const json& v) -> double {
      if (!v.is_number()) throw RouteFailed("expected a number, got " + v.dump());
      return v.get<double>();
    };
    auto goalStarted = [](const json& l) {
      for (const json& s : l.value("log", json::array()))
        if (s.get<std::string>().find("StartGoalAnim") != std::string::npos) return true;
      return false;
    };
    m["comment"] = [](D&, const json&) {};
    // Horizontal stick: full right, full left, released, or a value.
    m["right"] = [](D& d, const json&) { d.Axis(1); };
    m["left"] = [](D& d, const json&) { d.Axis(-1); };
    m["stop"] = [](D& d, const json&) { d.Axis(0); };
    m["walk"] = [num](D& d, const json& a) { d.Axis(static_cast<float>(num(a.at(1)))); };
    // ["axis", name, v]: hold another axis at v (until changed).
    m["axis"] = [num](D& d, const json& a) { d.OtherAxis(a.at(1).get<std::string>(), static_cast<float>(num(a.at(2)))); };
    // ["to", x]: until x (level units) is passed in the stick's direction, or a goal starts.
    m["to"] = [num, goalStarted](D& d, const json& a) {
      const double x = num(a.at(1)) + d.origin();
      const int sign = d.axis() >= 0 ? 1 : -1;
      const int level = d.level();
      d.Until([=](const json& l) { return goalStarted(l) || (l.value("level", -1) == level && sign * (X(l) - x) >= 0); },
              std::string("x ") + (sign > 0 ? ">= " : "<= ") + std::to_string(x));
    };
    // ["jump", frames]: Jump held that long (the moves wait for it).
    m["jump"] = [num](D& d, const json& a) {
      d.Button("Jump", true);
      d.Wait(static_cast<int>(num(a.at(1))));
      d.Button("Jump", false);
    };
    // ["button", name, frames]: the same for any button.
    m["button"] = [num](D& d, const json& a) {
      d.Button(a.at(1), true);
      d.Wait(static_cast<int>(num(a.at(2))));
      d.Button(a.at(1), false);
    };
    // ["press", name] ... ["release", name], or ["press", name, frames]: held across the
    // moves in between (released by itself after `frames`).
    m["press"] = [num](D& d, const json& a) {
      d.Button(a.at(1), true);
      if (a.size() > 2) d.ReleaseLater(a.at(1), static_cast<int>(num(a.at(2))));
    };
    m["release"] = [](D& d, const json& a) { d.Button(a.at(1), false); };
    m["key"] = [](D& d, const json& a) {
      d.Key(a.at(1), true);
      d.Wait(2);
      d.Key(a.at(1), false);
    };
    m["wait"] = [num](D& d, const json& a) { d.Wait(static_cast<int>(num(a.at(1)))); };
    m["land"] = [](D& d, const json&) {
      d.Wait(3);
      d.Until([](const json& l) { return l.value("grounded", false); }, "landing");
    };
    m["offedge"] = [](D& d, const json&) {
      d.Until([](const json& l) { return !l.value("grounded", true); }, "leaving the ground");
    };
    m["still"] = [](D& d, const json&) {
      d.Until([](const json& l) { return l.value("grounded", false) && std::fabs(l["vel"][0].get<double>()) < 0.01; },
              "standing still");
    };
    // ["module", name]: until that ability module runs ("" for the default movement).
    m["module"] = [](D& d, const json& a) {
      const std::string want = a.at(1);
      d.Until([want](const json& l) { return (l["module"].is_null() ? std::string() : l["module"].get<std::string>()) == want; },
              "module " + want);
    };
    // ["climb", v]: the vertical stick at v (1 up a ladder or net, -1 down, 0 let go of it)
    // until changed.
    m["climb"] = [num](D& d, const json& a) {
      d.Act({{"axis", "Vertical"}, {"value", static_cast<float>(num(a.at(1)))}});
    };
    // ["above", y]: until the character's centre is at least y high.
    m["above"] = [num](D& d, const json& a) {
      const double y = num(a.at(1));
      d.Until([=](const json& l) { return Y(l) >= y; }, "y >= " + std::to_string(y));
    };
    // ["wall"]: until the character touches a wall in the air.
    m["wall"] = [](D& d, const json&) {
      d.Until([](const json& l) { return !l.value("grounded", true) && l.value("wallCount", 0) > 1; },
              "touching a wall in the air");
    };
    m["bloom"] = [num](D& d, const json& a) {
      const size_t i = static_cast<size_t>(num(a.at(1)));
      const int level = d.level();
      d.Until([=](const json& l) {
        const json f = l.value("flowers", json::array());
        return l.value("level", -1) == level && f.size() > i && f[i] == "Active";
      }, "flower " + std::to_string(i) + " blooming");
    };
    m["next"] = [](D& d, const json&) {
      const int level = d.level();
      d.Until([=](const json& l) { return HasEvent(l, "OnCutSceneEnd") && l.value("level", -1) == level + 1; },
              "the start of level " + std::to_string(level + 1));
    };
    // ["ending", frames]: the final goal's restart at the goal, then the ending plays on.
    m["ending"] = [num](D& d, const json& a) {
      const int level = d.level();
      d.Until([=](const json& l) { return l.value("level", -1) == level && HasEvent(l, "OnLevelStart"); }, "the ending",
              1800, false);
      d.Wait(a.size() > 1 ? static_cast<int>(num(a.at(1))) : 0);
    };
    // ["expect", y]: the last landing was at least this high; ["expectx", a, b]: it was
    // between these x.
    m["expect"] = [num](D& d, const json& a) {
      if (d.last().is_null() || Y(d.last()) < num(a.at(1)) - 0.1)
        throw RouteFailed(d.Where() + "landed at " + d.last().value("pos", json()).dump() + ", below " + a.at(1).dump());
    };
    m["expectx"] = [num](D& d, const json& a) {
      const double x = d.last().is_null() ? std::nan("") : X(d.last());
      if (!(x >= num(a.at(1)) + d.origin() && x <= num(a.at(2)) + d.origin()))
        throw RouteFailed(d.Where() + "at " + d.last().value("pos", json()).dump() + ", not in [" + a.at(1).dump() + ", " +
                          a.at(2).dump() + "]");
    };
    // ["hop", take-offs, y, frames held = 24]: the first take-off (x, or [x, frames]) whose
    // jump lands at height y or above.
    m["hop"] = [](D& d, const json& a) {
      const json hold = a.size() > 3 ? a[3] : json(24);
      for (const json& c : Candidates(a.at(1))) {
        const json x = c.is_array() ? c.at(0) : c;
        const json h = c.is_array() ? c.at(1) : hold;
        try {
          d.Attempt(json::array({json::array({"to", x}), json::array({"jump", h}), json::array({"land"}),
                                 json::array({"expect", a.at(2)})}));
          return;
        } catch (const RouteFailed&) {
        }
      }
      throw RouteFailed(d.Where() + "no take-off in " + a.at(1).dump() + " lands at height " + a.at(2).dump());
    };
    // ["either", [moves], [moves], ...]: the first alternative that works.
    m["either"] = [](D& d, const json& a) {
      for (size_t i = 1; i < a.size(); ++i) {
        try {
          d.Attempt(a[i]);
          return;
        } catch (const RouteFailed&) {
        }
      }
      throw RouteFailed(d.Where() + "none of " + std::to_string(a.size() - 1) + " alternatives works");
    };
    // ["search", waits, [moves]]: the first wait (frames) after which the moves work, for
    // timing against moving level objects.
    m["search"] = [](D& d, const json& a) {
      for (const json& w : Candidates(a.at(1))) {
        try {
          json seq = json::array({json::array({"wait", w})});
          for (const json& mv : a.at(2)) seq.push_back(mv);
          d.Attempt(seq);
          return;
        } catch (const RouteFailed&) {
        }
      }
      throw RouteFailed(d.Where() + "no wait in " + a.at(1).dump() + " makes the moves work");
    };
    // ["try", [[name, values], ...], [moves]]: the moves with "$name" bound to each
    // combination of values (the first name varies slowest), until one works.
    m["try"] = [](D& d, const json& a) {
      const json& params = a.at(1);
      std::vector<std::vector<json>> values;
      for (const json& p : params) values.push_back(Candidates(p.at(1)));
      std::vector<size_t> idx(values.size(), 0);
      for (;;) {
        std::map<std::string, json> bound;
        for (size_t k = 0; k < values.size(); ++k) {
          if (values[k].empty()) throw RouteFailed("try: no values for " + params[k].at(0).dump());
          bound["$" + params[k].at(0).get<std::string>()] = values[k][idx[k]];
        }
        std::function<json(const json&)> bind = [&](const json& v) -> json {
          if (v.is_string() && bound.count(v.get<std::string>())) return bound.at(v.get<std::string>());
          if (!v.is_array()) return v;
          json out = json::array();
          for (const json& e : v) out.push_back(bind(e));
          return out;
        };
        try {
          d.Attempt(bind(a.at(2)));
          return;
        } catch (const RouteFailed&) {
        }
        size_t k = values.size();
        while (k > 0 && ++idx[k - 1] == values[k - 1].size()) idx[--k] = 0;
        if (k == 0) break;
      }
      throw RouteFailed(d.Where() + "no combination of " + params.dump() + " works");
    };
    return m;
  }();
  return moves;
}

}  // namespace bw::test
