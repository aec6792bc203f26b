// Program entry: open the ledger, start the API server, hand over to the launcher, then stop in order.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "api/uapi.h"
#include "host/launcher.h"
#include "host/stop_signal.h"
#include "ledger/udb.h"

namespace {

constexpr uint16_t kDefaultPort = 19020;
const char* const kWindowTitle =
    "Rental Management System (Desktop) — Leases, Rent Roll, Maintenance & Landlord Remittance";

// "--port=N" picks another first port (tests run several programs side by side).
uint16_t PortFromArgs(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    // This is a prefix test. "--port=abc" throws and is skipped, "--port=70000" fails the range
    // check, and the first valid value wins.
    if (a.rfind("--port=", 0) == 0) {
      try {
        int p = std::stoi(a.substr(7));
        if (p > 0 && p < 65536) return static_cast<uint16_t>(p);
      } catch (...) {
      }
    }
  }
  return kDefaultPort;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  rmd::StopSignal stop;
  // Installed before the API thread starts, so that thread inherits the blocked SIGINT and
  // SIGTERM.
  stop.Install();

  auto folder = rmd::ProgramFolder();
  std::error_code ec;
  // Relative paths then resolve against the program folder; a failure here is ignored.
  std::filesystem::current_path(folder, ec);

  std::unique_ptr<TRentalErpDB> db;
  try {
    db = std::make_unique<TRentalErpDB>(folder / "data" / "rental_erp.sqlite3");
  } catch (const std::exception& e) {
    std::cerr << "Rental Management System could not open its ledger: " << e.what() << std::endl;
    return 1;
  }

  int exitCode = 0;
  {
    // The API object lives in this block, so it is stopped and destroyed before the ledger is
    // closed below.
    rmd::TRentalErpApiThread api(*db, folder, PortFromArgs(args));
    try {
      api.Start();
      // A short pause before the address is built; the launcher still probes for the listening
      // port afterwards.
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      std::string address = "http://127.0.0.1:" + std::to_string(api.Port()) + "/";
      rmd::LaunchOptions options{args, std::getenv("NYXORA_HEADLESS"), folder, &stop};
      rmd::ShowApplicationWindow(kWindowTitle, address, 1360, 850, options);
    } catch (const std::exception& e) {
      std::cerr << "Rental Management System stopped on an error: " << e.what() << std::endl;
      exitCode = 1;
    }
    api.StopServer();
    api.WaitFor();
  }
  db.reset();  // commits, checkpoints the write-ahead log and closes
  return exitCode;
}
