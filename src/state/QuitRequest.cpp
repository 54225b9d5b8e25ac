#include "state/QuitRequest.h"

namespace vt {

std::string QuitRequest::title() const {
    if (const AppUsage* a = app()) return "Quit " + a->name + "?";
    return "End this " + agent()->tool + " session?";
}

}  // namespace vt
