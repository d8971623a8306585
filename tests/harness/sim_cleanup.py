"""The clean-up both builds' end-to-end test cases share."""


class SimulatorCleanup:
    """Stops the simulators a test started (kept in self._sims) after it, and
    fails the test when one of them reported a sanitizer fault."""

    def setUp(self):
        super().setUp()
        self._sims = []

    def tearDown(self):
        reports = []
        for sim in self._sims:
            sim.stop()
            report = sim.sanitizer_report()
            if report:
                reports.append(report)
        self._sims = []
        super().tearDown()
        if reports:
            self.fail("the simulator reported a fault:\n" + "\n".join(reports))
