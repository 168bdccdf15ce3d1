/*
 * Collects all text written as debug output into one process-wide string behind a mutex. Host
 * tests read it back with DebugOutputText and empty it with ClearDebugOutput, and writes from any
 * thread append in the order they take the lock.
 */
#include <mutex>
#include <string>

#include "platform/debug_output.h"
#include "platform/host/host_platform.h"

namespace platform {
namespace {

struct Capture {
  std::mutex lock;
  std::string text;
};

Capture& TheCapture() {
  static Capture* c = new Capture();  // never destroyed: threads may outlive statics
  return *c;
}

}  // namespace

void WriteDebugOutput(std::string_view text) {
  auto& c = TheCapture();
  std::lock_guard<std::mutex> g(c.lock);
  c.text.append(text);
}

namespace host {

std::string DebugOutputText() {
  auto& c = TheCapture();
  std::lock_guard<std::mutex> g(c.lock);
  return c.text;
}

void ClearDebugOutput() {
  auto& c = TheCapture();
  std::lock_guard<std::mutex> g(c.lock);
  c.text.clear();
}

}  // namespace host
}  // namespace platform
