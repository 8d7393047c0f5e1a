// The serial port's report: which reports concern which port, the devices
// found in a device directory made for the test (by-id links, ttyUSB and
// ttyACM in number order, nothing else), the hint when there is none, and
// the window on the headless screen, wrapped and never cut, with another
// port's report kept for when that port is picked.
#include "app/port_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/kept_messages.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/pc/serial_devices.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

namespace screen = platform::screen;
using app::settings;
using Lines = std::vector<std::string>;

TEST(ReportConcernsPort, ByTheNameAtItsStart) {
  EXPECT_TRUE(app::ReportConcernsPort("COM1: cannot open /dev/ttyS0: busy", 0));
  EXPECT_FALSE(app::ReportConcernsPort("COM2: cannot open /dev/ttyS1: busy", 0));
  EXPECT_TRUE(app::ReportConcernsPort("COM4 is the pseudo-terminal /dev/pts/3", 3));
  EXPECT_TRUE(app::ReportConcernsPort("something about all ports", 2));
  EXPECT_TRUE(app::ReportConcernsPort("COM12: not one of ours", 0));
}

class PortReport : public AppTest {
 protected:
  std::string Dev() const { return (dir / "dev").string(); }
  void Touch(const std::string& name) const { WriteFile(dir / "dev" / name, ""); }
  // Takes rows `first`..`last` of the screen into `rows` once the window is
  // up (`rows` must outlive the wait).
  void RowsWhileShown(Lines& rows, int first, int last) {
    rows.clear();
    clock.Schedule(500, [&rows, first, last] {
      for (int r = first; r <= last; ++r) rows.push_back(screen::RowText(r));
    });
  }
  // The machine has no device for port `index` (the driver reads the base
  // words as it starts).
  void WithoutDevice(int index) {
    pc.SetBiosComBase(index, 0);
    serial::InitSerial();
    platform::dos::SetExitProc(nullptr);
  }
  // Opens port `index`, as start-up and the Com menu do.
  void OpenPortFor(int index) {
    uint8_t open = settings.PortIndex;
    serial::ClosePort(open);
    settings.PortIndex = static_cast<uint8_t>(index);
    app::OpenConfiguredPort();
  }
};

TEST_F(PortReport, ListsTheSerialDevicesAndHowToChooseOne) {
  fs::create_directories(dir / "dev" / "serial" / "by-id");
  fs::create_symlink("../../ttyUSB1", dir / "dev" / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  for (const char* name : {"ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "tty1", "null"}) Touch(name);
  const Lines lines = app::PortReportLines({"COM2: cannot open /dev/ttyS1: No such file or directory"}, false, 1);
  const Lines want = {
      "COM2: cannot open /dev/ttyS1: No such file or directory",
      "",
      "Serial devices here:",
      "  " + Dev() + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 -> " + Dev() + "/ttyUSB1",
      "  " + Dev() + "/ttyUSB2",
      "  " + Dev() + "/ttyUSB10",
      "  " + Dev() + "/ttyACM0",
      "Choose one when starting Quolan: QUOLAN_COM2=" + Dev() +
          "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 quolan",
  };
  EXPECT_EQ(lines, want);
}

// A device that another program holds: who holds it, and what to do.
TEST_F(PortReport, ADeviceHeldByAnotherProgramGetsTheAdviceToEndIt) {
  const std::string held = "COM1: cannot open /dev/ttyS0: in use by quolan (process 4242)";
  const Lines lines = app::PortReportLines({held}, false, 0);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], held);
  EXPECT_EQ(lines[1], "A serial device serves one program at a time: end the one that holds it, or choose another "
                      "device.");
  EXPECT_EQ(lines[2], "");
  // Another port's device held, or a device missing: no such advice.
  for (const std::string& other : {std::string("COM2: cannot open /dev/ttyS1: in use by quolan (process 4242)"),
                                   std::string("COM1: cannot open /dev/ttyS0: No such file or directory")}) {
    const Lines without = app::PortReportLines({other}, false, 0);
    EXPECT_EQ(std::count(without.begin(), without.end(), lines[1]), 0) << other;
  }
}

TEST_F(PortReport, WithoutDevicesSaysSoAndNamesPty) {
  const Lines lines = app::PortReportLines({}, false, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "No serial devices found (" + Dev() + "/serial/by-id, " + Dev() + "/ttyUSB*, " + Dev() +
                          "/ttyACM*).");
  EXPECT_NE(lines[1].find("QUOLAN_COM1=pty quolan"), std::string::npos) << lines[1];
  // An open port needs no advice: the reports alone.
  EXPECT_EQ(app::PortReportLines({"COM1 is the pseudo-terminal /dev/pts/4"}, true, 0),
            Lines{"COM1 is the pseudo-terminal /dev/pts/4"});
}

TEST_F(PortReport, TheWindowWrapsLongLinesAndKeepsThem) {
  WithoutDevice(0);
  OpenPortFor(0);
  ASSERT_FALSE(serial::PortIsOpen());
  const std::string reason =
      "COM1: cannot open /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: "
      "Permission denied (add yourself to the dialout group)";
  app::ReportDevice(reason);
  Lines rows;
  RowsWhileShown(rows, 4, 12);
  app::ShowPortReport();
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_NE(rows[0].find(" Serial ports "), std::string::npos) << rows[0];
  EXPECT_EQ(rows[2].substr(3, 18), "COM1: cannot open ") << rows[2];
  EXPECT_NE(rows[3].find("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: Permission"),
            std::string::npos)
      << rows[3];
  EXPECT_NE(rows[4].find("denied (add yourself to the dialout group)"), std::string::npos) << rows[4];
  EXPECT_NE(rows[6].find("No serial devices found"), std::string::npos) << rows[6];
  for (const std::string& r : rows) EXPECT_EQ(r.size(), 80u);
  EXPECT_EQ(screen::RowText(6).find("COM1:"), std::string::npos) << "the window is closed again";
  const Lines kept = app::KeptMessages();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept[0], reason) << "kept whole, to be printed at the end";
}

TEST_F(PortReport, AnotherPortsReportWaitsUntilThatPortIsPickedAndStaysTrue) {
  WithoutDevice(1);
  OpenPortFor(0);
  ASSERT_TRUE(serial::PortIsOpen());
  app::ReportDevice("COM2: cannot open /dev/ttyS1: No such file or directory");
  // COM1 is open and nothing concerns it: no window at all.
  const int64_t start = clock.Millis();
  app::ShowPortReport();
  EXPECT_EQ(clock.Millis(), start);
  EXPECT_TRUE(app::KeptMessages().empty());

  // The menu picks COM2, whose device was never there.
  OpenPortFor(1);
  ASSERT_FALSE(serial::PortIsOpen());
  Lines rows;
  RowsWhileShown(rows, 6, 6);
  app::ShowPortReport();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("COM2: cannot open /dev/ttyS1"), std::string::npos) << rows[0];
  // Picked again later: the device is still not there, and the window
  // still says why; the line is kept for the end only once.
  RowsWhileShown(rows, 6, 6);
  app::ShowPortReport();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("COM2: cannot open /dev/ttyS1"), std::string::npos) << rows[0];
  const Lines kept = app::KeptMessages();
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "COM2: cannot open /dev/ttyS1: No such file or directory"), 1);
}

}  // namespace
}  // namespace app_test
