#pragma once

// A terminal for the tests of what is written to one. Not on Windows.
#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace sorvadel::testing {

// A terminal that takes bytes as they are written, without changing them,
// and keeps what it was given.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    device_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    termios raw;
    if (device_ < 0 || ::tcgetattr(device_, &raw) != 0) return;
    ::cfmakeraw(&raw);
    if (::tcsetattr(device_, TCSANOW, &raw) != 0) return;
    reader_ = std::thread([this] { take(); });
  }
  ~PseudoTerminal() {
    closeDevice();
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool isOpen() const { return reader_.joinable(); }
  int device() const { return device_; }
  // What it was given so far.
  std::string givenSoFar() {
    const std::lock_guard lock(mutex_);
    return given_;
  }
  // All it was given, once the writing end is closed.
  std::string given() {
    closeDevice();
    if (reader_.joinable()) reader_.join();
    return given_;
  }

 private:
  void closeDevice() {
    if (device_ >= 0) ::close(device_);
    device_ = -1;
  }
  // Until the writing end is closed, which a read then tells as an error.
  void take() {
    char bytes[4096];
    for (;;) {
      const ssize_t got = ::read(master_, bytes, sizeof bytes);
      if (got > 0) {
        const std::lock_guard lock(mutex_);
        given_.append(bytes, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        return;
      }
    }
  }

  int master_ = -1;
  int device_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string given_;
};

}  // namespace sorvadel::testing

#endif
