// Shared test fixtures: a temp folder, a real ledger in it, a real server on a loopback port, a real program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/uapi.h"
#include "ledger/udb.h"

namespace rmd::test {

using Json = nlohmann::ordered_json;

// A fresh folder under the system temp folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A clock that stands still (change it with Set).
class FixedClock : public LedgerClock {
 public:
  explicit FixedClock(std::string now = "2026-11-05 14:03:09") : now_(std::move(now)) {}
  std::string Now() const override { return now_; }
  void Set(std::string now) { now_ = std::move(now); }

 private:
  std::string now_;
};

// A real ledger file in a temp folder, with a fixed clock.
class LedgerTest : public ::testing::Test {
 protected:
  LedgerTest();
  ~LedgerTest() override;
  TRentalErpDB& Db() { return *db_; }
  // Closes and opens the same file again.
  void Reopen();
  // Runs a single-value query whose column is named v and returns it as text.
  std::string Scalar(const std::string& sql);

  TempDir dir_;
  FixedClock clock_;
  std::filesystem::path dbPath_;
  std::unique_ptr<TRentalErpDB> db_;
};

struct HttpResult {
  int status = 0;
  std::string body;
  std::string contentType;
  std::multimap<std::string, std::string> headers;
  Json json() const { return Json::parse(body); }
  std::string Header(const std::string& name) const;
};

// Plain HTTP/1.1 client calls to 127.0.0.1:port.
HttpResult HttpGet(int port, const std::string& target);
HttpResult HttpPost(int port, const std::string& target, const std::string& body,
                    const std::string& contentType = "application/json");

// A ledger plus a real API server on a free loopback port.
class ServerTest : public LedgerTest {
 protected:
  ServerTest();
  ~ServerTest() override;
  int Port() const { return port_; }
  HttpResult Get(const std::string& target) { return HttpGet(port_, target); }
  HttpResult Post(const std::string& target, const std::string& body) { return HttpPost(port_, target, body); }
  HttpResult PostJson(const std::string& target, const Json& body) { return Post(target, body.dump()); }
  // A program folder with ui/ files for the static-file rules.
  std::filesystem::path ProgramDir() const { return dir_.Path() / "app"; }

  std::unique_ptr<TRentalErpApiThread> api_;
  int port_ = 0;
};

// The real executable copied into its own folder and started as a child process.
class ProgramProcess {
 public:
  explicit ProgramProcess(const std::filesystem::path& folder);  // copies the executable and ui/ there
  ~ProgramProcess();
  // Starts with the arguments; waits for the console line and returns the address it names ("" on failure).
  std::string Start(const std::vector<std::string>& args, int timeoutMs = 10000);
  void Signal(int sig);
  // Waits for exit; returns the exit status (or -1 on timeout, 128+signal when killed).
  int Wait(int timeoutMs = 10000);
  int Port() const { return port_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::string Output() const { return output_; }

 private:
  std::filesystem::path folder_;
  int pid_ = -1;
  int outFd_ = -1;
  int port_ = 0;
  std::string output_;
};

// A free TCP port on 127.0.0.1 at this moment.
int FreePort();

}  // namespace rmd::test
