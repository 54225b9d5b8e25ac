#include "fmt/LiveLine.h"

#include "fmt/Fmt.h"

namespace vt {

std::string liveLine(const Snapshot& s) {
    std::string line = "CPU ";
    // The first read only primes the counters: it has no load to show yet.
    if (s.cpu.cores.empty()) line += "--";
    else line += Fmt::percent(s.cpu.total) + " (user " + Fmt::percent(s.cpu.user) + ", system " + Fmt::percent(s.cpu.system) + ")";
    line += " | Memory " + Fmt::mem(s.memory.used()) + " of " + Fmt::mem(s.memory.total);
    line += ", swap " + Fmt::mem(s.memory.swapUsed);
    line += " | Pressure ";
    line += label(s.memory.pressure);
    line += " | Load " + Fmt::fixed(s.cpu.load[0], 2) + " " + Fmt::fixed(s.cpu.load[1], 2) + " " + Fmt::fixed(s.cpu.load[2], 2);
    return line;
}

}  // namespace vt
