// A C++ program using liborv2link.so through <orv2/rux.h>, with the
// references C++ callers pass: sets the access point's identifier and reads
// it back. Exits 0 when it reads back what it set, else 1.
#include <orv2/rux.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  if (!RUX_OpenCOM(argv[1], 115200, 0, false, false)) {
    std::printf("RUX_OpenCOM failed\n");
    return 1;
  }
  uint32_t id = 0;
  const bool ok = RUX_ZEL_SetID(0x2468ACE0u) && RUX_ZEL_GetID(id);
  RUX_CloseCOM();
  std::printf("id 0x%08lx\n", static_cast<unsigned long>(id));
  return ok && id == 0x2468ACE0u ? 0 : 1;
}
