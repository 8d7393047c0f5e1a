// The fixture of the serial tests: a FakePc and a FakeClock in force, the
// shared settings at their defaults, the headless screen, and the driver
// started as start-up starts it. The exit chain in force before the test is
// put back afterwards, so hooks registered by one test never reach another.
#pragma once

#include <gtest/gtest.h>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/fake_pc.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "ui/toolkit/keys.h"

namespace serial {

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_exit_ = platform::dos::GetExitProc();
    platform::dos::SetExitProc(nullptr);
    platform::pc::SetMachine(&pc);
    platform::dos::SetClock(&clock);
    platform::screen::StartHeadless();
    app::ResetSharedState();
    ui::toolkit::MouseInUse = true;
  }
  void TearDown() override {
    platform::dos::SetExitProc(saved_exit_);
    platform::dos::SetClock(nullptr);
    platform::pc::SetMachine(nullptr);
    platform::screen::Stop();
  }
  // Start-up's order: the vector table, then the driver.
  void Start() {
    InitVectorTable();
    InitSerial();
  }
  // Opens a port with the settings' codes as start-up does.
  void Open(uint8_t port, uint8_t baud = 7, uint8_t parity = app::kParityNone, uint8_t length = 3,
            uint8_t stop = 0) {
    app::settings.PortIndex = port;
    OpenPort(port, baud, parity, length, stop);
  }

  platform::pc::FakePc pc;
  platform::dos::FakeClock clock;

 private:
  platform::dos::ExitProc saved_exit_ = nullptr;
};

}  // namespace serial
