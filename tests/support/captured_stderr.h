// Test helper: what the process writes to stderr (the terminal) while a body runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bw::test {

template <class F>
std::string CapturedStderr(F&& body) {
  std::fflush(stderr);
  char name[] = "/tmp/bw-stderr-XXXXXX";
  int fd = ::mkstemp(name);
  int saved = ::dup(2);
  ::dup2(fd, 2);
  body();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  std::ifstream in(name);
  std::stringstream ss;
  ss << in.rdbuf();
  std::remove(name);
  return ss.str();
}

}  // namespace bw::test
