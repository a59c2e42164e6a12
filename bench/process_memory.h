#pragma once

#include <sys/types.h>

#include <vector>

namespace kv::bench {

// A process with every process below it (children, their children, ...), found through the parent
// field of /proc/*/stat; root first.
std::vector<pid_t> ProcessTree(pid_t root);

// Proportional set size: a process's own pages plus its share of the pages it shares with others,
// so that the figures of several processes add up without counting shared pages twice.
struct TTreeMemory {
    long PssKiB = 0;
    int Processes = 0;
};
// The summed "Pss:" of /proc/PID/smaps_rollup over the process and all below it.
TTreeMemory TreePss(pid_t root);

// The process's own resident memory (VmRSS); -1 when it is gone.
long ResidentKiB(pid_t pid);

// Waits until the tree's memory stops growing (two samples 250 ms apart within 1 MiB and with the
// same processes), at least minMs and at most maxMs; returns the last sample.
TTreeMemory SettledTreePss(pid_t root, int minMs = 1000, int maxMs = 15000);

}  // namespace kv::bench
