// The fixture of the server's end-to-end tests: the real quolan program in
// server mode under tmux, over a socat pty pair, with lrzsz as the peer (see
// e2e_support.h), in a temporary directory of its own; and the helpers the
// tests share.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "tests/server/e2e_support.h"
#include "tests/support/pty_pair.h"
#include "tests/server/temp_dir.h"

namespace server_test {

namespace fs = std::filesystem;

inline std::string RandomData(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  if (!data.empty() && data.back() == 0x1A) data.back() = 'z';
  return data;
}

inline std::string WithoutPadding(std::string data) {
  while (!data.empty() && data.back() == 0x1A) data.pop_back();
  return data;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The names in `dir`, sorted.
inline std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ServerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    Prepare();
    Start();
  }

  // The directories, the pty pair and the peer's end of the line.
  void Prepare() {
    // Every wait below is bounded; this ends the test program should one of
    // the real processes wedge it all the same.
    alarm(240);
    // The build directory: named by ctest, or the one this test program
    // was built in (it lives in <build>/tests).
    const char* bin = std::getenv("QUOLAN_BINARY_DIR");
    fs::path build = bin != nullptr ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    binary_ = (build / "app" / "quolan").string();
    ASSERT_TRUE(fs::exists(binary_)) << binary_;
    for (const char* tool : {"/usr/bin/sx", "/usr/bin/rx", "/usr/bin/sb", "/usr/bin/rb",
                             "/usr/bin/socat", "/usr/bin/tmux"}) {
      ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: tools/deps.sh test installs it";
    }
    std::string pattern = (fs::temp_directory_path() / "quolan-e2e-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    work_ = root_ + "/work";
    peer_dir_ = root_ + "/peer";
    fs::create_directory(work_);
    fs::create_directory(peer_dir_);

    pair_ = std::make_unique<testsupport::PtyPair>();
    line_ = std::make_unique<PeerLine>(pair_->b());
    ASSERT_GE(line_->fd, 0);
  }

  // Starts quolan in work_ (`setup` and `launcher` as QuolanUnderTmux takes
  // them) and waits until it serves.
  void Start(const std::string& setup = "", const std::string& launcher = "") {
    quolan_ = std::make_unique<QuolanUnderTmux>(binary_, work_, pair_->a(), setup, launcher);
    ASSERT_TRUE(quolan_->started);
    ASSERT_TRUE(quolan_->ScreenShows("Press any key", Ms(10000))) << quolan_->Screen();
    // The About screen, then the report on the ports without a device:
    // a key leaves each.
    for (int i = 0; i < 4 && !quolan_->ScreenLoses("Press any key", Ms(500)); ++i) {
      quolan_->Keys("Space");
    }
    ASSERT_TRUE(quolan_->ScreenLoses("Press any key")) << quolan_->Screen();
    // The server is serving once it answers HANDSHAKE E with EOT (a first
    // byte that comes before the main loop starts is dropped: try again).
    bool serving = false;
    for (int i = 0; i < 3 && !serving; ++i) {
      line_->Write("H E\r");
      serving = line_->Read(Ms(4000), "\x04").find('\x04') != std::string::npos;
    }
    ASSERT_TRUE(serving) << quolan_->Screen();
    line_->Write("H O\r");
  }

  void TearDown() override {
    alarm(0);
    quolan_.reset();
    line_.reset();
    pair_.reset();
    if (!root_.empty()) {
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
  }

  // Writes a command line, then runs `peer` (an lrzsz command) in the peer's
  // directory; its exit code.
  int Exchange(const std::string& command, const std::vector<std::string>& peer) {
    line_->Write(command + "\r");
    // The server reads the line, writes its reply file and waits for the
    // receiver; a receiver's first request that came before is repeated.
    std::this_thread::sleep_for(Ms(200));
    int rc = line_->Run(peer, peer_dir_);
    if (rc != 0) {
      ADD_FAILURE() << command << ": " << Slurp(peer_dir_ + "/peer.log") << quolan_->Screen();
    }
    return rc;
  }

  std::string Received(const std::string& name) { return Slurp(peer_dir_ + "/" + name); }

  void Place(const std::string& name, const std::string& data) {
    std::ofstream(work_ + "/" + name, std::ios::binary) << data;
  }

  // The file `name` of Quolan's directory once it holds `size` bytes or more.
  std::string Arrived(const std::string& name, std::size_t size) {
    std::string path = work_ + "/" + name;
    WaitUntil([&] { return fs::exists(path) && fs::file_size(path) >= size; }, Ms(5000));
    return Slurp(path);
  }

  bool Gone(const std::string& path) {
    return WaitUntil([&] { return !fs::exists(path); }, Ms(3000));
  }

  // True when the server's next answer is the EOT of HANDSHAKE E.
  bool Answers() {
    line_->Write("H E\r");
    bool eot = line_->Read(Ms(4000), "\x04").find('\x04') != std::string::npos;
    line_->Write("H O\r");
    return eot;
  }

  std::string binary_, root_, work_, peer_dir_;
  std::unique_ptr<testsupport::PtyPair> pair_;
  std::unique_ptr<PeerLine> line_;
  std::unique_ptr<QuolanUnderTmux> quolan_;
};

}  // namespace server_test
