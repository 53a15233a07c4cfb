/*
 * Checks rt::Variant holding nothing, an integer or a string: the type code it reports, how it
 * converts to integer and string, and that equality needs both the same type and the same value.
 */
#include "rt/text/variant.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(VariantTest, TypeCodesFollowWhatIsHeld)
{
    EXPECT_EQ(rt::Variant().Type(), rt::Variant::TypeNil);
    EXPECT_EQ(rt::Variant(3).Type(), 2);
    // An int and an int64 value report the same type code.
    EXPECT_EQ(rt::Variant(std::int64_t{1} << 40).Type(), 2);
    EXPECT_EQ(rt::Variant("Disk:a:").Type(), 8);
    EXPECT_EQ(rt::Variant(std::string()).Type(), 8);
    EXPECT_TRUE(rt::Variant().IsNull());
    EXPECT_FALSE(rt::Variant("").IsNull());
}

TEST(VariantTest, ConvertsAsTheFramework)
{
    EXPECT_EQ(rt::Variant(-517).StringValue(), "-517");
    EXPECT_EQ(rt::Variant(-517).IntegerValue(), -517);
    EXPECT_EQ(rt::Variant("42px").IntegerValue(), 42);
    EXPECT_EQ(rt::Variant("abc").IntegerValue(), 0);
    EXPECT_EQ(rt::Variant("書類").StringValue(), "書類");
    EXPECT_EQ(rt::Variant().IntegerValue(), 0);
    EXPECT_EQ(rt::Variant().StringValue(), "");
}

TEST(VariantTest, EqualOnlyWithSameTypeAndValue)
{
    EXPECT_EQ(rt::Variant(5), rt::Variant(std::int64_t{5}));
    EXPECT_NE(rt::Variant(5), rt::Variant("5"));
    EXPECT_EQ(rt::Variant("a"), rt::Variant(std::string("a")));
    // A nil Variant's IntegerValue is 0, yet it still differs from Variant(0) because the types
    // differ.
    EXPECT_NE(rt::Variant(), rt::Variant(0));
}

} // namespace
