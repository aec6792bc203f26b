// The launcher's decisions: headless mode, the address's port, the probe.
#include <httplib.h>

#include "host/launcher.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Each case pairs the arguments with the environment value. The expected answers show that a flag
// still matches with blanks around it and in upper case, and that "--headless-server" and
// "--server-only" count as well. A flag carrying "=value" does not match, and the variable counts
// only when it is exactly "1".
TEST(LauncherTest, HeadlessFlagsAndVariable) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    bool want;
  };
  const Case cases[] = {
      {{"--headless"}, nullptr, true},
      {{"  --HEADLESS-Server "}, nullptr, true},
      {{"x", "--server-only"}, nullptr, true},
      {{"--headless=1"}, nullptr, false},
      {{}, "1", true},
      {{}, "true", false},
      {{}, " 1 ", false},
      {{}, "", false},
      {{}, nullptr, false},
  };
  for (const auto& c : cases) {
    // The trace shows the arguments and the variable, with "(unset)" standing for a null pointer,
    // so a failing case can be told apart from the others.
    SCOPED_TRACE(testing::PrintToString(c.args) + " env=" + (c.env ? c.env : "(unset)"));
    EXPECT_EQ(IsHeadlessRequested(c.args, c.env), c.want);
  }
}

// The expected ports follow one rule: a port written in the address is used when it lies in
// 1..65535, even with blanks around it. Otherwise, whether it is missing, zero, 70000, letters or
// an empty address, the answer is 19000.
TEST(LauncherTest, AddressPort) {
  struct Case {
    const char* address;
    int want;
  };
  for (const Case& c : {Case{"http://127.0.0.1:19020/", 19020}, Case{"http://127.0.0.1/", 19000},
                        Case{"127.0.0.1: 8080 /x", 8080}, Case{"http://h:0/", 19000}, Case{"http://h:70000/", 19000},
                        Case{"http://h:abc/", 19000}, Case{"", 19000}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(AddressPort(c.address), c.want);
  }
}

// The probe is handed a port three below the listener and must walk upward until it finds the
// listener, returning the address rewritten to that port.
TEST(LauncherTest, ProbeSettlesOnTheFirstListeningPortFromTheAddressUp) {
  httplib::Server listener;
  int port = listener.bind_to_any_port("127.0.0.1");
  // Keeps port - 3 above zero, so the starting address stays a real port.
  ASSERT_GT(port, 3);
  // listen_after_bind blocks, so it runs on its own thread while the probe runs here.
  std::thread serving([&] { listener.listen_after_bind(); });
  while (!listener.is_running()) std::this_thread::yield();
  EXPECT_EQ(SettleAddress("http://127.0.0.1:" + std::to_string(port - 3) + "/", 2000),
            "http://127.0.0.1:" + std::to_string(port) + "/");
  // stop() must come before join(), because listen_after_bind only returns once the server is
  // stopped.
  listener.stop();
  serving.join();
  // Nothing listening: the address stays as handed over once the budget is spent.
  EXPECT_EQ(SettleAddress("http://127.0.0.1:1/", 80), "http://127.0.0.1:1/");
}

}  // namespace
}  // namespace rmd::test
