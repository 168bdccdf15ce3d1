// The receiver against OSC senders that are not ours: the liblo command line
// tool, the liblo library and the oscpack library, all on loopback.
#include <gtest/gtest.h>

#include <lo/lo.h>
#include <oscpack/ip/UdpSocket.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "beat/dj_clock_receiver.h"

using namespace beat;

// The test's own environment is handed to oscsend through posix_spawnp.
extern char** environ;

namespace {

class OscInterop : public ::testing::Test {
 protected:
  // Each test gets a receiver open on a free loopback port at clock 1000; the port is kept as text
  // for oscsend's arguments.
  void SetUp() override {
    rx.ConfigureDjClock(0, "127.0.0.1", "", "master");
    rx.PollDjClock(now);
    ASSERT_TRUE(rx.SocketOpen()) << rx.LastSocketError();
    port = std::to_string(rx.Port());
  }

  // Polls like the drawing frame until the state has taken `packets`
  // datagrams; bounded at two seconds.
  bool WaitForPackets(uint64_t packets) {
    // Up to 400 rounds with a 5 ms sleep each, and the clock given to the poll also moves 5 ms a
    // round. Once the count reaches the target it must equal it exactly, so a datagram that
    // commits when it should not makes the wait fail.
    for (int i = 0; i < 400; ++i) {
      now += 5;
      rx.PollDjClock(now);
      if (rx.State().packets >= packets) return rx.State().packets == packets;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Runs oscsend with the arguments after host and port. The minute is only
  // the bound of a program that hangs: a busy machine may take seconds to
  // start one.
  void OscSend(std::vector<std::string> args) {
    // After the insert the list reads program, host, port, address, type tags and values, which is
    // the order oscsend takes them in.
    args.insert(args.begin(), {"oscsend", "127.0.0.1", port});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawnp(&pid, "oscsend", nullptr, nullptr, argv.data(), environ), 0) << "oscsend missing";
    int status = 0;
    // Polling with WNOHANG every 10 ms lets the loop give up after 6000 tries; a child still
    // running is then killed and reaped with a blocking waitpid.
    for (int i = 0; i < 6000; ++i) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "oscsend failed";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "oscsend did not finish";
  }

  DjClockReceiver rx;
  uint64_t now = 1000;
  std::string port;
};

// Each oscsend run is one datagram, and each wait names the number of commits so far. The
// subdivision address scales its value, so 0.5 at /master/beat/subdiv/4 is beat 2.0.
TEST_F(OscInterop, OscsendMessages) {
  OscSend({"/master/bpm/current", "f", "128"});
  ASSERT_TRUE(WaitForPackets(1));
  EXPECT_EQ(rx.State().bpm, 128);

  OscSend({"/beat", "f", "0.25"});
  ASSERT_TRUE(WaitForPackets(2));
  EXPECT_EQ(rx.State().beat, 0.25);
  EXPECT_TRUE(rx.State().haveBeat);

  OscSend({"/master/playing", "F"});
  ASSERT_TRUE(WaitForPackets(3));
  EXPECT_FALSE(rx.State().playing);
  OscSend({"/master/playing", "i", "1"});
  ASSERT_TRUE(WaitForPackets(4));
  EXPECT_TRUE(rx.State().playing);

  OscSend({"/master/beat/subdiv/4", "d", "0.5"});
  ASSERT_TRUE(WaitForPackets(5));
  EXPECT_EQ(rx.State().beat, 2.0);

  // Refused (tempo out of range, two arguments), then a good one to show
  // they were received and passed over.
  OscSend({"/bpm", "f", "400"});
  OscSend({"/bpm", "ff", "120", "121"});
  OscSend({"/bpm", "i", "140"});
  // Six rather than eight: the two refused datagrams added nothing to the count.
  ASSERT_TRUE(WaitForPackets(6));
  EXPECT_EQ(rx.State().bpm, 140);
}

TEST_F(OscInterop, LibloBundles) {
  // lo_address_new gives null when it cannot make the address.
  lo_address to = lo_address_new("127.0.0.1", port.c_str());
  ASSERT_NE(to, nullptr);
  // Builds an immediate bundle, lets fill add messages, sends it, then frees it together with its
  // messages. lo_send_bundle returns the bytes sent, so more than zero means the bundle went out.
  auto send = [&](std::function<void(lo_bundle)> fill) {
    lo_bundle b = lo_bundle_new(LO_TT_IMMEDIATE);
    fill(b);
    EXPECT_GT(lo_send_bundle(to, b), 0) << lo_address_errstr(to);
    lo_bundle_free_recursive(b);
  };
  auto message = [](lo_bundle b, const char* path, std::function<void(lo_message)> add) {
    lo_message m = lo_message_new();
    add(m);
    lo_bundle_add_message(b, path, m);
  };

  send([&](lo_bundle b) {
    message(b, "/master/bpm/current", [](lo_message m) { lo_message_add_float(m, 124.0f); });
    message(b, "/beat", [](lo_message m) { lo_message_add_double(m, 0.5); });
    message(b, "/master/playing", [](lo_message m) { lo_message_add_true(m); });
    // A string at an unknown address is no fault, so the other three messages in the bundle still
    // commit.
    message(b, "/master/vu", [](lo_message m) { lo_message_add_string(m, "loud"); });
  });
  ASSERT_TRUE(WaitForPackets(1));
  EXPECT_EQ(rx.State().bpm, 124);
  EXPECT_EQ(rx.State().beat, 0.5);
  EXPECT_TRUE(rx.State().playing);

  // A bundle inside a bundle; then one whose bad message spoils the others.
  send([&](lo_bundle b) {
    lo_bundle inner = lo_bundle_new(LO_TT_IMMEDIATE);
    message(inner, "/master/playing", [](lo_message m) { lo_message_add_false(m); });
    lo_bundle_add_bundle(b, inner);
    message(b, "/bpm", [](lo_message m) { lo_message_add_int32(m, 90); });
  });
  ASSERT_TRUE(WaitForPackets(2));
  EXPECT_FALSE(rx.State().playing);
  EXPECT_EQ(rx.State().bpm, 90);

  // 19.5 is below the tempo range, so this bundle is refused and its beat of 0.75 is lost with it.
  // The next bundle commits alone: 0.125 at subdivision 2 gives beat 0.25, and the tempo stays 90.
  send([&](lo_bundle b) {
    message(b, "/beat", [](lo_message m) { lo_message_add_float(m, 0.75f); });
    message(b, "/bpm", [](lo_message m) { lo_message_add_float(m, 19.5f); });
  });
  send([&](lo_bundle b) {
    message(b, "/master/beat/subdiv/2", [](lo_message m) { lo_message_add_float(m, 0.125f); });
  });
  ASSERT_TRUE(WaitForPackets(3));
  EXPECT_EQ(rx.State().beat, 0.25);
  EXPECT_EQ(rx.State().bpm, 90);
  lo_address_free(to);
}

TEST_F(OscInterop, OscpackBundles) {
  // The socket sends to the receiver's port; the 1024-byte buffer is large enough for each packet
  // built below.
  UdpTransmitSocket socket(IpEndpointName("127.0.0.1", rx.Port()));
  char buffer[1024];

  osc::OutboundPacketStream p(buffer, sizeof(buffer));
  // 0.5 at subdivision 4 gives beat 2.0.
  p << osc::BeginBundleImmediate << osc::BeginMessage("/master/bpm/current") << 132.0f << osc::EndMessage
    << osc::BeginMessage("/master/beat/subdiv/4") << 0.5f << osc::EndMessage << osc::BeginMessage("/master/playing")
    << false << osc::EndMessage << osc::EndBundle;
  socket.Send(p.Data(), p.Size());
  ASSERT_TRUE(WaitForPackets(1));
  EXPECT_EQ(rx.State().bpm, 132);
  EXPECT_EQ(rx.State().beat, 2.0);
  EXPECT_FALSE(rx.State().playing);

  // A message five bundles down is too deep; four is fine.
  auto nested = [&](int levels, float bpm) {
    p.Clear();
    for (int i = 0; i < levels; ++i) p << osc::BeginBundleImmediate;
    p << osc::BeginMessage("/bpm") << bpm << osc::EndMessage;
    for (int i = 0; i < levels; ++i) p << osc::EndBundle;
    socket.Send(p.Data(), p.Size());
  };
  nested(5, 100.0f);
  nested(4, 110.0f);
  // 110 arriving as the second commit shows that the five-level datagram added nothing.
  ASSERT_TRUE(WaitForPackets(2));
  EXPECT_EQ(rx.State().bpm, 110);

  p.Clear();
  // Playing 2 is not a valid value, so this bundle is refused and its true is lost; the beat
  // datagram after it commits as the third.
  p << osc::BeginBundleImmediate << osc::BeginMessage("/master/playing") << true << osc::EndMessage
    << osc::BeginMessage("/master/playing") << static_cast<int32_t>(2) << osc::EndMessage << osc::EndBundle;
  socket.Send(p.Data(), p.Size());
  p.Clear();
  p << osc::BeginMessage("/beat") << 0.0 << osc::EndMessage;  // a double
  socket.Send(p.Data(), p.Size());
  ASSERT_TRUE(WaitForPackets(3));
  EXPECT_FALSE(rx.State().playing);
  EXPECT_EQ(rx.State().beat, 0.0);
}

}  // namespace
