// The server thread and the dispatcher: static files, the JSON envelope, the request lock, port fall-back.
#include <httplib.h>

#include <fstream>
#include <thread>

#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Checks the HTTP layer: which files under ui/ are served and with which headers, the JSON 404
// envelope for every other path or method, serial handling of application requests, and how the
// server thread picks its port. The static-file tests first write files into the program directory
// through WriteUi. The port tests start TRentalErpApiThread directly on a temporary database, and
// each must stop and wait for every thread it starts.
class ServerRulesTest : public ServerTest {
 protected:
  void WriteUi(const std::string& name, const std::string& content) {
    // Binary mode writes the bytes exactly as given, including the font's NUL.
    std::ofstream(ProgramDir() / "ui" / name, std::ios::binary) << content;
  }
};

TEST_F(ServerRulesTest, ServesOnlyThePageAndTheFontFromUi) {
  WriteUi("index.html", "<html>page</html>");
  // The length argument keeps the leading NUL; building from the literal alone would stop at it
  // and give an empty string.
  WriteUi("fontawesome.ttf", std::string("\0\1font", 6));
  // This file sits beside ui/, not inside it, so any reply containing its text would show that a
  // path escaped ui/.
  std::ofstream(ProgramDir() / "secret.txt") << "secret";

  // The query string must not change which page is matched.
  for (const char* target : {"/", "/index.html", "/?x=1"}) {
    SCOPED_TRACE(target);
    auto r = Get(target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<html>page</html>");
    EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.Header("Connection"), "close");
  }
  auto font = Get("/fonts/fontawesome.ttf");
  EXPECT_EQ(font.status, 200);
  EXPECT_EQ(font.body, std::string("\0\1font", 6));
  EXPECT_EQ(font.contentType, "font/ttf");
  // 86400 seconds is one day, while the page itself is sent with no-cache.
  EXPECT_EQ(font.Header("Cache-Control"), "public, max-age=86400");

  // Every other form of a path, and anything reaching outside ui/, is an API 404.
  for (const char* target : {"/INDEX.html", "/index.htm", "/ui/index.html", "/../secret.txt", "/%2e%2e/secret.txt",
                             "/fonts/../secret.txt", "/fonts/fontawesome.ttf/../../secret.txt", "/secret.txt"}) {
    SCOPED_TRACE(target);
    auto r = Get(target);
    // The status is not checked; the reply must carry the not-available envelope text and never
    // the file's contents.
    EXPECT_NE(r.body.find("Requested action is not available."), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
  }
}

// No index.html is written in this test, so / falls to a plain-text 404 rather than the JSON
// envelope.
TEST_F(ServerRulesTest, MissingPageIsPlainNotFound) {
  auto r = Get("/");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "Not found");
}

TEST_F(ServerRulesTest, UnknownRoutesGetTheJsonEnvelope) {
  struct Case {
    const char* method;
    const char* target;
  };
  // /api/state and /api/unit are real paths, but only with the other method, so a known path with
  // the wrong method counts as unknown too.
  for (const Case& c : {Case{"GET", "/api/anything"}, Case{"POST", "/api/state"}, Case{"GET", "/api/unit"},
                        Case{"DELETE", "/api/unit"}, Case{"OPTIONS", "/api/state"}}) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // Building the request by hand lets any method string be sent.
    httplib::Client client("127.0.0.1", Port());
    httplib::Request req;
    req.method = c.method;
    req.path = c.target;
    auto res = client.send(req);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body, R"({"ok":false,"error":"Requested action is not available."})");
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache");
  }
}

TEST_F(ServerRulesTest, ApplicationRequestsNeverOverlapInsideTheLock) {
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int t = 0; t < 16; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (HttpGet(Port(), "/api/nothing-here").status == 404) ++answered;
      }
    });
  }
  for (auto& c : clients) c.join();
  // 16 threads × 20 requests = 320 replies, all of which must be 404.
  EXPECT_EQ(answered.load(), 16 * 20);
  EXPECT_EQ(api_->Dispatcher().MaxInsideLock(), 1);
}

TEST(ServerThreadTest, FallsBackToTheNextFreePort) {
  TempDir dir;
  TRentalErpDB db(dir.Path() / "data" / "rental_erp.sqlite3");
  // Another copy of the program holds a port: the second one must move one up, not share it.
  TRentalErpApiThread first(db, dir.Path(), 0, "127.0.0.1");
  first.Start();
  ASSERT_TRUE(first.WaitUntilListening(5000));
  // Port 0 lets the first server take any free port; Port() after listening gives the one it took,
  // which the second server is then asked to use.
  int busy = first.Port();
  TRentalErpApiThread api(db, dir.Path(), static_cast<uint16_t>(busy), "127.0.0.1");
  api.Start();
  ASSERT_TRUE(api.WaitUntilListening(5000));
  // Usually busy + 1; another process may hold that one for a moment, so allow the next free one.
  EXPECT_GT(api.Port(), busy);
  // Within 15 above the busy port, so sixteen ports at most are tried.
  EXPECT_LE(api.Port(), busy + 15);
  EXPECT_EQ(HttpGet(api.Port(), "/api/x").status, 404);
  // Both servers are stopped in reverse order of starting, each StopServer followed by WaitFor.
  api.StopServer();
  api.WaitFor();
  first.StopServer();
  first.WaitFor();
}

TEST(ServerThreadTest, GivesUpAfterSixteenBusyPorts) {
  TempDir dir;
  TRentalErpDB db(dir.Path() / "data" / "rental_erp.sqlite3");
  // Find sixteen consecutive free ports and hold them all.
  std::vector<std::unique_ptr<httplib::Server>> blockers;
  int first = 0;
  // Up to 20 tries. Each starts at a fresh FreePort and binds upward, breaking at the first port
  // that will not bind; the outer loop then clears the partial set and tries again.
  for (int attempt = 0; attempt < 20 && blockers.size() < 16; ++attempt) {
    blockers.clear();
    first = FreePort();
    for (int p = first; p < first + 16; ++p) {
      auto s = std::make_unique<httplib::Server>();
      // An empty callback replaces the library's default socket options, so the bind is plain and
      // the server under test cannot share the port.
      s->set_socket_options([](socket_t) {});  // a plain bind, not shareable
      if (!s->bind_to_port("127.0.0.1", p)) break;
      blockers.push_back(std::move(s));
    }
  }
  ASSERT_EQ(blockers.size(), 16u);
  TRentalErpApiThread api(db, dir.Path(), static_cast<uint16_t>(first), "127.0.0.1");
  api.Start();
  // With all sixteen ports held, listening never starts, and the wait gives up after 5000 ms.
  EXPECT_FALSE(api.WaitUntilListening(5000));
  api.WaitFor();
  // Port() ends at first + 16, one past the last port tried.
  EXPECT_EQ(api.Port(), first + 16);
}

}  // namespace
}  // namespace rmd::test
