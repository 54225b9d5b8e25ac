/*
 * Turns executable paths and argument lists into the short names processes are shown under, and
 * checks which program names count as interpreters. The two questions are linked: for an
 * interpreter, describe looks among the arguments for the script or module being run, while
 * another program keeps its own name or the title it gave itself. No object is built, and no row
 * depends on an earlier one.
 */
#include "sampler/ScriptLabel.h"

#include <gtest/gtest.h>

namespace vt {

// Rows fill the members by position. Both path and label are strings, so swapping these two
// members would still compile.
struct LabelCase {
    const char* what;
    // The executable that runs, which argv[0] need not match: for python3.11 an argv[0] of
    // "python" is another interpreter's name, not a title.
    std::string path;
    // Includes argv[0]. An empty list stands for arguments that could not be read, so the label
    // then comes from path alone.
    std::vector<std::string> args;
    std::string label;
};

TEST(ScriptLabel, Describe) {
    // An option such as --require is passed over without its value: of --require ts-node/register
    // app.ts, the first argument without a dash is ts-node/register, whose last part gives
    // "register", and app.ts is not reached. Only the last extension is dropped, so sync.data.py
    // gives sync.data.
    const LabelCase cases[] = {
        {"interpreter without arguments", "/usr/bin/node", {"node"}, "node"},
        {"flags only", "/usr/bin/ruby", {"ruby", "-w", "-v"}, "ruby"},
        {"unreadable arguments", "/usr/bin/python3.11", {}, "python3"},
        {"versioned python is python3", "/usr/bin/python3.11", {"python3", "-u"}, "python3"},
        {"versioned ruby counts as interpreter", "/usr/bin/ruby3.1", {"ruby3.1", "/srv/app/worker.rb"}, "worker"},
        {"versioned php", "/usr/bin/php8.2", {"php8.2", "artisan"}, "artisan"},
        {"versioned runtime label stays lowercase", "/usr/bin/PHP8.2", {"PHP8.2"}, "php8.2"},
        {"http.server", "/usr/bin/python3.11", {"/usr/bin/python3", "-m", "http.server", "8000"},
         "python3 http.server"},
        {"http.server under any interpreter", "/usr/bin/node", {"node", "-m", "http.server"}, "python3 http.server"},
        {"other module", "/usr/bin/python3", {"python3", "-m", "pytest", "-x"}, "pytest"},
        {"-m last is a flag", "/usr/bin/python3", {"python3", "-m"}, "python3"},
        {"flag value taken as script", "/usr/bin/node", {"node", "--require", "ts-node/register", "app.ts"},
         "register"},
        {"innermost node_modules", "/usr/bin/node",
         {"node", "/a/node_modules/outer/node_modules/inner/lib/index.js"}, "inner"},
        {".bin tool", "/usr/bin/node", {"node", "/p/node_modules/.bin/vite"}, "vite"},
        {".bin alone", "/usr/bin/node", {"node", "/p/node_modules/.bin"}, ".bin"},
        {"scoped package gives its scope", "/usr/bin/node", {"node", "/g/node_modules/@angular/cli/bin/ng.js"},
         "angular"},
        {"manage.py anywhere", "/usr/bin/python3", {"python3", "/srv/shop/manage.py", "runserver"}, "django"},
        {"script stem", "/usr/bin/python3", {"python3", "/home/u/tools/sync.data.py"}, "sync.data"},
        {"empty plain argument", "/usr/bin/python3", {"python3", ""}, "python3"},
        {"retitled interpreter", "/usr/bin/node", {"webpack-worker"}, "webpack-worker"},
        {"retitled non-interpreter", "/usr/lib/firefox-esr/firefox-esr", {"Web Content"}, "Web Content"},
        {"non-interpreter keeps its case", "/opt/Tool/MyTool", {"/opt/Tool/MyTool", "--x"}, "MyTool"},
        {"interpreter name in other case", "/usr/bin/Node", {"Node", "server.js"}, "server"},
        {"argv[0] naming another interpreter is no title", "/usr/bin/python3.11", {"python", "job.py"}, "job"},
        // A one-liner's code or a title is shown as any name is, without the blanks around it.
        // A one-liner is labelled by the command that runs it, never by a fragment of its code.
        {"python one-liner", "/usr/bin/python3.11",
         {"python3", "-c", "\nimport json,sys,datetime\nd=json.load(sys.stdin)\n"}, "python3 -c"},
        {"one-liner after other options", "/usr/bin/python3", {"python3", "-u", "-Bc", "import time"}, "python3 -Bc"},
        {"one-liner of an escape sequence", "/usr/bin/python3", {"python3", "-c", "\x1b[2Jx"}, "python3 -c"},
        {"node one-liner", "/usr/bin/node", {"node", "-e", "setInterval(()=>{},1e3)"}, "node -e"},
        {"node printing", "/usr/bin/node", {"node", "--print", "1+1"}, "node --print"},
        {"perl in a pipe", "/usr/bin/perl", {"perl", "-lne", "print if /x/"}, "perl -lne"},
        {"php's code option", "/usr/bin/php8.2", {"php8.2", "-r", "sleep(9);"}, "php8.2 -r"},
        {"python's -E is no code", "/usr/bin/python3", {"python3", "-E", "/srv/job.py"}, "job"},
        {"script name reordering itself", "/usr/bin/python3", {"python3", "/tmp/x\u202Egpj.exe.py"}, "xgpj.exe"},
        {"title with an escape sequence", "/usr/bin/node", {"\x1b[1mscript name"}, "script name"},
        {"title of controls only", "/usr/bin/node", {"\x1b\x07"}, "node"},
    };
    // EXPECT_EQ does not stop the test, so one run reports each failing row by its description.
    for (const auto& c : cases) EXPECT_EQ(ScriptLabel::describe(c.path, c.args), c.label) << c.what;
}

TEST(ScriptLabel, Interpreters) {
    for (const char* yes : {"node", "python", "python3.12", "pythonw", "ruby3.1", "php8.2", "perl5.36", "java",
                            "uvicorn", "bun", "deno"})
        EXPECT_TRUE(ScriptLabel::isInterpreter(yes)) << yes;
    // A version has to follow a known name directly and start with a digit, so ruby.1 fails where
    // ruby3.1 passes. Taking the version off php-fpm8.2 leaves php-fpm, which is no interpreter,
    // and taking it off 8.2 leaves nothing.
    for (const char* no : {"nodejs-helper", "rubyx", "php-fpm8.2", "8.2", "", "bash", "ruby.1"})
        EXPECT_FALSE(ScriptLabel::isInterpreter(no)) << no;
}

}  // namespace vt
