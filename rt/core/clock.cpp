/*
 * Supplies the runtime's time through one clock in force: an installed test clock when SetClock
 * gave one, otherwise a real clock built on first use. Microseconds, Ticks and Date::Now all read
 * through CurrentClock, and installing a clock tells the timer queue to re-arm on it.
 */
#include "rt/core/clock.h"

#include <chrono>
#include <ctime>

#include "rt/core/internal.h"

namespace rt {
namespace {

class RealClock final : public Clock {
public:
    std::int64_t MonotonicMicroseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    }
    double WallSeconds() const override
    {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

private:
    // Set when the static clock is first built, so the monotonic count starts near zero at first
    // use.
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

const RealClock& realClock()
{
    static const RealClock clock;
    return clock;
}

const Clock* g_clock = nullptr;

} // namespace

const Clock& CurrentClock()
{
    return g_clock ? *g_clock : realClock();
}

void SetClock(const Clock* clock)
{
    g_clock = clock;
    detail::ClockChanged();
}

std::int64_t Microseconds()
{
    return CurrentClock().MonotonicMicroseconds();
}

std::int64_t Ticks()
{
    // 60 ticks per second, truncated: 1,500,000 microseconds gives 90,000,000 / 1,000,000 = 90
    // ticks.
    return Microseconds() * 60 / 1'000'000;
}

Date Date::FromSeconds(double totalSeconds)
{
    // The fraction is dropped for the calendar fields but kept in TotalSeconds.
    std::time_t t = static_cast<std::time_t>(totalSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    Date d;
    d.Year = local.tm_year + 1900;
    d.Month = local.tm_mon + 1;
    d.Day = local.tm_mday;
    d.Hour = local.tm_hour;
    d.Minute = local.tm_min;
    d.Second = local.tm_sec;
    d.TotalSeconds = totalSeconds;
    return d;
}

Date Date::Now()
{
    return FromSeconds(CurrentClock().WallSeconds());
}

} // namespace rt
