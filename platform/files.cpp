/*
 * Gives the log wording for a file fault. None, Other and any unlisted value give an empty string.
 */
#include "platform/files.h"

namespace platform {

const char* DescribeFileFault(FileFault fault) {
  switch (fault) {
    case FileFault::AccessDenied: return "access denied";
    case FileFault::PathNotFound: return "folder not found";
    case FileFault::DiskFull: return "disk full";
    case FileFault::TooLarge: return "file too large";
    case FileFault::InUse: return "file in use";
    default: return "";
  }
}

}  // namespace platform
