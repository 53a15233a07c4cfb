// The session bus as a program of ours sees it: a bus named or the user's
// bus socket is used as it is; without either, libdbus is told there is
// none, so that it starts none of its own.

#include "rt/core/sessionbus.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rt/testing/fixtures.h"

namespace {

namespace fs = std::filesystem;

// Sets or unsets a variable for the test's span and puts it back after.
class EnvFor final {
public:
    EnvFor(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvFor()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Binds a Unix socket at `path` (left bound: the descriptor is not closed
// before the test ends, so the socket file stays a socket).
int bindSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct BusCase {
    const char* name;
    std::optional<std::string> address;
    // What stands at $XDG_RUNTIME_DIR/bus: "socket", "file" or nothing.
    const char* atUserBus;
    bool known;
    friend void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name; }
};

class SessionBusTest : public ::testing::TestWithParam<BusCase> {};

TEST_P(SessionBusTest, AKnownBusIsLeftAndNoneIsToldToLibdbus)
{
    const BusCase& c = GetParam();
    rt::testing::TempDir runtime;
    EnvFor runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
    EnvFor addressEnv("DBUS_SESSION_BUS_ADDRESS", c.address);
    int fd = -1;
    if (std::string(c.atUserBus) == "socket")
        ASSERT_GE(fd = bindSocket(runtime.path() / "bus"), 0);
    else if (std::string(c.atUserBus) == "file")
        rt::testing::writeFile(runtime.path() / "bus", "not a socket");

    EXPECT_EQ(rt::SessionBusKnown(), c.known);
    rt::KeepFromLaunchingSessionBus();
    const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.known) {
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.address) << "left as it was";
    } else {
        ASSERT_NE(now, nullptr);
        EXPECT_STREQ(now, rt::NO_SESSION_BUS);
        EXPECT_FALSE(rt::SessionBusKnown()) << "the mark is no bus";
    }
    if (fd >= 0)
        ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Buses, SessionBusTest,
                         ::testing::Values(BusCase{"addressNamed", "unix:path=/run/user/1000/bus", "", true},
                                           BusCase{"userBusSocket", std::nullopt, "socket", true},
                                           BusCase{"nothing", std::nullopt, "", false},
                                           BusCase{"emptyAddress", std::string(), "", false},
                                           BusCase{"userBusNotASocket", std::nullopt, "file", false},
                                           BusCase{"alreadyMarked", std::string(rt::NO_SESSION_BUS), "socket",
                                                   false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
