// Every page and modal of the window pictured by the program itself (VANTORY_SHOW, VANTORY_THEME,
// VANTORY_SHOT and VANTORY_SHOT_QUIT), offscreen, in a fresh home with a built history, each run a test
// of its own so several run at once. The pictures stay in the build tree for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "AgentStandIns.h"
#include "E2eRun.h"
#include "Shots.h"
#include "base/RunTool.h"

namespace vt::test {
namespace {

struct ShotCase {
    size_t index;
    bool dark;
};

class Pictures : public testing::TestWithParam<ShotCase> {};

TEST_P(Pictures, TheProgramPicturesItselfAndTheThemeShows) {
    const Shot& shot = shots()[GetParam().index];
    const bool dark = GetParam().dark;
    std::filesystem::create_directories(kShotsDir);
    const std::string path = kShotsDir + "/" + shot.name + (dark ? "-night" : "-paper") + ".png";
    std::filesystem::remove(path);

    E2eHome home;
    ASSERT_TRUE(home.prepare(shot.settings));
    std::unique_ptr<QuitHelper> helper;
    if (shot.helper) {
        helper = std::make_unique<QuitHelper>(home, shot.name);
        ASSERT_TRUE(helper->ok());
    }
    std::unique_ptr<AgentStandIns> agents;
    if (shot.agentDay) {
        agents = std::make_unique<AgentStandIns>(home);
        ASSERT_TRUE(agents->ok());
    }
    const auto named = [&](std::string text) {
        const std::string mark = "<helper>";
        const size_t at = text.find(mark);
        if (helper && at != std::string::npos) text.replace(at, mark.size(), helper->name());
        return text;
    };
    // Taken inside the home, which the program may write to whichever user it runs as.
    const std::string taken = home.dir / "shot.png";
    std::vector<std::string> vars{"VANTORY_SHOW=" + named(shot.show),
                                  std::string("VANTORY_THEME=") + (dark ? "night" : "paper"), "VANTORY_SHOT=" + taken,
                                  "VANTORY_SHOT_DELAY=" + std::to_string(shot.delay), "VANTORY_SHOT_QUIT=1"};
    for (const std::string& more : shot.env) vars.push_back(named(more));
    ToolOptions options;
    // The picture's own delay, and the time a busy machine takes beside it.
    options.deadline = std::chrono::milliseconds(static_cast<int64_t>(shot.delay * 1000)) + vt::test::patienceSpan;
    options.environment = home.environment(vars);
    // An app of its own, so that "quit:vantory" finds it.
    const std::string program = shot.program.empty() ? kExecutable : shot.program;
    const std::vector<std::string> shell = fromShell({program});
    const std::vector<std::string> command = shot.helper ? asUser(shell) : shell;
    auto run = runTool(command.front(), {command.begin() + 1, command.end()}, options);
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->timedOut);
    EXPECT_EQ(run->exitStatus, 0) << run->err;
    std::error_code copied;
    std::filesystem::copy_file(taken, path, copied);

    for (const std::string& fault : checkPicture(path, shot.rules, dark ? ui::Theme::night : ui::Theme::paper))
        ADD_FAILURE() << fault;
}

std::vector<ShotCase> everyShot() {
    std::vector<ShotCase> all;
    for (size_t i = 0; i < shots().size(); ++i)
        for (bool dark : {true, false}) all.push_back({i, dark});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Window, Pictures, testing::ValuesIn(everyShot()), [](const auto& info) {
    std::string name = shots()[info.param.index].name + (info.param.dark ? "_night" : "_paper");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
}  // namespace vt::test
