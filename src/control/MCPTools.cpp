// The tools an agent is offered. They only describe: the application checks the arguments and applies
// the defaults and limits that the descriptions mention.
#include "base/PlatformWords.h"
#include "control/MCP.h"

namespace vt::MCP {

// A string argument's schema entry. Accepted words and defaults sit only in the description, so a
// client that checks arguments against the schema passes any string here.
Json s(std::string_view description) { return {{"type", "string"}, {"description", description}}; }

// The whole-number counterpart of `s`. It sets no minimum or maximum: a `limit` of 500 still fits
// the schema, although the text says up to 100.
Json i(std::string_view description) { return {{"type", "integer"}, {"description", description}}; }

// Wraps the argument entries as one object schema. An argument is optional unless its key is also
// in `required`, and `additionalProperties` false declares that no other keys are accepted. A tool
// without arguments passes `Json::object()`, so that "properties" is an empty object and not null.
Json schema(Json properties, std::vector<std::string> required) {
    return {{"type", "object"},
            {"properties", std::move(properties)},
            {"required", required},
            {"additionalProperties", false}};
}

// One entry of the tool list. Only `readOnly` varies between tools; the other two hints are false
// for each one, so a tool that destroys something or reaches outside this machine would need them
// made parameters.
Json tool(std::string_view name, std::string_view description, Json inputSchema, bool readOnly) {
    return {{"name", name},
            {"description", description},
            {"inputSchema", std::move(inputSchema)},
            {"annotations", {{"readOnlyHint", readOnly}, {"destructiveHint", false}, {"openWorldHint", false}}}};
}

// The list is built on the first call and shared afterwards; C++ runs a static local's initializer
// once even when threads race to it. Callers get a reference that stays valid until the program
// exits.
const Json& tools() {
    static const Json list = [] {
        // One text for both tools that take an app name, `get_app` and `quit_app`, so an agent is
        // told the same rule for telling apart two apps that share a name.
        const std::string appName =
            "App name, as list_apps shows it; where two apps share a name, the id list_apps gives the one meant.";
        Json all = Json::array();
        all.push_back(tool("status",
                           "The " + std::string(platform::computer) +
                               " right now: CPU, memory and pressure, GPU, disk and network rates, battery, "
                               "temperatures, fans, power, and the five busiest apps.",
                           schema(Json::object(), {}), true));
        // Nothing is required here, so a call with no arguments fits the schema; the fallbacks are
        // stated in the two descriptions.
        all.push_back(tool("list_apps",
                           "Running apps with helpers grouped under them: CPU (percent of one core), memory, "
                           "energy (watts), disk and network rates, GPU share, an impact score and an id.",
                           schema({{"sort", s("impact (default), cpu, memory, energy, disk or network.")},
                                   {"limit", i("How many, default 15, up to 100.")}},
                                  {}),
                           true));
        all.push_back(tool("get_app",
                           "One app in detail: totals and each of its processes with pid, CPU, memory and energy.",
                           schema({{"name", s(appName)}}, {"name"}), true));
        // Only `metric` must be given. The words listed for it and for `span` are plain text, not
        // an enumeration in the schema, so they have to be kept in step by hand with what the
        // application accepts.
        all.push_back(tool("history",
                           "A metric over a time span from Vantory's record, with the peak and the apps that "
                           "used the most of it.",
                           schema({{"metric", s("cpu, memory, gpu, disk, network, battery or heat.")},
                                   {"span", s("1h, 24h, 7d, 30d or 1y. Default 24h.")}},
                                  {"metric"}),
                           true));
        all.push_back(tool("agents",
                           "Claude Code and Codex: plan limits (current 5-hour session and weekly: percent used, "
                           "reset time), today's tokens, and every live or earlier-today session with model, "
                           "folder, tokens, context used, cost, prompts and tool calls.",
                           schema(Json::object(), {}), true));
        all.push_back(tool("alerts",
                           "Recent alerts Vantory raised: runaway CPU, growing memory, heavy disk or network, "
                           "heat, low space.",
                           schema({{"limit", i("How many, default 10.")}}, {}), true));
        // The one tool not marked read-only, since a call can lead to an app being quit.
        all.push_back(tool("quit_app",
                           "Ask the person to quit an app. Vantory shows its confirmation in its window; nothing "
                           "quits unless they confirm there.",
                           schema({{"name", s(appName)}}, {"name"}), false));
        return all;
    }();
    return list;
}

// Built once, like `tools()`. The text names tools and sort keys literally, so renaming one in
// `tools()` means changing it here as well.
const std::string& instructions() {
    static const std::string text = [] {
        // Made a `std::string` first because the literals around it are joined with `+`, which
        // needs a string on one side.
        std::string computer(platform::computer);
        return "Vantory watches this " + computer +
               ": CPU, memory, GPU, disk, network, battery, temperatures, every app and its helpers,\n"
               "and Claude Code / Codex sessions with their plan limits, and keeps a history for up to a year.\n"
               "Start with `status` for the whole picture, `list_apps` to see what is using the " +
               computer +
               " (sort by cpu, memory, energy,\n"
               "disk or network), `history` to see when something happened and which apps were busy then, "
               "and `agents` for\n"
               "Claude Code and Codex: live sessions (tokens, context, cost) and how much of the 5-hour and "
               "weekly limits is used. `quit_app` never quits by itself: it asks the person in Vantory's "
               "window, and they decide.";
    }();
    return text;
}

}  // namespace vt::MCP
