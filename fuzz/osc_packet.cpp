// Feeds arbitrary datagrams to the OSC packet parser and the bridge status
// parser, and checks what a datagram may do to the state: a refused one
// changes nothing, a committed one leaves every value in its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "beat/dj_clock_state.h"
#include "beat/osc_reader.h"

using namespace beat;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Compares only the fields named here, deck included by value, so a refused datagram counts as
// changing nothing when these all match.
bool Same(const DjClockState& a, const DjClockState& b) {
  return a.bpm == b.bpm && a.beat == b.beat && a.refMs == b.refMs && a.lastBeatMessageMs == b.lastBeatMessageMs &&
         a.beatChangedMs == b.beatChangedMs && a.lastBeatValue == b.lastBeatValue && a.haveBeat == b.haveBeat &&
         a.playing == b.playing && a.deck == b.deck && a.packets == b.packets;
}

// Takes the state by value, so the fresh and running cases each start from the caller's own copy,
// and before keeps that starting point.
void RunClock(DjClockState state, const uint8_t* data, size_t size, uint64_t now) {
  const DjClockState before = state;
  bool committed = CommitOscDatagram(state, data, size, now);
  if (!committed) {
    Check(Same(state, before));
    return;
  }
  Check(size >= kOscMinPacketBytes && size <= kOscMaxPacketBytes);
  Check(state.packets == before.packets + 1);
  Check(state.deck == before.deck);
  // A commit may leave bpm as it was, even if it was out of range; only a changed bpm must fall
  // within the limits.
  Check(state.bpm == before.bpm || (state.bpm >= kDjMinBpm && state.bpm <= kDjMaxBpm));
  Check(std::isfinite(state.beat));
  if (state.haveBeat) Check(state.lastBeatValue >= 0 && state.lastBeatValue <= kDjMaxSubdivision);
  // Phase is read a little after the commit time and must lie in [0, 1) whatever the datagram
  // wrote.
  double phase = state.DjClockPhase(now + 100, 25.0);
  Check(phase >= 0 && phase < 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DjClockState fresh;
  RunClock(fresh, data, size, 5000);

  // Already has a beat, a deck and packets, so commits land on existing values rather than on
  // defaults.
  DjClockState running;
  running.deck = "B";
  running.bpm = 128;
  running.beat = 3.25;
  running.refMs = 4000;
  running.haveBeat = true;
  running.lastBeatValue = 0.25;
  running.playing = false;
  running.packets = 9;
  RunClock(running, data, size, 4500);

  DjAudioStatus audio;
  const uint64_t before = audio.packets;
  if (ParseDjAudioStatus(data, size, 7000, audio)) {
    Check(size == kDjAudioStatusPacketBytes);
    Check(audio.valid && audio.packets == before + 1);
    Check(audio.state >= 1 && audio.state <= 6);
    Check(audio.delayMs >= -1 && audio.delayMs <= 60000);
    Check(audio.lossPermille <= 1000 && audio.sync <= 3 && audio.sequence <= 65535);
  } else {
    Check(!audio.valid && audio.packets == before);
  }
  // Runs whether or not the parse succeeded, so an invalid status also reaches the classifier and
  // the formatter, which is given the buffer's 96-character capacity.
  int32_t kind = GetDjAudioState(audio, 7500);
  Check(kind >= 0 && kind <= 7);
  wchar_t line[96];
  FormatDjAudioStatus(audio, 7500, line, 96);

  // The string reader against the plain byte-by-byte reading of its rule.
  for (size_t start = 0; start < size && start < 12; ++start) {
    size_t offset = start;
    const char* text;
    size_t length;
    bool ok = ReadOscString(data, size, offset, text, length);
    size_t end = start;
    while (end < size && data[end] != 0) ++end;
    // Padding runs to the next multiple of four counted from the buffer's start, not from start:
    // at start 1 with the NUL at index 2, the string ends at 4 and needs data[3] zero.
    bool expected = end < size && (end / 4 + 1) * 4 <= size;
    for (size_t i = end + 1; expected && i < (end / 4 + 1) * 4; ++i) expected = data[i] == 0;
    Check(ok == expected);
    // text points into the input itself, and the reader moves offset past the padding.
    if (ok) Check(offset == (end / 4 + 1) * 4 && length == end - start && text == reinterpret_cast<const char*>(data + start));
  }
  return 0;
}
