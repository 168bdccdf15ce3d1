/*
 * Makes a file that exists unreadable while the object lives. The constructor saves its permission
 * bits and clears them. If an open still succeeds, as it does for root, the constructor also
 * removes the thread's read-override capabilities through raw capget and capset calls. Made() then
 * reports whether an open finally fails. The destructor restores the saved effective capabilities
 * first and the mode second, and each only if its own step succeeded.
 */
#include "tests/support/unreadable_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {
namespace {

using Capabilities = __user_cap_data_struct[2];

bool GetCapabilities(Capabilities& data) {
  // Pid 0 selects the calling thread, so the change and its undo apply to that thread only.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};  // 0: this thread
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCapabilities(Capabilities& data) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

bool OpensToRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

UnreadableFile::UnreadableFile(const std::string& path) : path_(path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  mode_ = st.st_mode & 07777;
  if (::chmod(path.c_str(), 0) != 0) return;
  chmodded_ = true;
  if (OpensToRead(path)) {
    // The superuser's override of the permissions, laid down on this thread
    // only; the permitted set keeps it, so it can be taken up again.
    Capabilities caps = {};
    if (GetCapabilities(caps)) {
      effective_[0] = caps[0].effective;
      effective_[1] = caps[1].effective;
      // Both capability bits are below 32, so only the first word is cleared; the permitted set is
      // left alone, which lets the destructor raise them again.
      caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
      overrideDropped_ = SetCapabilities(caps);
    }
  }
  // Checked again after any capability change, so false also covers a capset that was refused.
  made_ = !OpensToRead(path);
}

UnreadableFile::~UnreadableFile() {
  if (overrideDropped_) {
    Capabilities caps = {};
    if (GetCapabilities(caps)) {
      caps[0].effective = effective_[0];
      caps[1].effective = effective_[1];
      SetCapabilities(caps);
    }
  }
  if (chmodded_) ::chmod(path_.c_str(), mode_);
}

}  // namespace testing_support
