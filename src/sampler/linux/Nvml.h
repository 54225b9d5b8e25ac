#pragma once
// NVIDIA's management library, opened at run time: the machine runs without it, and only a machine
// with an NVIDIA GPU awake ever loads it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt {

class Nvml {
public:
    struct Reading {
        double utilization = 0;  // busy fraction 0–1
        uint64_t memoryUsed = 0;
        std::optional<double> watts;
        std::string name;
    };

    // The process's one connection to the library, opened on first use; safe from any thread.
    static Nvml& shared();

    // The GPU at a PCI address ("0000:01:00.0"); absent when the library or the device is not there.
    std::optional<Reading> read(const std::string& pciAddress);

    // One of the library's recent per-process samples: the process's busy share of the GPU's shader
    // cores in percent, at a time in microseconds.
    struct ProcessUse {
        uint32_t pid = 0;
        uint64_t time = 0;
        unsigned smPercent = 0;
    };
    // The samples of the GPU at a PCI address newer than `since`; absent when the library, the device or
    // the call is not there. Processes idle since then have no sample.
    std::optional<std::vector<ProcessUse>> processUse(const std::string& pciAddress, uint64_t since);

private:
    Nvml();
    struct Api;
    std::mutex lock_;
    Api* api_ = nullptr;  // absent without the library; never unloaded
};

}  // namespace vt
