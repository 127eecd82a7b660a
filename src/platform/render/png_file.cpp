/*
 * Encodes packed pixels as RGB PNG files, directly or through a queue served by one worker thread.
 * Queued jobs pass from the caller to the worker, which writes them in order and collects failure
 * messages. One mutex guards the queue, the flags and the messages, and is released while a file
 * is being encoded.
 */
#include "platform/render/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csetjmp>

namespace bw {

namespace {

// Owns the file and the libpng structs, so each early return of WritePngFile releases whatever was
// opened so far.
struct PngFile {
  FILE* f = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string message;
  ~PngFile() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (f) std::fclose(f);
  }
};

// libpng requires that an error handler not return, so the message is stored first and control
// then jumps to the setjmp in WritePngFile.
void OnPngError(png_structp png, png_const_charp msg) {
  auto* self = static_cast<PngFile*>(png_get_error_ptr(png));
  self->message = msg ? msg : "PNG error";
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePngFile(const std::string& path, const uint32_t* rgba, int w, int h, std::string& error) {
  if (w <= 0 || h <= 0 || !rgba) {
    error = "no pixels";
    return false;
  }
  PngFile pf;
  pf.f = std::fopen(path.c_str(), "wb");
  if (!pf.f) {
    error = std::strerror(errno);
    return false;
  }
  pf.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pf, OnPngError, OnPngWarning);
  if (pf.png) pf.info = png_create_info_struct(pf.png);
  if (!pf.png || !pf.info) {
    error = "out of memory";
    return false;
  }
  // Allocated before setjmp, so a jump back skips no constructor and the vector is still freed on
  // return.
  std::vector<png_byte> row(static_cast<size_t>(w) * 3);
  if (setjmp(png_jmpbuf(pf.png))) {
    error = pf.message;
    return false;
  }
  png_init_io(pf.png, pf.f);
  png_set_IHDR(pf.png, pf.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The fastest deflate level and the "sub" filter alone: several times quicker than the
  // defaults, for files about a third larger.
  png_set_compression_level(pf.png, 1);
  png_set_filter(pf.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(pf.png, pf.info);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = rgba + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[x];
      // The top byte is red: 0x11223344 is stored as 11, 22, 33 and the 44 is dropped.
      row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(p >> 24);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 16);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(p >> 8);
    }
    png_write_row(pf.png, row.data());
  }
  png_write_end(pf.png, nullptr);
  FILE* f = pf.f;
  // Taken from pf so that its destructor does not close the file a second time.
  pf.f = nullptr;
  if (std::fflush(f) != 0 || std::ferror(f)) {
    error = std::strerror(errno);
    std::fclose(f);
    return false;
  }
  if (std::fclose(f) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

// m_Thread is the last member declared, so the mutex, queue and flags exist before Run uses them.
ScreenshotWriter::ScreenshotWriter() : m_Thread([this] { Run(); }) {}

ScreenshotWriter::~ScreenshotWriter() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stop = true;
  }
  m_Changed.notify_all();
  m_Thread.join();
}

void ScreenshotWriter::Write(std::string path, std::vector<uint32_t> rgba, int w, int h) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  // The frame being encoded has already left the queue, so up to three can be held at once.
  m_Changed.wait(lock, [this] { return m_Jobs.size() < 2; });
  m_Jobs.push_back(Job{std::move(path), std::move(rgba), w, h});
  lock.unlock();
  m_Changed.notify_all();
}

void ScreenshotWriter::Flush() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  // An empty queue is not enough: the last job is popped before its file is written.
  m_Changed.wait(lock, [this] { return m_Jobs.empty() && !m_Busy; });
}

std::vector<std::string> ScreenshotWriter::TakeErrors() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return std::move(m_Errors);
}

void ScreenshotWriter::Run() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    m_Changed.wait(lock, [this] { return m_Stop || !m_Jobs.empty(); });
    // m_Stop alone does not end the loop, so queued jobs are drained first.
    if (m_Jobs.empty()) return;  // stopping, and nothing left to write
    Job job = std::move(m_Jobs.front());
    m_Jobs.pop_front();
    m_Busy = true;
    lock.unlock();
    // The pop made room, which a waiting Write() may now use.
    m_Changed.notify_all();
    std::string error;
    const bool ok = WritePngFile(job.path, job.rgba.data(), job.w, job.h, error);
    lock.lock();
    if (!ok) m_Errors.push_back("cannot write screenshot \"" + job.path + "\": " + error);
    m_Busy = false;
    m_Changed.notify_all();
  }
}

}  // namespace bw
