// The controller without a display: the same texts and two actions on the console.
#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "host/launcher.h"
#include "host/stop_signal.h"

namespace rmd {

void RunConsoleController(const std::string& title, const std::string& address, StopSignal& stop) {
  std::cout << title << " — Engine Running\n"
            << title << " local database engine is active at " << address << "\r\n"
            << "Keep this window open while working, or install Microsoft Edge WebView2 Runtime for native "
               "single-window mode.\n"
            << "  [o] + Enter  Open Application Window\n"
            << "  Enter        Save & Quit" << std::endl;
  std::string line;
  // Polling wakes at least once a second, so a stop is still seen through Requested() when the
  // stop pipe could not be made and ReadFd() is negative.
  while (!stop.Requested()) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop.ReadFd(), POLLIN, 0}};
    int n = poll(fds, stop.ReadFd() >= 0 ? 2 : 1, 1000);
    if (n <= 0) continue;
    // A readable stop pipe ends the controller before any pending input is read; when only stdin
    // is polled, fds[1].revents keeps its initial zero.
    if (fds[1].revents) return;
    if (!fds[0].revents) continue;
    char buf[256];
    ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got <= 0) return;  // end of input acts as Save & Quit
    // Input is buffered across reads, so a line split over two reads is handled once its newline
    // arrives; bytes after the last newline wait for the next read.
    line.append(buf, static_cast<size_t>(got));
    size_t nl;
    while ((nl = line.find('\n')) != std::string::npos) {
      std::string cmd = line.substr(0, nl);
      line.erase(0, nl + 1);
      if (!cmd.empty() && cmd.back() == '\r') cmd.pop_back();
      // Every other line quits, including the empty one from a bare Enter; "o\n\n" read at once
      // opens the window and then quits.
      if (cmd == "o" || cmd == "O") {
        OpenInBrowser(address);
      } else {
        return;
      }
    }
  }
}

}  // namespace rmd
