// Start-up cost of the plug-in as the host sees it: a whole process that runs
// every start-up step (catalogues, locale, command table) and stops at the
// host connection layer because no port was given.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void BM_ProcessStartUp(benchmark::State& state) {
  char program[] = LOGGING_PLUGIN_BINARY;
  char* argv[] = {program, nullptr};
  char* envp[] = {nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, envp) != 0) {
      state.SkipWithError("cannot start the plug-in");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
      state.SkipWithError("unexpected exit status");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_ProcessStartUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
