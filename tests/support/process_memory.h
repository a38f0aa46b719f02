#pragma once

// The process's resident memory as the kernel counts it, for tests and
// benchmarks that hold a step's memory to a bound.

namespace korvel::test {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in KiB; -1 where unknown.
long processStatusKiB(const char *field);

// The peak of resident memory from its making on: returns what the allocator
// keeps unused, then starts the kernel's high-water mark afresh.
class PeakMemory {
public:
    PeakMemory();
    // False where the high-water mark cannot be reset (the figures are then
    // the process's whole life).
    bool measurable() const { return measurable_; }
    // The whole process's peak since then.
    double processPeakMiB() const;
    // Its rise above the resident memory of the start.
    double riseMiB() const;

private:
    long start_ = -1;
    bool measurable_ = false;
};

} // namespace korvel::test
