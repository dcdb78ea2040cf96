// POSIX back end of RunProgram: posix_spawn, never a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/fs.h"
#include "framework/process.h"

extern char** environ;

namespace {

// stat follows links, so a link to a program counts. The S_ISREG test is needed because a folder
// may well pass X_OK.
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

CString FindProgram(const CString& name) {
    const std::string text = ToUtf8(name);
    if (text.empty()) return CString();
    // A slash turns the PATH search off: "bin/tool" is tested as it stands, relative to the
    // current folder.
    if (text.find('/') != std::string::npos) return IsExecutableFile(text) ? name : CString();
    const char* path = std::getenv("PATH");
    for (const CString& dir : SearchPathFolders(FromUtf8(path ? path : "/usr/local/bin:/usr/bin:/bin"), L':')) {
        const std::string candidate = ToUtf8(dir) + "/" + text;
        if (IsExecutableFile(candidate)) return FromUtf8(candidate);
    }
    return CString();
}

ProcessOutcome RunProgram(const CString& program, const std::vector<CString>& arguments,
                          const std::vector<CString>& dropEnvironment) {
    ProcessOutcome outcome;
    const CString resolved = FindProgram(program);
    if (resolved.IsEmpty()) {
        outcome.status = ProcessOutcome::notFound;
        return outcome;
    }
    // Program paths are taken as they are given (UTF-8, '/' separators); an
    // argument keeps every byte, backslashes included.
    std::vector<std::string> args{ToUtf8(resolved)};
    for (const CString& a : arguments) args.push_back(ToUtf8(a));
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so they are taken only after its last
    // push_back: growing the vector moves the strings and would leave them dangling.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> drop;
    // The "=" makes the prefix test cover the whole name: for "LANG" it is "LANG=", which matches
    // "LANG=C" but leaves "LANGUAGE=de" in place.
    for (const CString& d : dropEnvironment) drop.push_back(ToUtf8(d) + "=");
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        bool keep = true;
        for (const std::string& d : drop) keep = keep && std::strncmp(*e, d.c_str(), d.size()) != 0;
        if (keep) envp.push_back(*e);
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its input gets end of file at once and cannot hang waiting for the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        outcome.status = spawned == ENOENT ? ProcessOutcome::notFound : ProcessOutcome::notStarted;
        return outcome;
    }
    int status = 0;
    pid_t waited;
    // A signal handled by this process can interrupt the wait with EINTR while the child still
    // runs; waiting again is what collects its status.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) return outcome;
    // Only a normal end carries an exit code. After a fatal signal the status is `killed` and
    // exitCode keeps its -1.
    if (WIFEXITED(status)) {
        outcome.status = ProcessOutcome::exited;
        outcome.exitCode = WEXITSTATUS(status);
    } else {
        outcome.status = ProcessOutcome::killed;
    }
    return outcome;
}

std::vector<CString> ProgramArguments(int argc, char** argv) {
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i) args.push_back(FromUtf8(argv[i]));
    return args;
}

bool PrepareTerminalOutput() { return ::isatty(STDOUT_FILENO) != 0; }
