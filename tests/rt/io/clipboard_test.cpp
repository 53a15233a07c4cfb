/*
 * Checks that the current clipboard returns UTF-8 text unchanged, and that a fake installed with
 * SetClipboard takes every write until nullptr puts the system clipboard back.
 */
#include <gtest/gtest.h>

#include <string>

#include "rt/io/clipboard.h"
#include "rt/testing/testing.h"

namespace {

TEST(ClipboardTest, SystemClipboardKeepsUtf8TextAndAFakeTakesItsPlace)
{
    const std::string path = "Root:Users:someone:書類:a&b:";
    rt::CurrentClipboard().SetText(path);
    EXPECT_EQ(rt::CurrentClipboard().Text(), path);

    rt::FakeClipboard fake;
    rt::SetClipboard(&fake);
    // This write goes only to the fake while it is installed.
    rt::CurrentClipboard().SetText("/home/someone/a b");
    EXPECT_EQ(fake.Text(), "/home/someone/a b");
    rt::SetClipboard(nullptr);

    // The system's clipboard was not touched meanwhile.
    EXPECT_EQ(rt::CurrentClipboard().Text(), path);
}

} // namespace
