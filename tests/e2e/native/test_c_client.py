"""A C program using liborv2link.so (tests/e2e/native/c_client.c, built as C99
against <orv2/rux.h>) against the simulator: the pointers it passes where C++
passes references come back filled, and the access point gets the frames a
C++ caller's calls send."""

import native_e2e

CLIENT = "orv2link_c_client"


class CClientTest(native_e2e.NativeTestCase):

    def test_the_c_client_talks_to_the_access_point(self):
        sim = self.start_sim()
        result = self.run_program(CLIENT, [sim.link])
        sim.stop()
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(result.stdout.splitlines(), [
            "RUX_Reset ok", "RUX_ZEL_SetID ok", "RUX_ZEL_GetID ok", "id 0x12345678",
            "RUX_SPL_Start ok", "RUX_GetStatus ok", "status 1",
            "RUX_SYNC_GetBufferStatus ok", "RUX_SPL_Stop ok"])
        # Reset, set and read the identifier, link start, status, buffer status, link stop.
        self.assertEqual([frame[1] for frame in sim.rx_frames()],
                         [0x01, 0x03, 0x04, 0x07, 0x00, 0x32, 0x09])

    def test_the_c_client_reports_a_port_it_cannot_open(self):
        missing = native_e2e.next_name("no-such-tty")
        result = self.run_program(CLIENT, [missing])
        self.assertEqual(result.exit_code, 1, result)
        self.assertEqual(result.stdout.splitlines(), ["RUX_OpenCOM failed"])


if __name__ == "__main__":
    native_e2e.main()
