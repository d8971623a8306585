"""A signal in the middle of a native run, against the simulator: the program ends
sync mode, stops the link, resets the access point, says "Interrupted" on both
streams and ends by the same signal; a closed pipe on standard output
(`orv2get | head`) ends the run the same way, also where the caller set
SIGPIPE to be ignored; a signal the caller ignored (`nohup`) ends nothing."""

import os
import pty
import select
import signal
import subprocess
import time
import tty

import native_e2e
import signal_checks



class SignalsNatively(signal_checks.SignalChecks, native_e2e.NativeTestCase):

    def start(self, name, args, stdout=subprocess.PIPE, wrapper=(), ignored=()):
        """Starts a native program (under wrapper, a command such as nohup, and
        with the signals `ignored` set to be ignored); the caller signals it
        and collects it."""
        env = native_e2e.base_env()

        def ignore_signals():
            for signal_number in ignored:
                signal.signal(signal_number, signal.SIG_IGN)

        return subprocess.Popen(list(wrapper) + [native_e2e.program_path(name)] + args,
                                stdin=subprocess.DEVNULL, stdout=stdout,
                                stderr=subprocess.PIPE, env=env,
                                cwd=native_e2e.run_dir(), start_new_session=True,
                                preexec_fn=ignore_signals)

    def decode_run(self, out, err):
        out, err = super().decode_run(out, err)
        report = native_e2e.sanitizer_report(err)
        if report:
            self.fail("the program reported a fault:\n%s" % report)
        return out, err

    def test_sigint_while_orv2get_takes_its_samples(self):
        sim = self.start_sim()
        proc = self.start("orv2get", ["port=" + sim.link])
        self.wait_for_log(sim, proc, r"^TRUTH ")
        events_before = len(sim.events())
        proc.send_signal(signal.SIGINT)
        out, err = self.finish(proc)
        self.assertEqual(proc.returncode, -signal.SIGINT, err)
        self.assert_interrupted(out, err, "Interrupted: the watch's clock was not read.")
        self.assert_clean_stop(sim, events_before)

    def test_sigint_after_orv2set_sent_the_time_logs_it_as_not_confirmed(self):
        sim = self.start_sim()
        log = native_e2e.next_name("rate", ".csv")
        proc = self.start("orv2set", ["port=" + sim.link, "log=" + log])
        self.wait_for_log(sim, proc, r"^EVENT clock-set ")
        events_before = len(sim.events())
        proc.send_signal(signal.SIGINT)
        out, err = self.finish(proc)
        self.assertEqual(proc.returncode, -signal.SIGINT, err)
        self.assert_interrupted(out, err, "Interrupted after the time was sent;")
        self.assert_clean_stop(sim, events_before)
        with open(log) as f:
            self.assertIn("set to the PC's local time (sent, not confirmed)", f.read())

    def test_sigint_at_orv2param_s_first_question_writes_nothing(self):
        sim = self.start_sim()
        folder = native_e2e.next_name("param")
        os.makedirs(folder)
        with open(os.path.join(folder, "ORV2PARAM.INI"), "w") as f:
            f.write("[heq_info]\nheq_a=1000\nT2_b=-300\n")
        # Standard output on a terminal (the tool refuses a redirected one);
        # standard input a pipe that never answers.
        master, slave = pty.openpty()
        tty.setraw(slave)
        answers_read, answers_write = os.pipe()
        env = native_e2e.base_env()
        proc = subprocess.Popen([native_e2e.program_path("orv2param"), "port=" + sim.link],
                                stdin=answers_read, stdout=slave, stderr=subprocess.PIPE,
                                env=env, cwd=folder, start_new_session=True)
        os.close(slave)
        os.close(answers_read)
        output = b""
        deadline = time.monotonic() + signal_checks.WAIT_TIMEOUT
        while b"(ENTER y or Y to continue):" not in output and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                output += os.read(master, 4096)
        events_before = len(sim.events())
        proc.send_signal(signal.SIGINT)
        _, err = self.finish(proc)
        while select.select([master], [], [], 0.2)[0]:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
        os.close(answers_write)
        out = output.decode("latin-1")
        self.assertEqual(proc.returncode, -signal.SIGINT, out + err)
        self.assert_interrupted(out, err, "Interrupted: nothing was written to the watch.")
        self.assert_clean_stop(sim, events_before)
        self.assertFalse([r for r in sim.watch_rx() if 0x50 <= r[0] <= 0x53], "a write went out")

    def test_a_closed_pipe_on_standard_output_ends_orv2get_cleanly(self):
        # Where the caller ignored SIGPIPE the write's error stops the run, and
        # the program ends with the shell's status for it, not by the signal.
        cases = [("SIGPIPE as inherited", (), -signal.SIGPIPE),
                 ("SIGPIPE ignored", (signal.SIGPIPE,), 128 + signal.SIGPIPE)]
        for label, ignored, returncode in cases:
            with self.subTest(label):
                sim = self.start_sim()
                read_end, write_end = os.pipe()
                os.close(read_end)  # as `orv2get | head` once head has gone
                proc = self.start("orv2get", ["port=" + sim.link], stdout=write_end,
                                  ignored=ignored)
                os.close(write_end)
                _, err = self.finish(proc)
                self.assertEqual(proc.returncode, returncode, err)
                self.assertIn("Interrupted", err)
                # The link was started (the access point had not been told
                # anything before), so it is ended, stopped and the access point reset.
                events = sim.events()
                if "link-start" in events:
                    self.assert_clean_stop(sim, events.index("link-start"))
                sim.stop()

    def test_a_hang_up_nohup_ignores_leaves_orv2get_reading(self):
        sim = self.start_sim()
        proc = self.start("orv2get", ["port=" + sim.link], wrapper=["nohup"])
        self.wait_for_log(sim, proc, r"^TRUTH ")
        proc.send_signal(signal.SIGHUP)
        out, err = self.finish(proc)
        self.assertEqual(proc.returncode, 0, out + err)
        self.assertNotIn("Interrupted", out + err)
        self.assertIn("diff 02 =", out)


if __name__ == "__main__":
    native_e2e.main()
