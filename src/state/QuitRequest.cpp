#include "state/QuitRequest.h"

#include "fmt/Fmt.h"

namespace vt {

std::string QuitRequest::title() const {
    if (const AppUsage* a = app()) return "Quit " + Fmt::isolated(a->name) + "?";
    return "End this " + agent()->tool + " session?";
}

}  // namespace vt
