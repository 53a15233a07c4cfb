#include "rt/core/dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include <boost/context/fiber.hpp>

#include "rt/core/application.h"
#include "rt/core/exceptions.h"
#include "rt/core/internal.h"

namespace rt {
namespace {

// Runs the handler and returns what escaped it, if anything. Kill's private
// exception and the fiber library's unwinding exception must reach the
// fiber's entry, so they pass through.
std::exception_ptr runCatching(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const detail::ThreadKilled&) {
        throw;
    } catch (const boost::context::detail::forced_unwind&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The framework exception inside `error`, or null. rethrow_exception throws
// the stored object itself, so the reference stays valid while `error` lives.
const RuntimeException* asRuntimeException(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeException& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

std::string describeForeign(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Hands the exception to Event_UnhandledException outside any catch block,
// so the handler may do anything a handler may (yield included).
void handleUnhandled(const std::exception_ptr& error)
{
    std::unique_ptr<RuntimeException> wrapped;
    const RuntimeException* runtime = asRuntimeException(error);
    if (!runtime) {
        wrapped = std::make_unique<RuntimeException>(describeForeign(error));
        runtime = wrapped.get();
    }
    Application* app = Application::Instance();
    bool handled = false;
    if (app) {
        // The handler itself runs unprotected: an exception escaping it is fatal.
        std::exception_ptr inner = runCatching([&] { handled = app->Event_UnhandledException(*runtime); });
        if (inner)
            handled = false;
    }
    if (!handled) {
        std::fprintf(stderr, "Unhandled %s: %s\n", runtime->TypeName().c_str(), runtime->Message().c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
}

} // namespace

void Dispatch(const std::function<void()>& handler)
{
    if (std::exception_ptr error = runCatching(handler))
        handleUnhandled(error);
}

bool DispatchBool(const std::function<bool()>& handler, bool fallback)
{
    bool answer = fallback;
    std::exception_ptr error = runCatching([&] { answer = handler(); });
    if (error) {
        handleUnhandled(error);
        return fallback;
    }
    return answer;
}

} // namespace rt
