#pragma once
// `vantory --mcp` started as an agent starts it, with one initialize and then one tools/call per call,
// its standard input closed after the last.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "support/TestSupport.h"

namespace vt::test {

// What it answered to `calls` (tool and arguments), in order: whether each is an error, and its text.
// `runner` is a command it is run through (another user's, by setpriv); `environment` its environment,
// inherited when absent.
inline std::vector<std::pair<bool, std::string>> viaMCP(const std::vector<std::pair<std::string, Json>>& calls,
                                                        const std::vector<std::string>& runner = {},
                                                        std::optional<std::vector<std::string>> environment = {}) {
    std::string input = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})" "\n";
    for (size_t i = 0; i < calls.size(); ++i)
        input += json::dump(Json{{"jsonrpc", "2.0"}, {"id", i + 1}, {"method", "tools/call"},
                                 {"params", {{"name", calls[i].first}, {"arguments", calls[i].second}}}}) +
                 "\n";
    ToolOptions options;
    options.input = input;
    options.deadline = 2 * test::patienceSpan;  // several calls, and perhaps a start
    options.environment = std::move(environment);
    std::vector<std::string> command = runner;
    command.push_back(VANTORY_EXECUTABLE);
    command.push_back("--mcp");
    auto r = runTool(command.front(), {command.begin() + 1, command.end()}, options);
    EXPECT_TRUE(r && r->exitStatus == 0) << (r ? r->err : "");
    std::vector<std::pair<bool, std::string>> out;
    const std::string output = r ? r->out : "";
    std::vector<std::string_view> lines = split(output, '\n');
    for (size_t i = 1; i < lines.size(); ++i) {
        auto line = json::parse(lines[i]);
        if (!line) continue;
        const Json& result = line->at("result");
        out.emplace_back(result.value("isError", true), result.at("content")[0].value("text", ""));
    }
    EXPECT_EQ(out.size(), calls.size()) << output;
    out.resize(calls.size());
    return out;
}

}  // namespace vt::test
