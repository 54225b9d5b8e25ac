#include "history/RecordedTime.h"

#include <algorithm>

namespace vt {

bool RecordedTime::accept(int64_t t) {
    const int64_t end = t + 60;
    if (newest_ == 0 || (end >= newest_ - stepBack && end <= newest_ + stepAhead)) {
        newest_ = std::max(newest_, end);
        runStart_ = runLast_ = 0;
        return true;
    }
    const bool continues = runStart_ != 0 && t >= runLast_ && t <= runLast_ + stepAhead;
    if (!continues) runStart_ = t;
    runLast_ = t;
    if (runLast_ - runStart_ < settle) return false;
    newest_ = end;
    runStart_ = runLast_ = 0;
    return true;
}

int64_t RecordedTime::against(int64_t now) const {
    if (newest_ == 0) return now;
    return now >= newest_ && now - newest_ <= 3600 ? now : newest_;
}

}  // namespace vt
