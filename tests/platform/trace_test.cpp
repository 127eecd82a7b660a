// The per-step trace: one line per fixed step at the default 0.02 s step and 1/60 s
// frame, fixed field order, exact number formatting, log lines, and identical files
// from identical runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/scene/reflect.h"
#include "platform/diag/trace.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Walks at random along x so that a trace has changing positions to record. Only walkers with
// speed above 1 write log lines, and the first run test expects each message exactly once.
class TraceWalker : public Component {
 public:
  float speed = 1;
  int steps = 0;
  void FixedUpdate() override {
    ++steps;
    // Each step moves by a draw from -1 to 1 times speed times the step length. The draw comes
    // from the global generator, so the run's seed decides the path; the test of equal and
    // different seeds rests on this.
    transform().Translate({Random::Global().Range(-1.0f, 1.0f) * speed * time().fixedDeltaTime, 0, 0});
    if (steps == 25 && speed > 1) log::Warning("walker turned");
  }
  void Update() override {
    // Update runs per frame, not per fixed step, so this message is logged between steps and has
    // to wait for the next trace line.
    if (time().frameCount == 3 && speed > 1) log::Info("frame three");
  }
};
BW_COMPONENT(TraceWalker, 0) { t.Field("speed", &TraceWalker::speed); }

// Adds the walker's position to a line. The registration below serves the whole test program, so
// scenes without a walker come through here too; they simply get no "pos" field.
void FillWalker(Scene& scene, trace::Line& line) {
  if (auto* w = scene.FindObjectOfType<TraceWalker>()) {
    Vec3 p = w->transform().position();
    line.Floats("pos", {p.x, p.y, p.z});
  }
}
trace::Registration g_Reg(50, &FillWalker);

// Binary mode keeps the bytes as written, so comparing two results compares the files exactly. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The newline that ends the last line adds no empty entry, so the size of the result is the number
// of lines written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class TraceRun : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the name, which works because TearDown removes the directory after each.
    dir = fs::temp_directory_path() / ("bw_trace_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Returns the exit code of a headless run of the walker scene. Everything but the trace path,
  // seed and frame count is fixed, so two runs differ only in what the caller passes.
  int RunOnce(const std::string& trace, uint64_t seed, int frames = 120) {
    RunOptions o;
    o.scenePath = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/trace_walkers.json";
    o.headless = true;
    o.memoryPrefs = true;
    o.frames = frames;
    o.seed = seed;
    o.tracePath = trace;
    // This does not thin out the trace: its "log" field still receives the info and warning lines
    // counted below.
    o.logLevel = LogLevel::Error;  // keep the test output quiet
    return bw::Run(o).exitCode;
  }
  fs::path dir;
};

TEST_F(TraceRun, HeadlessRunOf120FramesWritesOneLinePerFixedStep) {
  std::string path = (dir / "t.jsonl").string();
  ASSERT_EQ(RunOnce(path, 7), 0);
  auto lines = Lines(ReadFile(path));
  ASSERT_EQ(lines.size(), 100u);  // 120 frames of 1/60 s = 2 s = 100 steps of 0.02 s
  int sawTurn = 0, sawFrameThree = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto j = nlohmann::json::parse(lines[i]);
    ASSERT_EQ(j["step"].get<int>(), static_cast<int>(i) + 1);
    EXPECT_NEAR(j["time"].get<double>(), 0.02 * static_cast<double>(i + 1), 1e-5);
    ASSERT_TRUE(j["pos"].is_array());
    EXPECT_EQ(j["pos"].size(), 3u);
    ASSERT_TRUE(j["log"].is_array());
    for (auto& l : j["log"]) {
      if (l == "warning: walker turned") {
        ++sawTurn;
        // Steps count from 1 and lines from 0, so step 25 is index 24.
        EXPECT_EQ(i, 24u);  // logged during step 25, written on its line
      }
      if (l == "info: frame three") ++sawFrameThree;
    }
    // Fixed order: step, time, then the known fields, log last of them.
    EXPECT_EQ(lines[i].rfind("{\"step\":", 0), 0u);
    EXPECT_LT(lines[i].find("\"time\""), lines[i].find("\"pos\""));
    EXPECT_LT(lines[i].find("\"pos\""), lines[i].find("\"log\""));
  }
  EXPECT_EQ(sawTurn, 1);
  EXPECT_EQ(sawFrameThree, 1);  // a line logged between steps goes on the next line, once
  // The comma in the pattern matters: it proves the number ends after 0.02, with no float digits
  // such as 0.0199999996 trailing.
  EXPECT_NE(lines[0].find("\"time\":0.02,"), std::string::npos) << lines[0];
}

TEST_F(TraceRun, TwoRunsWithTheSameSeedGiveIdenticalFilesAndAnotherSeedDoesNot) {
  std::string a = (dir / "a.jsonl").string(), b = (dir / "b.jsonl").string(), c = (dir / "c.jsonl").string();
  ASSERT_EQ(RunOnce(a, 3), 0);
  ASSERT_EQ(RunOnce(b, 3), 0);
  ASSERT_EQ(RunOnce(c, 4), 0);
  std::string ta = ReadFile(a);
  // Two unreadable files would both read as empty and compare equal, so the content is checked
  // first.
  EXPECT_FALSE(ta.empty());
  EXPECT_EQ(ta, ReadFile(b));
  EXPECT_NE(ta, ReadFile(c));
}

TEST_F(TraceRun, AnOtherFrameTimeChangesTheStepCountNotTheStep) {
  std::string path = (dir / "ft.jsonl").string();
  RunOptions o;
  o.scenePath = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/trace_walkers.json";
  o.headless = true;
  o.memoryPrefs = true;
  o.frames = 30;
  o.frameTime = 0.1;  // 3 s of game time: five steps a frame
  o.tracePath = path;
  o.logLevel = LogLevel::Error;
  ASSERT_EQ(bw::Run(o).exitCode, 0);
  auto lines = Lines(ReadFile(path));
  // 30 frames of five steps each: a frame that owes several steps runs them all, and each step
  // still writes its own line.
  EXPECT_EQ(lines.size(), 150u);
}

TEST_F(TraceRun, AnUnwritableTraceIsARuntimeFailure) {
  RunOptions o;
  o.scenePath = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/trace_walkers.json";
  o.headless = true;
  o.memoryPrefs = true;
  o.frames = 1;
  // The parent directories do not exist, and opening a file for writing does not create them, so
  // the trace cannot be opened.
  o.tracePath = (dir / "no" / "such" / "dir" / "t.jsonl").string();
  testing::internal::CaptureStderr();
  RunResult r = bw::Run(o);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(err.find("trace"), std::string::npos);
}

TEST(TraceLine, NumbersAreShortestExactAndLocaleFree) {
  struct Case {
    // The float literals below are widened to double here: 0.1f arrives as roughly 0.10000000149
    // and must still print as "0.1", the shortest text that gives the same float. A true double
    // such as 1.0 / 3.0 keeps the digits it needs. NaN and infinity become null, as JSON has no
    // number for them.
    double v;
    const char* text;
  } cases[] = {{0.1f, "0.1"},      {0.02f, "0.02"}, {-3.0, "-3"},  {1e-7f, "1e-07"},
               {0.1, "0.1"},       {1.0 / 3.0, "0.3333333333333333"},
               {std::numeric_limits<double>::quiet_NaN(), "null"}, {INFINITY, "null"}};
  for (auto& c : cases) EXPECT_EQ(trace::FormatNumber(c.v), c.text) << c.v;
  // Every float reads back exactly.
  for (float f : {0.3f, 123.456f, -0.000123f, 16777217.0f, 3.4e38f}) {
    // 16777217 is 2^24 + 1, which a float cannot hold, so the literal is already 16777216 here.
    // The check is that the text returns the stored float, not the number in the source.
    std::string s = trace::FormatNumber(f);
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
  }
}

TEST(TraceLine, KnownFieldsComeFirstInTheirOrderAndStringsAreEscaped) {
  trace::Line l;
  // Fields are added in a scrambled order to show that ToJson sorts the known ones. "extra" is not
  // a known name, so it comes after "log" although it was added first. Its quote, backslash,
  // newline and control character each need escaping.
  l.String("extra", "a\"b\\c\n\x01");
  l.Strings("log", {"warning: x"});
  l.Bool("grounded", true);
  l.Null("module");
  l.Int("level", 2);
  l.Float("time", 0.04f);
  l.Int("step", 2);
  l.Floats("pos", {1, 2.5f, 0});
  l.Int("level", 3);  // a later value replaces the earlier one
  EXPECT_EQ(l.ToJson(),
            "{\"step\":2,\"time\":0.04,\"level\":3,\"pos\":[1,2.5,0],\"grounded\":true,\"module\":null,"
            "\"log\":[\"warning: x\"],\"extra\":\"a\\\"b\\\\c\\n\\u0001\"}");
  EXPECT_TRUE(nlohmann::json::parse(l.ToJson()).is_object());
  EXPECT_TRUE(l.Has("pos"));
  EXPECT_FALSE(l.Has("vel"));
}

TEST(TraceLine, TheRecorderInMemoryKeepsEveryStep) {
  Scene scene;
  std::string err;
  // An empty path keeps the lines in memory, where lines() can read them.
  trace::Recorder* r = trace::Recorder::Install(scene, "", err);
  ASSERT_NE(r, nullptr) << err;
  // Each frame lasts one default fixed step, so ten frames give ten lines and the last has time
  // 0.2.
  for (int i = 0; i < 10; ++i) scene.RunFrame(0.02f);
  ASSERT_EQ(r->lines().size(), 10u);
  EXPECT_EQ(r->lines()[9].rfind("{\"step\":10,\"time\":0.2,", 0), 0u) << r->lines()[9];
  EXPECT_EQ(trace::Recorder::Find(scene), r);
}

}  // namespace
}  // namespace bw
