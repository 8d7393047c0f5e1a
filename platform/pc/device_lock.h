// The advisory lock that keeps a serial device to one program at a time:
// flock(LOCK_EX) on the open device, the lock that terminal programs (tio,
// picocom) take, which every program honours, root included (the tty's own
// exclusive mode, TIOCEXCL, stops only programs without privilege). The
// lock belongs to the open device: it goes when the descriptor is closed,
// however the program ends.
//
// Who holds a lock is read from /proc/locks (the process that took it, and
// that process's name from /proc/PID/comm), so that a refusal can name it.
#pragma once

#include <string>

namespace platform::pc {

// Takes the lock on the open device `fd` without waiting. True when this
// descriptor holds it now (it may have held it already); false when
// another open of the device holds it (or the device takes no lock: a
// descriptor that is not open).
bool LockDevice(int fd);
// Gives up the lock that `fd` holds; nothing when it holds none.
void UnlockDevice(int fd);

// Who holds a lock on the device that `fd` is open on, or that the path
// names when fd is -1: "quolan (process 4242)", "process 4242" when the
// process's name cannot be read, "" when /proc/locks shows no holder.
// `locks` is the text of /proc/locks (read when empty); `comm_root` is
// where the processes' names are looked up ("/proc").
std::string DeviceHolder(int fd, const std::string& path, const std::string& locks = "",
                         const std::string& comm_root = "/proc");

// The reason a device that another program holds is refused with:
// "in use by quolan (process 4242)", or "in use by another program" when
// no holder can be found.
std::string InUseReason(int fd, const std::string& path);

}  // namespace platform::pc
