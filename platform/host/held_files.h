#pragma once
// Files this process keeps open the way Windows keeps them: shared for reading
// and writing but not for deletion (a kept append file, the crash log). On
// Windows such a file can be neither renamed nor replaced while it is open,
// so the host's ReplaceFileWith refuses it too. A file only read (InputFile)
// shares deletion and is not held.
#include <string>

namespace platform::host {

void HoldFile(int fd);
void ReleaseFile(int fd);
// True when an open file held above is the file at this path.
bool IsFileHeld(const std::string& path);

}  // namespace platform::host
