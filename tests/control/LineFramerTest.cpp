#include <gtest/gtest.h>

#include "control/LineFramer.h"

namespace vt {
namespace {

// Everything the framer hands out, with a too-long line written as "<too long>".
std::vector<std::string> drain(LineFramer& f) {
    std::vector<std::string> out;
    while (auto frame = f.next()) out.push_back(frame->tooLong ? "<too long>" : std::string(frame->line));
    return out;
}

TEST(LineFramer, LinesAcrossAppends) {
    LineFramer f(100);
    // One request per read, as a client that waits for each reply sends them.
    for (std::string line : {"first", "second", "third"}) {
        f.append(line + "\n");
        EXPECT_EQ(drain(f), (std::vector<std::string>{line}));
    }
    f.append("one\ntwo\nthr");
    EXPECT_EQ(drain(f), (std::vector<std::string>{"one", "two"}));
    f.append("ee");
    EXPECT_TRUE(drain(f).empty());
    f.append("\n\n");
    EXPECT_EQ(drain(f), (std::vector<std::string>{"three", ""}));
    EXPECT_EQ(f.buffered(), 0u);
}

TEST(LineFramer, TooLongLineIsReportedOnceAndSkippedToItsEnd) {
    LineFramer f(10);
    f.append("short\n0123456789A");  // the second line outgrows the limit before its end arrives
    EXPECT_EQ(drain(f), (std::vector<std::string>{"short", "<too long>"}));
    f.append("more of the same line");
    EXPECT_TRUE(drain(f).empty());
    f.append(" still\nnext\n");
    EXPECT_EQ(drain(f), (std::vector<std::string>{"next"}));

    // A long line that arrives whole is reported the same way; the lines around it are kept.
    f.append("a\n" + std::string(50, 'x') + "\nb\n");
    EXPECT_EQ(drain(f), (std::vector<std::string>{"a", "<too long>", "b"}));
    // A line of exactly the limit is still a line.
    f.append(std::string(10, 'y') + "\n");
    EXPECT_EQ(drain(f), (std::vector<std::string>{std::string(10, 'y')}));
}

TEST(LineFramer, MemoryStaysBoundedWhateverThePeerSends) {
    const size_t limit = 1 << 20, chunk = 65536;
    LineFramer f(limit);
    std::string block(chunk, 'z');
    size_t reports = 0, most = 0;
    for (int i = 0; i < 128; ++i) {  // 8 MiB without a line feed
        f.append(block);
        for (auto frame = f.next(); frame; frame = f.next()) reports += frame->tooLong;
        most = std::max(most, f.capacity());
    }
    EXPECT_EQ(reports, 1u);
    EXPECT_LE(most, 2 * (limit + chunk));
    EXPECT_LE(f.capacity(), 2 * chunk) << "the dropped line's buffer is let go";
    f.append("tail\n{\"tool\":\"status\"}\n");
    EXPECT_EQ(drain(f), (std::vector<std::string>{R"({"tool":"status"})"}));
}

}  // namespace
}  // namespace vt
