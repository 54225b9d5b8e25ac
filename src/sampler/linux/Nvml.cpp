/*
 * Loads the NVIDIA management library with dlopen and answers two questions through it: a card's
 * overall reading and its per-process samples. The constructor resolves the symbols and publishes
 * the function table only once the library has initialised, so a null table means there is nothing
 * to ask. Both queries hold the same lock for their whole length and look the device up afresh by
 * PCI address.
 */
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
// The library writes straight into these structs, so the order and width of the fields are part of
// its binary interface and must not change.
struct UtilizationSample {
    unsigned int pid;
    unsigned long long timeStamp;
    unsigned int smUtil;
    unsigned int memUtil;
    unsigned int encUtil;
    unsigned int decUtil;
};
constexpr Result success = 0;
constexpr Result notFound = 6;
constexpr Result insufficientSize = 7;
}  // namespace

struct Nvml::Api {
    Result (*init)();
    Result (*byPci)(const char*, Device*);
    Result (*utilization)(Device, Utilization*);
    Result (*memory)(Device, Memory*);
    Result (*power)(Device, unsigned int*);
    Result (*name)(Device, char*, unsigned int);
    Result (*processUse)(Device, UtilizationSample*, unsigned int*, unsigned long long);  // may be missing
};

Nvml& Nvml::shared() {
    // C++ initialises a local static once even when several threads arrive together, so the
    // library is opened a single time.
    static Nvml instance;
    return instance;
}

Nvml::Nvml() {
    void* lib = ::dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto api = new Api{};
    // The pointer's own type drives the cast, so each signature is written once, in Api.
    auto find = [&](auto& fn, const char* symbol) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, symbol));
        return fn != nullptr;
    };
    bool ok = find(api->init, "nvmlInit_v2") && find(api->byPci, "nvmlDeviceGetHandleByPciBusId_v2") &&
              find(api->utilization, "nvmlDeviceGetUtilizationRates") && find(api->memory, "nvmlDeviceGetMemoryInfo") &&
              find(api->power, "nvmlDeviceGetPowerUsage") && find(api->name, "nvmlDeviceGetName");
    // The result is ignored on purpose: without this symbol the readings still work, and
    // processUse checks the pointer itself.
    find(api->processUse, "nvmlDeviceGetProcessUtilization");
    // init is called only when all the required symbols were found; otherwise its pointer could be
    // null.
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
    // From here each figure stands alone: a query that fails leaves its default and the others are
    // still returned.
    Reading r;
    Utilization u{};
    if (api_->utilization(device, &u) == success) r.utilization = std::min(u.gpu, 100u) / 100.0;
    Memory m{};
    if (api_->memory(device, &m) == success) r.memoryUsed = m.used;
    unsigned int milliwatts = 0;
    // The library reports milliwatts: 35500 becomes 35.5 W.
    if (api_->power(device, &milliwatts) == success) r.watts = milliwatts / 1000.0;
    char name[96] = {};
    // The last byte is never offered to the library and stays zero, so the name is terminated
    // whatever its length.
    if (api_->name(device, name, sizeof name - 1) == success) r.name = name;
    return r;
}

std::optional<std::vector<Nvml::ProcessUse>> Nvml::processUse(const std::string& pciAddress, uint64_t since) {
    std::lock_guard guard(lock_);
    if (!api_ || !api_->processUse) return std::nullopt;
    Device device = nullptr;
    if (api_->byPci(pciAddress.c_str(), &device) != success || !device) return std::nullopt;
    std::vector<ProcessUse> out;
    unsigned int count = 0;
    // With no buffer, this call only asks how many samples there are.
    Result r = api_->processUse(device, nullptr, &count, since);
    if (r == notFound || (r == success && count == 0)) return out;  // nothing used the GPU since then
    if (r != insufficientSize && r != success) return std::nullopt;
    // Room for processes that start between the two calls.
    std::vector<UtilizationSample> samples(std::min(count, 4096u) + 16);
    // Goes in as the room available and comes back as the number written. A reported 10 gives 26
    // places; the cap makes 4112 the most.
    count = static_cast<unsigned int>(samples.size());
    r = api_->processUse(device, samples.data(), &count, since);
    if (r == notFound) return out;
    // Samples that outgrew even the spare room end here too, as absent rather than as a partial
    // list.
    if (r != success) return std::nullopt;
    count = std::min(count, static_cast<unsigned int>(samples.size()));
    out.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
        out.push_back(ProcessUse{samples[i].pid, samples[i].timeStamp, samples[i].smUtil});
    return out;
}

}  // namespace vt
