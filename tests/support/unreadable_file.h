#pragma once
// A file that is there but that this process cannot open to read, as a file
// another program holds without sharing is on Windows: its permissions
// cleared while the object lives. The superuser reads any file whatever its
// permissions say, so as root the calling thread also lays down its override
// of them for that time (a thread's capabilities are its own); the case's
// calls must run on the thread that made the object.
#include <cstdint>
#include <string>

namespace testing_support {

class UnreadableFile {
 public:
  explicit UnreadableFile(const std::string& path);
  // The permissions and the thread's override as they were.
  ~UnreadableFile();
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

  // False when an open to read still succeeds (the system let the thread
  // keep its override): the case has nothing to ask then.
  bool Made() const { return made_; }

 private:
  std::string path_;
  uint32_t mode_ = 0;
  bool chmodded_ = false;
  bool overrideDropped_ = false;
  uint32_t effective_[2] = {};  // the thread's effective capabilities before
  bool made_ = false;
};

}  // namespace testing_support
