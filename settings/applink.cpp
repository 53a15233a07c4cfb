/*
 * Gives the settings code the running application's long version and, through a reader installed
 * from outside, the target window id; each answers "" when the application object or the reader is
 * missing.
 */
#include "settings/applink.h"

#include <utility>

#include "rt/core/application.h"

namespace tovarin::AppLink {

namespace {

std::function<std::string()>& targetWindowIDReader()
{
    // A function-local static, so it is initialized on first use by any caller; empty until
    // SetTargetWindowIDReader installs one.
    static std::function<std::string()> reader;
    return reader;
}

} // namespace

std::string LongVersion()
{
    const rt::Application* application = rt::Application::Instance();
    return application ? application->LongVersion() : std::string();
}

std::string targetWindowID()
{
    const auto& reader = targetWindowIDReader();
    return reader ? reader() : std::string();
}

void SetTargetWindowIDReader(std::function<std::string()> reader)
{
    targetWindowIDReader() = std::move(reader);
}

} // namespace tovarin::AppLink
