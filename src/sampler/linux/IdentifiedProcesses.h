#pragma once
// A process sampler wired to the app identity: every new process is named by the desktop entry it
// belongs to, and the grouper and agent tracker ask their per-pid facts of the same sampler. The parts
// hold references to each other, so the whole stays in one place.
#include "base/SysRoot.h"
#include "sampler/linux/AppIdentity.h"
#include "sampler/linux/DesktopIndex.h"
#include "sampler/linux/ProcessSampler.h"
#include "sampler/linux/ProcessSamplerInfo.h"

namespace vt {

struct IdentifiedProcesses {
    explicit IdentifiedProcesses(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system())
        : sampler(root, clock), index(DesktopIndex::sessionOptions()), identity(index), info(sampler, root) {
        sampler.setAppResolver(identity.resolver(sampler, root));
    }
    IdentifiedProcesses(const IdentifiedProcesses&) = delete;
    IdentifiedProcesses& operator=(const IdentifiedProcesses&) = delete;

    ProcessSampler sampler;
    DesktopIndex index;
    AppIdentity identity;
    ProcessSamplerInfo info;
};

}  // namespace vt
