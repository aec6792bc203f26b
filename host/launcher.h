// The window launcher and the start-up helpers of the desktop host.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rmd {

class StopSignal;

// Absolute folder of the running executable, with a trailing separator.
std::filesystem::path ProgramFolder();

// Headless when an argument (trimmed, lower-cased) is a headless flag, or NYXORA_HEADLESS is exactly "1"
// once upper-cased. envValue may be null.
bool IsHeadlessRequested(const std::vector<std::string>& args, const char* envValue);

// The port an address names, 19000 when it names none or an unusable one.
int AddressPort(const std::string& address);

// Probes 127.0.0.1 from the address's port upwards (16 ports a pass, 40 ms between passes, 6500 ms budget);
// returns the address of the first port that accepts, or the address unchanged.
std::string SettleAddress(const std::string& address, int budgetMs = 6500);

// Opens an address in the default browser without a shell; false when no opener could be started.
bool OpenInBrowser(const std::string& address);

struct LaunchOptions {
  std::vector<std::string> args;  // command-line arguments without the program path
  const char* headlessEnv = nullptr;
  std::filesystem::path programFolder;
  StopSignal* stop = nullptr;
};

// Shows the user interface and returns when the user (or a stop signal) has closed it.
void ShowApplicationWindow(const std::string& title, const std::string& address, int width, int height,
                           const LaunchOptions& options);

// Controller windows: return when "Save && Quit" is chosen, the window is closed or a stop arrives.
bool RunGtkControllerWindow(const std::string& title, const std::string& address, const std::string& iconPath,
                            StopSignal& stop);
void RunConsoleController(const std::string& title, const std::string& address, StopSignal& stop);

// Icon: ui/app-icon.ico, else the first *.ico in the program folder, else the first in ui/; empty when none.
std::string FindIconPath(const std::filesystem::path& programFolder);

}  // namespace rmd
