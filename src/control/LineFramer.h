#pragma once
// Cuts the bytes of a control connection into request lines, each ended by a line feed. Memory stays
// bounded whatever the peer sends: a line that grows past the limit is reported once as too long, and
// its bytes are dropped as they come, up to its line feed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// The longest request line either side of the control socket keeps, and the --mcp mode on its input.
inline constexpr size_t kMaxRequestLine = size_t{1} << 20;

class LineFramer {
public:
    struct Frame {
        bool tooLong = false;
        std::string_view line;  // without its line feed; valid until the next call
    };

    explicit LineFramer(size_t maxLine);

    void append(std::string_view bytes);
    // The next whole line, or one report of a line that outgrew the limit; absent until more bytes come.
    std::optional<Frame> next();
    // Bytes held back for lines not yet whole.
    size_t buffered() const { return pending_.size() - start_; }
    // Whether a line has begun and not yet ended: bytes are held back, or a line that was too long is
    // still being dropped.
    bool midLine() const { return discarding_ || buffered() > 0; }
    // What the buffer holds on to, for checking that the bound holds.
    size_t capacity() const { return pending_.capacity(); }

private:
    void dropPending();

    size_t maxLine_;
    std::string pending_;
    size_t start_ = 0;       // where the next line begins
    size_t scanned_ = 0;     // bytes from start_ already known to hold no line feed
    bool discarding_ = false;  // inside a line that was too long, until its line feed
};

}  // namespace vt
