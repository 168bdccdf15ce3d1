#pragma once
// Controls of the host's random source.
namespace platform::host {

// While on, every FillSystemRandom fails, as a refused system call would.
void FailSystemRandom(bool on);

}  // namespace platform::host
