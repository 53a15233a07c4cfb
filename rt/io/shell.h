#pragma once

#include <string>

#include "rt/core/result.h"

namespace rt {

// The framework's Shell in its synchronous mode: Execute runs one command
// line through /bin/sh -c and returns when the command has ended, with its
// exit code in ErrorCode and everything it wrote (standard output and error,
// in the order written) in Result. The command reads /dev/null as input.
// The wait never runs an event loop, so it is safe inside a cooperative
// thread (which it blocks, with everything else, until the command ends).
// The command line is shell text: never compose outside data into it; run
// programs with arguments through rt::Process instead.
class Shell final {
public:
    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Milliseconds of real time a command may run; -1 (the default) waits
    // without limit. A command that runs out of time is killed with all it
    // started (its process group) and Execute answers an Error.
    int TimeOut() const { return m_timeOut; }
    void SetTimeOut(int milliseconds) { m_timeOut = milliseconds; }

    // Runs `command` and waits for it. The answer is an Error only when the
    // command could not be started or ran out of time; a command that ran
    // and failed is an ok answer with its non-zero ErrorCode.
    rt::Result<void> Execute(const std::string& command);

    // The exit code of the last command; 128 + n when signal n ended it (as
    // the shell itself reports it); -1 when it did not start or ran out of time.
    int ErrorCode() const { return m_errorCode; }
    // What the last command wrote, as it wrote it.
    const std::string& Result() const { return m_result; }

private:
    int m_timeOut = -1;
    int m_errorCode = 0;
    std::string m_result;
};

} // namespace rt
