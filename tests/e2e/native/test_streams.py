"""A native program started with a standard stream closed (`orv2get >&-`,
`2>&-`, `<&-`), against the simulator: the program's text goes nowhere, never
to the access point's port that would otherwise be given the closed number, so
the simulator sees no junk between the frames; a closed standard output still
counts as redirected, so ORV2PARAM refuses it before it touches the port."""

import os
import subprocess

import native_e2e
import signal_checks

BANNER_PREFIX = "ORV2PARAM"


def closing(descriptors):
    """A preexec_fn that closes the descriptors in the child, after its streams are set."""
    def close_them():
        for fd in descriptors:
            os.close(fd)
    return close_them


class ClosedStreamsNatively(native_e2e.NativeTestCase):

    def run_closed(self, name, args, closed, cwd=None):
        """Runs a native program with the given standard streams closed; returns
        (exit status, standard output, standard error) of what stayed open."""
        proc = subprocess.Popen([native_e2e.program_path(name)] + args,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=native_e2e.base_env(),
                                cwd=cwd or native_e2e.run_dir(),
                                preexec_fn=closing(closed))
        try:
            out, err = proc.communicate(timeout=signal_checks.RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            self.fail("%s did not end with %s closed" % (name, closed))
        err = err.decode("latin-1")
        report = native_e2e.sanitizer_report(err)
        if report:
            self.fail("%s reported a fault:\n%s" % (name, report))
        return proc.returncode, out.decode("latin-1"), err

    def assert_no_junk(self, sim):
        self.assertEqual(sim.lines_starting("EVENT junk"), [], "program text reached the port")

    def test_orv2get_reads_the_watch_with_a_stream_closed(self):
        # What the streams left open show: the results on standard output;
        # with that closed, the banner copied to standard error, as for any
        # redirected output.
        cases = [
            ("standard output", [1], "", "ORV2GET"),
            ("standard error", [2], "diff 02 =", ""),
            ("standard input", [0], "diff 02 =", "ORV2GET"),
            ("all three", [0, 1, 2], "", ""),
        ]
        for label, closed, on_out, on_err in cases:
            with self.subTest(closed=label):
                sim = self.start_sim()
                status, out, err = self.run_closed("orv2get", ["port=" + sim.link], closed)
                self.assertEqual(status, 0, out + err)
                self.assert_no_junk(sim)
                self.assertIn("sync-end", sim.events())
                self.assertIn(on_out, out)
                self.assertTrue(err.startswith(on_err), err)
                sim.stop()

    def test_orv2param_refuses_a_closed_standard_output_before_the_port(self):
        folder = native_e2e.next_name("param")
        os.makedirs(folder)
        with open(os.path.join(folder, "ORV2PARAM.INI"), "w") as f:
            f.write("[heq_info]\nheq_a=1000\nT2_b=-300\n")
        sim = self.start_sim()
        status, _, err = self.run_closed("orv2param", ["port=" + sim.link], [1], cwd=folder)
        self.assertEqual(status, 256 - 100, err)
        self.assertTrue(err.startswith(BANNER_PREFIX), err)
        self.assertTrue(err.endswith("\nRedirecting output not allowed\n"), err)
        self.assertEqual(sim.rx_frames(), [])


if __name__ == "__main__":
    native_e2e.main()
