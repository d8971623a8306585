/* A C99 program using liborv2link.so through <orv2/rux.h>: it opens the port
 * given as its argument, exchanges a few commands with the access point, and
 * prints what came back. Out-parameters are pointers here where C++ callers
 * pass references. Exits 0 when every operation succeeded and the identifier
 * read back is the one set, else 1. */
#include <orv2/rux.h>

#include <stdio.h>

static int failures = 0;

static void report(const char* operation, bool ok) {
  printf("%s %s\n", operation, ok ? "ok" : "failed");
  if (!ok) failures++;
}

int main(int argc, char** argv) {
  /* The library only reads the port's name: a constant string is taken as it is. */
  const char* port;
  uint32_t id = 0;
  uint16_t status = 0xFFFF;
  uint16_t buffer = 0xFFFF;
  if (argc != 2) {
    fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  port = argv[1];
  if (!RUX_OpenCOM(port, 115200, 0, false, false)) {
    printf("RUX_OpenCOM failed\n");
    return 1;
  }
  report("RUX_Reset", RUX_Reset());
  report("RUX_ZEL_SetID", RUX_ZEL_SetID(0x12345678u));
  report("RUX_ZEL_GetID", RUX_ZEL_GetID(&id));
  printf("id 0x%08lx\n", (unsigned long)id);
  if (id != 0x12345678u) failures++;
  report("RUX_SPL_Start", RUX_SPL_Start());
  report("RUX_GetStatus", RUX_GetStatus(&status));
  printf("status %u\n", (unsigned)status);
  report("RUX_SYNC_GetBufferStatus", RUX_SYNC_GetBufferStatus(&buffer));
  report("RUX_SPL_Stop", RUX_SPL_Stop());
  RUX_CloseCOM();
  return failures == 0 ? 0 : 1;
}
