"""Runs one end-to-end test module as `python -m unittest -v` does, but ends
with status 77, which ctest shows as skipped, when no case of it ran: every
case was skipped. The reasons are printed."""

import sys
import unittest

SKIPPED = 77


class Result(unittest.TextTestResult):
    """Notes whether any case or subtest passed."""

    passed = False

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed = True

    def addSubTest(self, test, subtest, outcome):
        super().addSubTest(test, subtest, outcome)
        if outcome is None:
            self.passed = True


def main(name):
    suite = unittest.defaultTestLoader.loadTestsFromName(name)
    result = unittest.TextTestRunner(verbosity=2, resultclass=Result).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and not result.passed:
        reasons = sorted({reason for _, reason in result.skipped})
        print(f"{name}: every case skipped: " + "; ".join(reasons))
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
