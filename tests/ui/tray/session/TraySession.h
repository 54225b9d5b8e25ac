#pragma once
// The session the tray's session tests run in: a private X display and a private session bus, both
// started by the test program's main before Qt, which reads them once at start.
#include "support/Services.h"

namespace vt::test {

PrivateBus& sessionBus();

}  // namespace vt::test
