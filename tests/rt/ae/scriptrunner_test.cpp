/*
 * Tests ScriptRunner, a static table mapping script numbers to callables, and the rt_ functions
 * that reach it. rt_ScriptFunction and rt_ScriptExecute run a script with no parameters.
 * rt_StartParamScript opens a numbered run, the rt_Add…ScriptParam calls append typed values to
 * that run, and completing the run calls the script once with them, after which the run is gone.
 * The fixture installs script 168 as a function and 182 as a procedure, and both record every
 * parameter list they receive.
 */
#include "rt/ae/scriptrunner.h"

#include <gtest/gtest.h>

#include "rt/core/exceptions.h"

namespace {

using rt::ScriptRunner;
using rt::Variant;

// Each test starts from an empty table; the scripts record what they got.
class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is static, so it is cleared first to drop scripts left over from earlier
        // tests.
        ScriptRunner::Clear();
        // Script 168 answers "result N", where N is the number of parameters, so its result shows
        // how many arrived.
        ScriptRunner::SetScript(168, [this](const std::vector<Variant>& p) -> std::optional<std::string> {
            calls.push_back(p);
            return "result " + std::to_string(p.size());
        });
        ScriptRunner::SetScript(182, [this](const std::vector<Variant>& p) -> std::optional<std::string> {
            calls.push_back(p);
            return std::nullopt; // a procedure
        });
    }
    // Clearing here also drops the lambdas that capture `this`, which would dangle once the
    // fixture is destroyed.
    void TearDown() override { ScriptRunner::Clear(); }

    // Holds one entry per script call, in call order.
    std::vector<std::vector<Variant>> calls;
};

TEST_F(ScriptRunnerTest, RunsWithoutParametersAsFunctionOrProcedure)
{
    EXPECT_EQ(rt::rt_ScriptFunction(168), "result 0");
    rt::rt_ScriptExecute(182);
    EXPECT_EQ(rt::rt_ScriptFunction(182), "") << "a script with no text answers \"\"";
    // Three calls in all: 168 once, then 182 twice, once through Execute and once through
    // Function.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].empty());
}

TEST_F(ScriptRunnerTest, ParametersArriveInOrderWithTheirTypes)
{
    const int run = rt::rt_StartParamScript(168);
    rt::rt_AddStringScriptParam(run, "517");
    rt::rt_AddIntegerScriptParam(run, 200);
    rt::rt_AddStringScriptParam(run, "");
    EXPECT_EQ(rt::rt_CompleteParamScriptFunction(run), "result 3");

    ASSERT_EQ(calls.size(), 1u);
    const std::vector<Variant> expected{Variant("517"), Variant(200), Variant("")};
    EXPECT_EQ(calls[0], expected);
    // A value added as a string stays TypeString even when it consists only of digits.
    EXPECT_EQ(calls[0][0].Type(), Variant::TypeString) << "digits in a text stay text";
    EXPECT_EQ(calls[0][1].Type(), Variant::TypeInteger);
}

TEST_F(ScriptRunnerTest, RunsKeepTheirOwnParametersAndEndWhenCompleted)
{
    const int a = rt::rt_StartParamScript(168);
    const int b = rt::rt_StartParamScript(182);
    // Distinct run handles keep each run's parameters separate.
    EXPECT_NE(a, b);
    rt::rt_AddStringScriptParam(a, "a1");
    rt::rt_AddStringScriptParam(b, "3");
    rt::rt_AddStringScriptParam(a, "a2");
    // Run b completes first, so its parameters are calls[0] and a's are calls[1].
    rt::rt_CompleteParamScriptExecute(b);
    EXPECT_EQ(rt::rt_CompleteParamScriptFunction(a), "result 2");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::vector<Variant>{Variant("3")});
    EXPECT_EQ(calls[1], (std::vector<Variant>{Variant("a1"), Variant("a2")}));

    // A completed run is gone: nothing is added to it and it never runs twice.
    rt::rt_AddStringScriptParam(a, "late");
    EXPECT_EQ(rt::rt_CompleteParamScriptFunction(a), "");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ScriptRunnerTest, MissingScriptsAndUnknownRunsDoNothing)
{
    // An unknown script number (999) and an unknown run handle (12345) make every call a no-op
    // that returns "" and records nothing.
    EXPECT_EQ(rt::rt_ScriptFunction(999), "");
    rt::rt_ScriptExecute(999);
    const int run = rt::rt_StartParamScript(999);
    rt::rt_AddIntegerScriptParam(run, 1);
    EXPECT_EQ(rt::rt_CompleteParamScriptFunction(run), "");
    rt::rt_AddIntegerScriptParam(12345, 1);
    EXPECT_EQ(rt::rt_CompleteParamScriptFunction(12345), "");
    EXPECT_TRUE(calls.empty());

    // Setting an empty callable removes the entry, and the other script is unaffected.
    ScriptRunner::SetScript(168, {});
    EXPECT_FALSE(ScriptRunner::HasScript(168));
    EXPECT_TRUE(ScriptRunner::HasScript(182));
}

TEST_F(ScriptRunnerTest, AScriptsExceptionReachesTheCaller)
{
    // An exception thrown by a script propagates both from a direct call and from completing a
    // parameterized run.
    ScriptRunner::SetScript(170, [](const std::vector<Variant>&) -> std::optional<std::string> {
        throw rt::NilObjectException("no folder");
    });
    EXPECT_THROW((void)rt::rt_ScriptFunction(170), rt::NilObjectException);
    const int run = rt::rt_StartParamScript(170);
    EXPECT_THROW(rt::rt_CompleteParamScriptExecute(run), rt::NilObjectException);
}

} // namespace
