#include "sampler/linux/Nvml.h"

#include <dlfcn.h>

#include <algorithm>
#include <type_traits>

namespace vt {

namespace {
// The few declarations of the library's C interface that are used; the values are the library's own.
using Result = int;
using Device = struct NvmlDeviceOpaque*;
struct Utilization {
    unsigned int gpu;
    unsigned int memory;
};
struct Memory {
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
};
constexpr Result success = 0;
}  // namespace

struct Nvml::Api {
    Result (*init)();
    Result (*byPci)(const char*, Device*);
    Result (*utilization)(Device, Utilization*);
    Result (*memory)(Device, Memory*);
    Result (*power)(Device, unsigned int*);
    Result (*name)(Device, char*, unsigned int);
};

Nvml& Nvml::shared() {
    static Nvml instance;
    return instance;
}

Nvml::Nvml() {
    void* lib = ::dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto api = new Api{};
    auto find = [&](auto& fn, const char* symbol) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, symbol));
        return fn != nullptr;
    };
    bool ok = find(api->init, "nvmlInit_v2") && find(api->byPci, "nvmlDeviceGetHandleByPciBusId_v2") &&
              find(api->utilization, "nvmlDeviceGetUtilizationRates") && find(api->memory, "nvmlDeviceGetMemoryInfo") &&
              find(api->power, "nvmlDeviceGetPowerUsage") && find(api->name, "nvmlDeviceGetName");
    if (!ok || api->init() != success) {
        delete api;
        ::dlclose(lib);
        return;
    }
    api_ = api;
}

std::optional<Nvml::Reading> Nvml::read(const std::string& pciAddress) {
    std::lock_guard guard(lock_);
    if (!api_) return std::nullopt;
    Device device = nullptr;
    if (api_->byPci(pciAddress.c_str(), &device) != success || !device) return std::nullopt;
    Reading r;
    Utilization u{};
    if (api_->utilization(device, &u) == success) r.utilization = std::min(u.gpu, 100u) / 100.0;
    Memory m{};
    if (api_->memory(device, &m) == success) r.memoryUsed = m.used;
    unsigned int milliwatts = 0;
    if (api_->power(device, &milliwatts) == success) r.watts = milliwatts / 1000.0;
    char name[96] = {};
    if (api_->name(device, name, sizeof name - 1) == success) r.name = name;
    return r;
}

}  // namespace vt
