#pragma once
// A session client under test with a test bridge on loopback: the clock is
// the host's tick clock (moved by the test), the network is real UDP, and a
// wait for a datagram in flight is bounded in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/bridge_session.h"
#include "net/net_log.h"
#include "net/state.h"
#include "net/token_hook.h"
#include "platform/host/host_platform.h"
#include "platform/host/random_host.h"
#include "platform/host/udp_host.h"
#include "tests/support/test_bridge.h"

using namespace net;

namespace sessiontest {

constexpr uint32_t kSessionId = 0xabcd;

inline net::SessionKey TokenKey(uint8_t seed) {
  net::SessionKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(seed * 31 + i * 7 + 1);
  return key;
}

inline std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}
inline void CaptureReport(std::string_view text) { Reports().emplace_back(text); }

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::host::SetTickMs(7'000'000);
    net::GetTokenHookState() = net::TokenHookState{};
    std::string drop;
    net::TakePendingToken(drop);
    Reports().clear();
    net::Net().NetLogSink = &CaptureReport;
    net::ApplyNetSettings(session_, NetSettings{true, "", 0});
  }
  void TearDown() override {
    net::Net().NetLogSink = &net::DefaultNetLogSink;
    platform::host::ClearUdpFailures();
    platform::host::FailSystemRandom(false);
    net::GetTokenHookState() = net::TokenHookState{};
  }

  void Tick() { net::TickSession(session_); }

  // Ticks with the clock standing still until the condition holds (what the
  // bridge sent has arrived and was taken in), at most two real seconds.
  template <class Condition>
  bool TickUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true) {
      Tick();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  bool TickUntilReceived(uint32_t count) {
    return TickUntil([&] { return session_.received >= count; });
  }

  // Token, hello, server hello: the session is up and the bridge has heard
  // the first data datagram (the one with ClientInfo).
  void BringUp(testbridge::TestBridge& bridge, uint32_t epoch = 7, uint16_t heartbeatMs = 0) {
    ASSERT_TRUE(net::CatchSessionToken(bridge.Token()));
    const uint32_t hellos = session_.helloCounter;
    Tick();
    ASSERT_EQ(session_.helloCounter, hellos + 1);
    const size_t heard = bridge.heard.size();
    ASSERT_GE(bridge.Receive(1), 1u);
    ASSERT_TRUE(bridge.AnswerLatestHello(epoch, heartbeatMs));
    ASSERT_TRUE(TickUntil([&] { return session_.state == net::kSessionUp; }));
    ASSERT_GE(bridge.Receive(1), 1u);
    ASSERT_GT(bridge.heard.size(), heard + 1);
  }

  // A marker the client counts as received and otherwise ignores.
  std::vector<uint8_t> Marker(const net::SessionKey& key, uint32_t id = kSessionId) {
    return net::BuildDatagram(net::kUnhandledDatagram, key, id, 0, 0, {});
  }

  net::BridgeSession session_;
  testbridge::TestBridge bridge_{kSessionId, TokenKey(1)};
};

}  // namespace sessiontest
