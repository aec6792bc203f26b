// The window launcher: settle the address, then headless, native window, or browser plus controller.
#include "host/launcher.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <iostream>
#include <thread>

#include "host/stop_signal.h"

extern char** environ;

namespace rmd {

namespace {

constexpr int kDefaultProbePort = 19000;
constexpr int kPortsPerPass = 16;
constexpr int kPassPauseMs = 40;

// Every byte up to and including space counts as a blank, control characters too.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// This is a blocking connect to loopback and is true only when something accepts on the port; the
// socket is closed either way.
bool PortAccepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string LocalAddress(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

// The native window host library: int nyxora_run_webview2(title, address, width, height, folder, icon).
using RunWebviewFn = int (*)(const char*, const char*, int, int, const char*, const char*);

// Every false return lets the caller fall back to the browser and a controller: no library file, a
// failed load, a missing entry point, or a result other than 1.
bool RunWebviewHost(const std::string& title, const std::string& address, int width, int height,
                    const std::filesystem::path& folder) {
  auto library = folder / "nyxora_webview.so";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(library, ec)) return false;
  std::string icon = FindIconPath(folder);
  // RTLD_LOCAL keeps the library's symbols out of the global namespace used by later loads.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto run = reinterpret_cast<RunWebviewFn>(dlsym(handle, "nyxora_run_webview2"));
  if (!run) {
    dlclose(handle);
    return false;
  }
  std::string folderText = folder.string();
  // The folder is handed over with a trailing '/', so /opt/app becomes /opt/app/.
  if (folderText.empty() || folderText.back() != '/') folderText += '/';
  int result = run(title.c_str(), address.c_str(), width, height, folderText.c_str(), icon.c_str());
  dlclose(handle);
  return result == 1;
}

// Either variable counts when it is set and non-empty; an empty DISPLAY on its own does not.
bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc/self/exe the current directory stands in, so the folder returned is that
  // directory.
  if (ec) exe = std::filesystem::absolute(std::filesystem::current_path(), ec) / "rental-management-desktop";
  auto folder = exe.parent_path();
  return folder;
}

bool IsHeadlessRequested(const std::vector<std::string>& args, const char* envValue) {
  for (const auto& arg : args) {
    std::string a = Lower(Trim(arg));
    if (a == "--headless" || a == "--headless-server" || a == "--server-only") return true;
  }
  if (envValue) {
    std::string v = envValue;
    for (auto& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (v == "1") return true;
  }
  return false;
}

int AddressPort(const std::string& address) {
  std::string rest = address;
  auto scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  auto colon = rest.find(':');
  if (colon == std::string::npos) return kDefaultProbePort;
  std::string port = rest.substr(colon + 1);
  auto slash = port.find('/');
  if (slash != std::string::npos) port = port.substr(0, slash);
  port = Trim(port);
  // The six-digit limit keeps stoi from overflowing, and values such as "0" or "99999" then fail
  // the range check.
  if (port.empty() || port.size() > 6 || !std::all_of(port.begin(), port.end(), ::isdigit)) return kDefaultProbePort;
  int value = std::stoi(port);
  return (value >= 1 && value <= 65535) ? value : kDefaultProbePort;
}

std::string SettleAddress(const std::string& address, int budgetMs) {
  int port = AddressPort(address);
  // Each pass probes port through port+15, capped at 65535. With a 6500 ms budget and 40 ms pauses
  // there are at most 163 passes, and only the pauses count toward the budget.
  for (int elapsed = 0; elapsed < budgetMs; elapsed += kPassPauseMs) {
    for (int p = port; p < port + kPortsPerPass && p <= 65535; ++p) {
      if (PortAccepts(p)) return LocalAddress(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPassPauseMs));
  }
  return address;
}

bool OpenInBrowser(const std::string& address) {
  // The address goes to xdg-open as one argument: no shell ever sees it.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH; true means only that the opener process started.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reap it in the background so no zombie is left behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

std::string FindIconPath(const std::filesystem::path& folder) {
  std::error_code ec;
  auto preferred = folder / "ui" / "app-icon.ico";
  if (std::filesystem::is_regular_file(preferred, ec)) return preferred.string();
  // Directory order is unspecified, so the first match is whatever the iteration yields first. A
  // directory that cannot be read is skipped.
  for (const auto& dir : {folder, folder / "ui"}) {
    // The first one the directory search returns.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".ico") return it->path().string();
    }
  }
  return {};
}

void ShowApplicationWindow(const std::string& title, const std::string& address, int width, int height,
                           const LaunchOptions& options) {
  // The address is settled before any branch, so the headless message, the native window and the
  // browser all use the port that actually answered.
  std::string settled = SettleAddress(address);
  StopSignal& stop = *options.stop;
  if (IsHeadlessRequested(options.args, options.headlessEnv)) {
    std::cout << "[NyxoraCode] Local engine listening at " << settled << std::endl;
    // Headless mode shows no interface and blocks until a stop is requested.
    stop.WaitForever();
    return;
  }
  if (RunWebviewHost(title, settled, width, height, options.programFolder)) return;
  // The browser opens before any controller is shown. GTK is tried only when a display is present,
  // and the console controller takes over when GTK is missing or fails to start.
  OpenInBrowser(settled);
  if (HasDisplay() && RunGtkControllerWindow(title, settled, FindIconPath(options.programFolder), stop)) return;
  RunConsoleController(title, settled, stop);
}

}  // namespace rmd
