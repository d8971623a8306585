// What the system itself says of its clock: whether it is kept synchronised
// (to a time server, by the system's own time service) and how far it may be
// off. Read for the rate log only, so a reading records how far the PC's
// clock could be trusted when it was taken.
#pragma once

struct SystemClockState {
  bool known = false;         // false: the system does not say
  bool synchronised = false;  // the time service keeps the clock synchronised
  double estimatedErrorMs = 0;
  double maxErrorMs = 0;
};

SystemClockState ReadSystemClockState();
