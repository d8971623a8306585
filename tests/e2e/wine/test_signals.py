"""Ctrl-C in the middle of a Windows run under Wine, against the simulator. Wine
turns SIGINT to its process into CTRL_C_EVENT (SIGTERM and SIGHUP end a Wine
process without one), so that is the signal sent here. The program ends sync
mode, stops the link, resets the access point, says "Interrupted" on both
streams and ends with the exit code of a Ctrl-C."""

import signal
import subprocess

import e2e_run
import wine_e2e
import signal_checks
import wine_session

CTRL_C_EXIT = 0xC000013A & 0xFF  # what a Unix parent sees of STATUS_CONTROL_C_EXIT


class CtrlCUnderWine(signal_checks.SignalChecks, wine_e2e.WineTestCase):

    def start(self, name, args):
        s = wine_session.session()
        wine_session.ensure_server()
        env = wine_session.wine_env({"LD_PRELOAD": e2e_run.shim_path(),
                                     "ORV_MODEM_LOG": e2e_run.next_name("modem", ".log")})
        return subprocess.Popen(["wine", wine_session.exe_path(name)] + args,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, cwd=s.run_dir,
                                start_new_session=True)

    def test_ctrl_c_after_orv2set_sent_the_time_logs_it_as_not_confirmed(self):
        sim = self.start_sim()
        log = e2e_run.next_name("rate", ".csv")
        proc = self.start("ORV2SET.exe", ["log=" + wine_session.wine_path(log)])
        self.wait_for_log(sim, proc, r"^EVENT clock-set ")
        events_before = len(sim.events())
        proc.send_signal(signal.SIGINT)
        out, err = self.finish(proc)
        self.assertEqual(proc.returncode, CTRL_C_EXIT, out + err)
        self.assert_interrupted(out, err, "Interrupted after the time was sent;")
        self.assert_clean_stop(sim, events_before)
        with open(log) as f:
            self.assertIn("set to the PC's local time (sent, not confirmed)", f.read())

    def test_ctrl_c_while_orv2get_takes_its_samples(self):
        sim = self.start_sim()
        proc = self.start("ORV2GET.exe", [])
        self.wait_for_log(sim, proc, r"^TRUTH ")
        events_before = len(sim.events())
        proc.send_signal(signal.SIGINT)
        out, err = self.finish(proc)
        self.assertEqual(proc.returncode, CTRL_C_EXIT, out + err)
        self.assert_interrupted(out, err, "Interrupted: the watch's clock was not read.")
        self.assert_clean_stop(sim, events_before)

    def test_answers_through_a_pipe_are_read_and_a_stop_ends_the_wait(self):
        # Ctrl-C ends a console read, not a read of a pipe: the question looks
        # at the stop itself, or the system ends the process once the handler
        # stops holding the event, without the clean stop.
        cases = [
            ("no answer, a stop", [], "stopped\n"),
            # What the pipe holds is still read as lines, to the end of input.
            ("answers, no stop", ["y\r\nno"], "line=y\nline=no\nended\n"),
        ]
        for label, args, expected in cases:
            with self.subTest(label):
                result = self.run_exe("stdinstop.exe", args, stdout_mode="pipe")
                self.assertEqual(result.stdout, expected, result)
                self.assertEqual(result.exit_code, 0, result)


if __name__ == "__main__":
    wine_e2e.main()
