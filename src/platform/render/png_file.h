// Screenshots as PNG files, encoded for speed (a fast deflate level, one cheap row
// filter): a run that writes a frame every few frames spends its time playing, not
// compressing. ScreenshotWriter encodes and writes on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bw {

// Writes opaque RGB from pixels packed 0xRRGGBBAA (alpha ignored), rows top to bottom.
// False with `error` saying why.
bool WritePngFile(const std::string& path, const uint32_t* rgba, int w, int h, std::string& error);

// Queued writes: Write() returns once the frame is queued (it waits while two are
// already waiting, so memory stays bounded); TakeErrors() hands over the failures so
// far, each naming the file. The destructor finishes every queued write.
class ScreenshotWriter {
 public:
  ScreenshotWriter();
  ~ScreenshotWriter();
  ScreenshotWriter(const ScreenshotWriter&) = delete;
  ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

  void Write(std::string path, std::vector<uint32_t> rgba, int w, int h);
  // Waits until every queued frame is written.
  void Flush();
  std::vector<std::string> TakeErrors();

 private:
  struct Job {
    std::string path;
    std::vector<uint32_t> rgba;
    int w = 0, h = 0;
  };
  void Run();

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<Job> m_Jobs;
  std::vector<std::string> m_Errors;
  bool m_Busy = false;
  bool m_Stop = false;
  std::thread m_Thread;
};

}  // namespace bw
