// POSIX side: what a user who may not open a serial port is told to do. The
// device's own group, when joining it gives the port and nothing more; and
// where the access point's udev rule (packaging/70-orv2-access-point.rules),
// which gives the access point to the person logged in at the seat, stands:
// not installed (install it), installed but not applied to this device (it is
// not the access point's), or applied (this session is not at the seat).
// Used by the serial channel (platform/posix/serial.cpp) and by its tests.
#pragma once

#include <sys/types.h>

#include <string>

enum class AccessPointRule { kNotInstalled, kNotApplied, kApplied };

struct PortAccess {
  std::string group;          // the device's group by name (or number); empty when unknown
  bool groupMayOpen = false;  // the group may read and write the device
  bool groupIsRoots = false;  // root's group (or one without a name): not for joining
  AccessPointRule rule = AccessPointRule::kNotInstalled;
};

// Where the access point's rule stands for the character device `device`
// (its st_rdev): installed where udev reads rules, and applied when udev's
// database gives the device the seat's tag. `root` is "/" except in tests.
AccessPointRule AccessPointRuleFor(dev_t device, const std::string& root);

// What the system says of the device at `path`.
PortAccess PortAccessOf(const char* path);

// The advice, one or two sentences.
std::string PermissionAdvice(const PortAccess& access);
