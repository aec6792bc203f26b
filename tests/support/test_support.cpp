// Shared test fixtures.
#include "tests/support/test_support.h"

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace rmd::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // Retries with a new random suffix until create_directory returns true; false means a folder of
  // that name already existed.
  for (;;) {
    path_ = base / ("rmd-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// dir_ is declared before dbPath_, so the folder exists when this path is built from it.
LedgerTest::LedgerTest() : dbPath_(dir_.Path() / "data" / "rental_erp.sqlite3") { Reopen(); }

// Closes the ledger before the members are destroyed and dir_ removes the folder it lives in.
LedgerTest::~LedgerTest() { db_.reset(); }

void LedgerTest::Reopen() {
  // The old handle is closed before the same file is opened again, and the fixed clock is set on
  // each new instance.
  db_.reset();
  db_ = std::make_unique<TRentalErpDB>(dbPath_);
  db_->SetClock(&clock_);
}

std::string LedgerTest::Scalar(const std::string& sql) {
  auto q = db_->OpenQuery(sql);
  return q->Eof() ? std::string() : q->Text("v");
}

std::string HttpResult::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

namespace {
HttpResult ToResult(const httplib::Result& res) {
  HttpResult out;
  // With no response, status stays 0 and body empty, which tests can check for.
  if (!res) return out;
  out.status = res->status;
  out.body = res->body;
  out.contentType = res->get_header_value("Content-Type");
  // A multimap keeps repeated headers; Header returns one of them.
  for (const auto& [k, v] : res->headers) out.headers.emplace(k, v);
  return out;
}
}  // namespace

HttpResult HttpGet(int port, const std::string& target) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  return ToResult(client.Get(target.c_str()));
}

HttpResult HttpPost(int port, const std::string& target, const std::string& body, const std::string& contentType) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  return ToResult(client.Post(target.c_str(), body, contentType.c_str()));
}

ServerTest::ServerTest() {
  std::filesystem::create_directories(ProgramDir() / "ui");
  // Port 0 is passed and the real port is read back only after listening succeeds.
  api_ = std::make_unique<TRentalErpApiThread>(*db_, ProgramDir(), 0, "127.0.0.1");
  api_->Start();
  // Waits up to 5,000 ms; throwing here fails the test before any request is sent.
  if (!api_->WaitUntilListening(5000)) throw std::runtime_error("test server did not start");
  port_ = api_->Port();
}

ServerTest::~ServerTest() {
  // Runs before LedgerTest's destructor, so the server stops and its thread ends while *db_ is
  // still open.
  api_->StopServer();
  api_->WaitFor();
  api_.reset();
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; the socket is closed at once, so another process may take the
  // port before the caller binds it.
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

ProgramProcess::ProgramProcess(const std::filesystem::path& folder) : folder_(folder) {
  std::filesystem::path exe = RMD_APP_EXE;
  std::filesystem::create_directories(folder_);
  std::filesystem::copy_file(exe, folder_ / exe.filename(), std::filesystem::copy_options::overwrite_existing);
  auto ui = exe.parent_path() / "ui";
  if (std::filesystem::exists(ui)) {
    std::filesystem::copy(ui, folder_ / "ui",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0) {
    // Kills and reaps a child still running, so no zombie outlives the test.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
}

std::string ProgramProcess::Start(const std::vector<std::string>& args, int timeoutMs) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  std::string exe = (folder_ / "rental-management-desktop").string();
  pid_ = fork();
  // In the child, stdout and stderr both go into the pipe; _exit(127) runs only if execv fails.
  if (pid_ == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    dup2(pipefd[1], STDERR_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes its write end so read returns 0 once the child closes its output.
  close(pipefd[1]);
  outFd_ = pipefd[0];
  const std::string marker = "[NyxoraCode] Local engine listening at ";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{outFd_, POLLIN, 0};
    // Polls in 100 ms slices so the deadline is checked even when the child prints nothing.
    if (poll(&p, 1, 100) > 0) {
      char buf[512];
      ssize_t n = read(outFd_, buf, sizeof buf);
      if (n <= 0) break;
      output_.append(buf, static_cast<size_t>(n));
      auto at = output_.find(marker);
      if (at != std::string::npos) {
        auto end = output_.find('\n', at);
        if (end != std::string::npos) {
          std::string address = output_.substr(at + marker.size(), end - at - marker.size());
          auto colon = address.rfind(':');
          port_ = std::stoi(address.substr(colon + 1));
          return address;
        }
      }
    }
  }
  return {};
}

void ProgramProcess::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

int ProgramProcess::Wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG polls every 20 ms; pid_ becomes -1 so the destructor does not kill a reaped child.
    // SIGTERM (15) gives 143.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace rmd::test
