#pragma once

#include <cstdint>

namespace rt {

// The time source of the runtime: a monotonic count for ticks, timers and
// time-outs, and the wall clock for dates. The real one reads the system;
// tests install a ManualClock and step it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic microseconds since an arbitrary start.
    virtual std::int64_t MonotonicMicroseconds() const = 0;
    // Seconds since 1970-01-01 UTC, with the fraction.
    virtual double WallSeconds() const = 0;
    // True when time only moves when a test steps it.
    virtual bool IsManual() const { return false; }
};

// A clock that moves only when Advance is called. Advancing fires the timers
// that fall due, in order of their due time (see rt/core/timer.h).
class ManualClock final : public Clock {
public:
    std::int64_t MonotonicMicroseconds() const override { return m_micros; }
    double WallSeconds() const override { return m_wallBase + m_micros / 1e6; }
    bool IsManual() const override { return true; }

    // Moves time forward by `micros`, firing every timer due on the way at its
    // own due time.
    void Advance(std::int64_t micros);
    void AdvanceMilliseconds(std::int64_t millis) { Advance(millis * 1000); }
    void SetWallBase(double seconds) { m_wallBase = seconds; }

private:
    std::int64_t m_micros = 1'000'000;
    double m_wallBase = 1'800'000'000.0;
};

// The clock in force. Never null: the real clock until a test installs another.
const Clock& CurrentClock();
// Installs `clock` (not owned; nullptr restores the real clock).
void SetClock(const Clock* clock);

// Framework time functions: Ticks are 1/60 s since the program started.
std::int64_t Ticks();
std::int64_t Microseconds();

// The framework's date: the local date and time of a moment.
struct Date {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    double TotalSeconds = 0; // seconds since 1970-01-01 UTC

    // The current local date and time by the clock in force.
    static Date Now();
    static Date FromSeconds(double totalSeconds);
};

} // namespace rt
