#pragma once
// A readable label for a script interpreter process ("node", "python3" say little): the module it runs,
// the package it starts, "django" for a manage.py project, or the script's name.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vt::ScriptLabel {

// The interpreter names, lowercase.
const std::unordered_set<std::string_view>& interpreters();

// Whether a lowercased executable name is an interpreter: one of `interpreters()`, any name starting with
// "python", or an interpreter name followed by a version ("ruby3.1", "php8.2", "perl5.36").
bool isInterpreter(std::string_view lowercased);

// Whether the option makes the interpreter `program` (its lowercased executable name) run the code that
// follows on the command line rather than a script: python's "-c", node's and bun's "-e", "-p", "--eval"
// and "--print", ruby's "-e", perl's "-e" and "-E", php's "-r", a shell's "-c"; also at the end of a
// cluster of one-letter options ("-Bc", "perl -ne", "bash -lc").
bool runsCode(std::string_view program, std::string_view option);

// The label of the process running `path` with argument vector `args` (args[0] is the name it was started
// under; empty when unreadable), as a name is shown (base/PlainText) and without blanks around it. Never
// empty unless the executable's name shows as nothing.
std::string describe(std::string_view path, const std::vector<std::string>& args);

}  // namespace vt::ScriptLabel
