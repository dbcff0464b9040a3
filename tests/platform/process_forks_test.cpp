// The steps around a fork run in the order of their stages, whichever stage was installed first:
// before the fork from the first stage to the last, after it the other way round, in the parent
// and in the child. Run in a child process of its own, whose stages are its own to install.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process_forks.h"

using namespace tam;

namespace {

// What the steps did, in order (each step one letter: W, D, S for the stages, lower case after the
// fork), in the process where they ran.
std::string gForkSteps;

} // namespace

TEST(ProcessForks, StepsRunInTheOrderOfTheirStagesWhicheverWasInstalledFirst) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t tester = fork();
    if (tester == 0) {
        alarm(20);
        // The stages the saves do not install here, last first.
        InstallForkSteps(ForkStage::DisplayChecks,
                         {[] { gForkSteps += "D"; }, [] { gForkSteps += "d"; }, [] { gForkSteps += "d"; }});
        InstallForkSteps(ForkStage::WindowThread,
                         {[] { gForkSteps += "W"; }, [] { gForkSteps += "w"; }, [] { gForkSteps += "w"; }});
        // A second installation of a stage changes nothing.
        InstallForkSteps(ForkStage::WindowThread, {[] { gForkSteps += "X"; }});
        const pid_t child = fork();
        if (child == 0) {
            const std::string said = "child " + gForkSteps + "\n";
            _exit(write(report[1], said.data(), said.size()) > 0 ? 0 : 1);
        }
        waitpid(child, nullptr, 0);
        const std::string said = "parent " + gForkSteps + "\n";
        _exit(write(report[1], said.data(), said.size()) > 0 ? 0 : 1);
    }
    close(report[1]);
    std::string said;
    char buffer[128];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = -1;
    waitpid(tester, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(said, "child WDdw\nparent WDdw\n");
}
