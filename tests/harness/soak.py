"""The end-to-end soak: the fault campaign's schedules played against the real programs by
orv2sim (and orv2ntpsim for ntp= runs), each run judged by the campaign's invariants from
the simulators' logs, never from what the program says of itself.

The schedules come from the campaign's one generator (tests/unit/fault_campaign_schedule.cpp):
the unit tests' binary prints them (ORV_CAMPAIGN_PRINT=tool:first:count) as DescribeSchedule
writes them, and play() turns each fault into simulator options, a stop request (SIGINT, which
Wine turns into Ctrl-C) at a frame or a moment, or leaves it out where the simulators cannot
play it (counted as such). A build (native or Wine) supplies how to start the simulator and
the program; run_seed() plays one seed, soak() many, and a failing run names its seed,
schedule and the command that replays it.

Python standard library only.
"""

import collections
import os
import pty
import re
import signal
import statistics
import subprocess
import time
import tty

import run_program
import scenarios
import true_time_runs

# The campaign's invariants, by the unit table's names (tests/unit/fault_campaign_invariants.cpp);
# the bound here is one of wall time. The rate log is judged by the unit campaign only.
INVARIANTS = [
    "ends within its tool's bound of wall time",
    "ends with a status its --help documents",
    "status 0 only with a right result",
    "writes only what the tool means",
    "nothing after a stop but the clean-up",
    "the link's clean-up",
    "no figure against UTC that misses the truth",
]

Tool = collections.namedtuple("Tool", "program args answers_by_set help_section frames requests")
TOOLS = {
    # frames: about how many frames a run without faults writes (the generator's shapes);
    # requests: about how many requests reach the watch in it (to place a silent watch).
    "get": Tool("orv2get", [], False, "", 180, 28),
    "get-ntp": Tool("orv2get", [], False, "", 180, 28),
    "set": Tool("orv2set", [], False, "time", 740, 45),
    "set-ntp": Tool("orv2set", [], False, "time", 740, 45),
    "tempoff": Tool("orv2set", ["tempoff=12"], False, "With tempoff=:", 24, 5),
    "param": Tool("orv2param", [], True, "", 45, 10),
    "dump": Tool("orv2dump", [], False, "", 410, 7),
}
PARAM_ANSWER_SETS = [["n"], ["y", "n"], ["y", "y", "n"], ["y", "y", "y"]]
NEW_TEMPOFF = 12
# A hard bound on each run's wall time, start-up included: the longest clean runs take about
# 12 s, and a schedule's faults each add at most a few seconds of bounded waits.
RUN_BOUND_S = 120
# A stop request reaches the program a little after the signal (Wine delivers Ctrl-C through a
# thread of its own): frames that reach the simulator this soon after it still count as before.
STOP_GRACE_S = {"native": 0.1, "wine": 0.5}
# The orv2ntpsim fault of each fake NTP fault number (FakeNtpFault); 17, a refused port, has none.
NTP_FAULTS = [None, "silent", "kod-rate", "kod-deny", "kod-rstr", "kod-other", "li3",
              "stratum16", "bad-mode", "bad-version", "wrong-origin", "zero-transmit", "far-root",
              "truncated", "zero-receive", "runt", "empty"]

Fault = collections.namedtuple("Fault", "kind at amount")
Schedule = collections.namedtuple("Schedule", "tool seed shift_ms answers faults text")


# --- the schedules ------------------------------------------------------------------------

def schedules(unit_tests, tool, first, count):
    """The generator's schedules for seeds first..first+count-1, from the unit tests' binary."""
    env = dict(os.environ, ORV_CAMPAIGN_PRINT="%s:%d:%d" % (tool, first, count))
    out = subprocess.run([unit_tests, "--gtest_filter=FaultCampaignSchedules.*"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120,
                         check=True).stdout.decode()
    found = []
    for head in re.finditer(r"^(\S+) seed (\d+): server shift ([-+\d.]+) ms, answers set (\d+)\n"
                            r"((?:  .*\n)*)", out, re.M):
        faults = [Fault(kind, int(at), int(amount)) for kind, at, amount in
                  re.findall(r"^  (.+) at (-?\d+), amount (-?\d+)$", head.group(5), re.M)]
        found.append(Schedule(head.group(1), int(head.group(2)), float(head.group(3)),
                              int(head.group(4)), faults, head.group(0)))
    if len(found) != count:
        raise RuntimeError("the unit tests' binary printed %d schedules of %d:\n%s"
                           % (len(found), count, out))
    return found


class Play:
    """How the simulators play a schedule: their options, the stops, the faults left out."""

    def __init__(self, schedule):
        tool = TOOLS[schedule.tool]
        self.sim = []
        self.ntp = ["--shift-ms", "%.1f" % schedule.shift_ms]
        self.stop_at_frame = None  # the stop as this many frames reached the access point
        self.stop_at_s = None      # the stop this long into the run
        self.to_watch_ms = self.to_pc_ms = 2.0
        self.played = self.left_out = 0
        vanish = None
        for fault in schedule.faults:
            sel = "@%d" % (fault.at + 1)  # the generator numbers frames from 0
            kind, amount = fault.kind, fault.amount
            options = None
            if kind == "late reply":
                options = ["--ap-delay-ms", "any=%d%s" % (amount, sel)]
            elif kind == "short reply":
                options = ["--ap-short", "any=%d%s" % (amount, sel)]
            elif kind == "missing reply":
                options = ["--ap-silent", "any" + sel]
            elif kind == "garbage first":
                options = ["--ap-garbage", "any=%d%s" % (amount, sel)]
            elif kind == "wrong status":
                options = ["--ap-status", "any=%d%s" % (amount, sel)]
            elif kind == "hang-up":
                options = ["--ap-short", "any=%d%s" % (amount, sel)]
                vanish = min(vanish or fault.at + 1, fault.at + 1)
            elif kind == "stop at frame":
                if self.stop_at_frame is None:
                    self.stop_at_frame = fault.at + 1
                options = []
            elif kind == "stop at ms":
                if self.stop_at_s is None:
                    self.stop_at_s = amount / 1000.0
                options = []
            elif kind == "watch silent from frame":
                # The simulator counts requests heard, not frames: the same share of the run.
                options = ["--stop-after", str(1 + fault.at * tool.requests // tool.frames)]
            elif kind == "watch ignores writes":
                options = ["--ignore-write", "all"]
            elif kind == "write answer":
                options = ["--write-reply", "all=" + ["none", "ack", "block"][amount]]
            elif kind == "no sample":
                options = ["--no-sample", str(fault.at + 1)]
            elif kind == "slow watch":
                # Half the round trip out, give or take `at`: an asymmetric path.
                self.to_watch_ms = max(0, amount // 2 + fault.at)
                self.to_pc_ms = max(0, amount - self.to_watch_ms)
                options = ["--radio-to-watch-ms", str(self.to_watch_ms),
                           "--radio-to-pc-ms", str(self.to_pc_ms)]
            elif kind == "server fault" and amount < len(NTP_FAULTS):
                self.ntp += ["--fault", "%s@%d" % (NTP_FAULTS[amount], fault.at + 1)]
                options = []
            # Doubled replies, wrong tags at a frame, stops at a question, a refused server
            # port and the server's per-request holds and paths: not played by the simulators.
            if options is None:
                self.left_out += 1
            else:
                self.sim += options
                self.played += 1
        if vanish is not None:
            self.sim += ["--vanish-after", str(vanish)]

    def half_asymmetry_ms(self):
        return abs(self.to_watch_ms - self.to_pc_ms) / 2


# --- one run ------------------------------------------------------------------------------

class Log:
    """orv2sim's log, written with --log-time: (seconds, kind, text) per line."""

    def __init__(self, path):
        self.lines = []
        with open(path, encoding="ascii", errors="replace") as f:
            text = f.read()
        for line in text.split("\n"):
            match = re.match(r"^\[\s*(\d+\.\d+)\] (\S+) ?(.*)$", line)
            if match:
                self.lines.append((float(match.group(1)), match.group(2), match.group(3)))

    def of(self, kind):
        return [(t, text) for t, k, text in self.lines if k == kind]

    def frames(self):
        """(seconds, bytes) of every frame the PC sent."""
        return [(t, bytes.fromhex(text)) for t, text in self.of("RX")]

    def events(self):
        return [text for _, text in self.of("EVENT")]

    def started_at(self):
        starts = [t for t, text in self.of("EVENT") if text.startswith("start ")]
        return starts[0] if starts else 0.0


Run = collections.namedtuple("Run", "schedule play status stopped wall_s stop_sim_s out err log")


def _wait_frames(log_path, count, proc, deadline):
    """Waits until `count` frames reached the simulator (False if the program ended first)."""
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            with open(log_path, encoding="ascii", errors="replace") as f:
                if len(re.findall(r"\] RX ", f.read())) >= count:
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.005)
    return False


def _user_signals():
    # A soak started in the background inherits SIGINT ignored, and the programs leave a
    # stop signal ignored as their caller set it (nohup): the stop must reach them.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def run_seed(build, schedule, folder):
    """Plays one schedule against the build's program; returns its Run."""
    tool = TOOLS[schedule.tool]
    play = Play(schedule)
    ntp = true_time_runs.NtpServer(play.ntp) if schedule.tool.endswith("-ntp") else None
    sim = build.start_sim(["--log-time"] + play.sim)
    ready_at = time.monotonic()
    os.makedirs(folder, exist_ok=True)
    stdin = None
    if tool.answers_by_set:
        with open(os.path.join(folder, "ORV2PARAM.INI"), "w", newline="") as f:
            f.write(scenarios.PARAM_INI)
        stdin = "".join(a + "\n" for a in PARAM_ANSWER_SETS[schedule.answers])
    args = list(tool.args) + (["ntp=" + ntp.address] if ntp else [])
    argv, env = build.command(tool.program, args, sim)
    master, slave = pty.openpty()
    tty.setraw(slave)  # the program's exact bytes; ORV2PARAM asks on a terminal only
    err_read, err_write = os.pipe()
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                            stdout=slave, stderr=err_write, env=env, cwd=folder,
                            start_new_session=True, preexec_fn=_user_signals)
    os.close(slave)
    os.close(err_write)
    out_reader, err_reader = run_program._Reader(master), run_program._Reader(err_read)
    out_reader.start()
    err_reader.start()
    if stdin:
        proc.stdin.write(stdin.encode())
        proc.stdin.close()
    deadline = start + RUN_BOUND_S
    stop_time = None
    if play.stop_at_frame is not None or play.stop_at_s is not None:
        stop_time = start + play.stop_at_s if play.stop_at_s is not None else deadline
        if play.stop_at_frame is not None:
            reached = _wait_frames(sim.log_path, play.stop_at_frame, proc, min(stop_time, deadline))
            stop_time = time.monotonic() if reached else stop_time
        while time.monotonic() < stop_time and proc.poll() is None:
            time.sleep(0.005)
        stop_time = time.monotonic()
        if proc.poll() is None:
            proc.send_signal(signal.SIGINT)
        else:
            stop_time = None  # the run had ended: no stop was requested
    try:
        proc.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait(timeout=30)
    wall = time.monotonic() - start
    out = run_program._text(out_reader.finish())
    err = run_program._text(err_reader.finish())
    sim.stop()
    if ntp:
        ntp.stop()
    log = Log(sim.log_path)
    if proc.returncode < 0:
        status = "signal %d" % -proc.returncode
    else:  # the exit code's low byte, signed as the programs document it
        status = proc.returncode - 256 if proc.returncode >= 128 else proc.returncode
    # The simulator's clock starts at its start line, which came just before its ready file.
    stop_sim_s = None if stop_time is None else log.started_at() + (stop_time - ready_at)
    return Run(schedule, play, status, stop_time is not None, wall, stop_sim_s, out,
               err, log)


# --- the invariants -----------------------------------------------------------------------

def documented_statuses(help_text, section):
    if section == "time":
        help_text = help_text.split("With tempoff=:")[0]
    elif section:
        help_text = help_text[help_text.find(section):]
    return {int(s) for s in re.findall(r"^  (-?\d+) ", help_text, re.M)}


def _payloads(log, code):
    """The 19-byte payloads of the frames with this code, in order."""
    return [frame[3:] for _, frame in log.frames() if len(frame) > 3 and frame[1] == code]


def _kind(frame):
    if frame[1] == 0x31 and len(frame) > 3 and frame[3] == 0x07:
        return "end-sync"
    return {0x09: "link-stop", 0x01: "reset", 0x07: "link-start"}.get(frame[1], frame[:4].hex(" "))


def _truths(log):
    return [float(text) for text in (t for _, t in log.of("TRUTH")) if not text.startswith("final")]


def _final_truth(log):
    finals = [float(text.split()[1]) for _, text in log.of("TRUTH") if text.startswith("final")]
    return finals[-1] if finals else None


def set_aim_ms(run):
    return scenarios.SET_AIM_MS + (run.schedule.shift_ms if run.schedule.tool == "set-ntp" else 0)


def _tolerance_ms(run, base):
    return base + run.play.half_asymmetry_ms()


def _get_right(run):
    match = re.search(r"^average diff = (-?\d+(?:\.\d+)?)", run.out, re.M)
    if not match:
        return "status 0 without an average"
    truths = _truths(run.log)
    if not truths:
        return "status 0 and no time sample reached the watch"
    truth = statistics.mean(truths)
    if abs(float(match.group(1)) - truth) <= _tolerance_ms(run, scenarios.GET_TOLERANCE_MS):
        return ""
    return "average diff %s ms, the watch is %.1f ms off" % (match.group(1), truth)


def _memory_line(index):
    return [index >> 8, index & 0xFF] + [(16 * (index - 0x980) + j) % 256 for j in range(2, 16)]


def _dump_right(run):
    seen = set()
    for line in run.out.split("\n"):
        match = re.match(r"^([0-9a-f]{4}):  ((?:[0-9a-f]{2} ){15}[0-9a-f]{2})", line)
        if not match:
            continue
        index = ((int(match.group(1), 16) - 0x8000) & 0xFFFF) // 16
        if not 0x980 <= index <= 0x9AF:
            return "a line outside the watch's memory: " + line
        if [int(b, 16) for b in match.group(2).split()] != _memory_line(index):
            return "a line the watch does not hold: " + line
        if index in seen:
            return "a line printed twice: " + line
        seen.add(index)
    return "" if len(seen) == 48 else "%d of 48 lines" % len(seen)


def _stored(events, prefix, field):
    """Whether a write with that field reached the watch and was kept."""
    return any(e.startswith(prefix) and field in e.split() and not e.endswith(" ignored")
               for e in events)


def right_result(run):
    if run.status != 0:
        return ""
    tool = run.schedule.tool
    events = run.log.events()
    if tool in ("get", "get-ntp"):
        return _get_right(run)
    if tool in ("set", "set-ntp"):
        final = _final_truth(run.log)
        if final is not None and abs(final - set_aim_ms(run)) <= _tolerance_ms(
                run, scenarios.SET_TOLERANCE_MS):
            return ""
        return "the watch is %s ms off, aim %.1f" % (final, set_aim_ms(run))
    if tool == "tempoff":
        return "" if "tempoff %d" % NEW_TEMPOFF in events else "the offset was not stored"
    if tool == "param":
        if PARAM_ANSWER_SETS[run.schedule.answers][0] != "y":
            return ""
        new = scenarios.PARAM_NEW
        if (_stored(events, "extra1 ", "heq_a=%d" % new["heq_a"])
                and _stored(events, "extra2 ", "T2_b=%d" % new["T2_b"])):
            return ""
        return "the parameters were not stored"
    return _dump_right(run)


def only_meant_writes(run):
    tool = run.schedule.tool
    said = PARAM_ANSWER_SETS[run.schedule.answers] + ["n", "n", "n"]
    for payload in _payloads(run.log, 0x31):
        if len(payload) != 19 or not 0x50 <= payload[0] <= 0x53:
            continue
        code, mask = payload[0], payload[17]
        if tool in ("set", "set-ntp"):
            meant = (code == 0x50 and mask == 0x18 and payload[18] == 0x5A) or (
                code == 0x52 and mask != 0 and mask & ~0xE0 == 0)
        elif tool == "tempoff":
            meant = (code == 0x50 and mask == 0x04
                     and int.from_bytes(payload[6:8], "little", signed=True) == NEW_TEMPOFF)
        elif tool == "param":
            meant = ((payload == scenarios.PARAM_WRITE_51 and said[0] == "y")
                     or (payload == scenarios.PARAM_WRITE_52 and said[0] == "y")
                     or (code == 0x53 and mask == 0x04 and payload[1] == 0x01 and said[1] == "y")
                     or (code == 0x53 and mask == 0x04 and payload[1] == 0xA5 and said[2] == "y"))
        else:
            meant = False
        if not meant:
            return "a write not meant: " + payload.hex(" ")
    if tool in ("set", "set-ntp"):
        # Each time write that took effect set the clock near the aim.
        lines = run.log.lines
        for i, (_, kind, text) in enumerate(lines):
            if kind == "EVENT" and text.startswith("clock-set ") and i + 1 < len(lines):
                truth = float(lines[i + 1][2])
                if abs(truth - set_aim_ms(run)) > _tolerance_ms(run, scenarios.SET_TOLERANCE_MS):
                    return "a time write set the watch %.1f ms off, aim %.1f" % (
                        truth, set_aim_ms(run))
    return ""


def _link_started(run, frames):
    return ("could NOT be started" not in run.out
            and any(frame[1] == 0x07 for _, frame in frames))


def _in_order(kinds, steps):
    """Whether kinds are some of steps, each at most once, in their order."""
    position = 0
    for kind in kinds:
        while position < len(steps) and steps[position] != kind:
            position += 1
        if position == len(steps):
            return False
        position += 1
    return True


def nothing_after_stop(run, grace_s):
    if not run.stopped:
        return ""
    frames = run.log.frames()
    before = [(t, f) for t, f in frames if t <= run.stop_sim_s]
    after = [(t, f) for t, f in frames if t > run.stop_sim_s]
    # Frames within the grace may still be the run's own, in flight as the signal came;
    # from some frame on, only the clean-up's steps of the stage reached, in order.
    in_grace = len([t for t, _ in after if t <= run.stop_sim_s + grace_s])
    for split in range(in_grace + 1):
        started = _link_started(run, before + after[:split])
        steps = ["end-sync", "link-stop", "reset"] if started else ["reset"]
        if _in_order([_kind(f) for _, f in after[split:]], steps):
            return ""
    return "after the stop: " + " ".join(_kind(f) for _, f in after)


def clean_up(run):
    frames = run.log.frames()
    if not _link_started(run, frames) or "vanish" in run.log.events():
        return ""  # nothing goes out on a device that went
    want = ["end-sync", "link-stop"]
    if "Communication error!" not in run.out:
        want.append("reset")
    kinds = [_kind(f) for _, f in frames]
    if kinds[-len(want):] == want:
        return ""
    return "the run ends with: ... %s (want %s)" % (" ".join(kinds[-6:]), " ".join(want))


def utc_figures_cover(run):
    if not run.schedule.tool.endswith("-ntp"):
        return ""
    truth = -run.schedule.shift_ms
    for match in re.finditer(r"PC clock = ([-+]?\d+(?:\.\d+)?)[^(\n]*\(within ([\d.]+)", run.out):
        figure, bound = float(match.group(1)), float(match.group(2))
        if abs(figure - truth) > bound + 0.5:  # the figures are printed to 0.1 ms
            return "PC clock %.1f within %.1f, the truth is %.1f" % (figure, bound, truth)
    return ""


def judge(run, build):
    """{invariant name: what the truth was} for every invariant the run broke."""
    tool = TOOLS[run.schedule.tool]
    statuses = documented_statuses(build.help_text(tool.program), tool.help_section)
    problems = {
        INVARIANTS[0]: "" if run.wall_s < RUN_BOUND_S else "killed after %d s" % RUN_BOUND_S,
        INVARIANTS[1]: "" if run.status in statuses or (run.stopped and run.status ==
                                                        build.stopped_status)
        else "status %s is not in --help" % run.status,
        INVARIANTS[2]: right_result(run),
        INVARIANTS[3]: only_meant_writes(run),
        INVARIANTS[4]: nothing_after_stop(run, STOP_GRACE_S[build.name]),
        INVARIANTS[5]: clean_up(run),
        INVARIANTS[6]: utc_figures_cover(run),
    }
    return {name: text for name, text in problems.items() if text}


def report(run, problems, build):
    """A failing run: its seed, schedule, what broke and the one-line replay command."""
    lines = ["%s run of %s seed %d, status %s, %.1f s%s:" % (
        build.name, run.schedule.tool, run.schedule.seed, run.status, run.wall_s,
        ", stopped" if run.stopped else "")]
    lines += ["  " + line for line in run.schedule.text.rstrip("\n").split("\n")]
    lines.append("  simulator options: " + " ".join(run.play.sim))
    lines += ["  violated: %s: %s" % item for item in problems.items()]
    lines.append("  stdout tail: %r" % run.out[-300:])
    lines.append("  stderr tail: %r" % run.err[-300:])
    lines.append("  replay: python3 bench/e2e_soak.py %s %s 1 %d" % (build.name, run.schedule.tool,
                                                           run.schedule.seed))
    return "\n".join(lines)


def soak(build, unit_tests, tools, first, count, folder, say=print):
    """Plays count seeds from first for each tool; returns the figures per tool:
    {tool: {"runs", "played", "left out", "failing", invariant name: violations}}."""
    figures = {}
    for tool in tools:
        row = collections.OrderedDict(
            [(name, 0) for name in ["runs", "played", "left out", "stopped", "failing"]
             + INVARIANTS])
        for schedule in schedules(unit_tests, tool, first, count):
            run = run_seed(build, schedule, os.path.join(folder, "%s-%d" % (tool, schedule.seed)))
            problems = judge(run, build)
            row["runs"] += 1
            row["played"] += run.play.played
            row["left out"] += run.play.left_out
            row["stopped"] += run.stopped
            for name in problems:
                row[name] += 1
            if problems:
                row["failing"] += 1
                say(report(run, problems, build))
        figures[tool] = row
    return figures


def print_figures(figures, build_name, say=print):
    for tool, row in figures.items():
        say("soak %s %s: %d runs, %d faults played, %d left out, %d stopped, %d failing runs"
            % (build_name, tool, row["runs"], row["played"], row["left out"], row["stopped"],
               row["failing"]))
        for name in INVARIANTS:
            say("  %d  %s" % (row[name], name))
