// The serial devices this machine has, for telling a user who has no port
// open which device to name: the stable names udev makes for USB adapters
// (serial/by-id, each a link to its device), and the USB serial (ttyUSB*)
// and CDC-ACM (ttyACM*) devices. The on-board /dev/ttyS* are not listed:
// they exist on most PCs whether or not anything is behind them.
//
// The directory looked in is a seam: "/dev", or another that a test made.
#pragma once

#include <string>
#include <vector>

namespace platform::pc {

struct SerialDevice {
  std::string path;    // as the user would name it: /dev/serial/by-id/usb-..., /dev/ttyUSB0
  std::string target;  // for a by-id link, the device it names (/dev/ttyUSB0); else empty
};

// The devices under DeviceDirectory(): the by-id links with their targets
// first, by name; then the ttyUSB* and the ttyACM* that no link names, each
// in number order (ttyUSB2 before ttyUSB10). Empty when there are none or
// the directory cannot be read.
std::vector<SerialDevice> FindSerialDevices();

// The directory FindSerialDevices looks in; "/dev" until set.
const std::string& DeviceDirectory();
void SetDeviceDirectory(const std::string& dir);

}  // namespace platform::pc
