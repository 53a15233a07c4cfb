/*
 * Tests descriptor values and two views built on them. The first view is object specifiers, made
 * by the Get…ObjectDescriptor functions, which chain through Container() down to a nil root. The
 * second is AppleEventDescList, whose items are numbered from 1. A parameterized table fixes how
 * each descriptor type reads as text, as a boolean and as an integer. In that table UnicodeText
 * reads as raw UTF-16 bytes, and a rectangle reads as its four 16-bit edges in native byte order.
 * Nil lists, and descriptors that are not object records, are checked to throw or to convert to
 * null.
 */
#include "rt/ae/descriptor.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "rt/core/exceptions.h"
#include "rt/text/textconverter.h"

namespace {

using rt::AppleEventDescList;
using rt::AppleEventDescriptor;
using rt::AppleEventObjectSpecifier;

std::string utf16(const std::string& utf8)
{
    return rt::GetTextConverter(rt::Encodings::UTF8, rt::Encodings::UTF16).convert(utf8);
}

// Builds the expected bytes of a Rectangle: four int16 edges in top, left, bottom, right order, in
// the machine's byte order. This is needed because a rectangle's StringValue is its raw data.
std::string nativeRect(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right)
{
    const std::int16_t edges[4] = {top, left, bottom, right};
    return std::string(reinterpret_cast<const char*>(edges), sizeof edges);
}

// A property specifier wraps its container. The pcls specifier contains the fvtg one, which
// contains the window. Describe writes the chain outermost first, joined by " of ".
TEST(AppleEventObjectSpecifierTest, NestedPropertiesReadBackInnermostContainerLast)
{
    const auto window1 = rt::GetIndexedObjectDescriptor("cwin", {}, 1);
    const auto target = rt::GetPropertyObjectDescriptor(window1, "fvtg");
    const auto cls = rt::GetPropertyObjectDescriptor(target, "pcls");

    EXPECT_EQ(cls.Describe(), "pcls of fvtg of cwin 1");
    EXPECT_EQ(cls.Form(), "prop");
    EXPECT_EQ(cls.Key().StringValue(), "pcls");
    EXPECT_EQ(cls.Container(), target);
    EXPECT_EQ(cls.Container().Container(), window1);
    EXPECT_EQ(window1.ObjectClass(), "cwin");
    EXPECT_EQ(window1.Form(), "indx");
    EXPECT_EQ(window1.Key().IntegerValue(), 1);
    EXPECT_TRUE(window1.Container().IsNil()); // the application
    // A property whose container is nil describes as its bare code.
    EXPECT_EQ(rt::GetPropertyObjectDescriptor({}, "sele").Describe(), "sele");
}

// In a named-form specifier the key is text, which Utf8Value reads and Describe puts in quotes.
TEST(AppleEventObjectSpecifierTest, NamedElementKeepsItsNameAsText)
{
    const auto process = rt::GetNamedObjectDescriptor("pcap", {}, "System Events");
    const auto visible = rt::GetPropertyObjectDescriptor(process, "pvis");

    EXPECT_EQ(visible.Describe(), "pvis of pcap \"System Events\"");
    EXPECT_EQ(process.Key().Utf8Value(), "System Events");
    EXPECT_EQ(process.Form(), "name");
}

// FromDescriptor gives nil for any descriptor that is not an object record, including an empty
// list. A nil specifier converts to a null descriptor rather than throwing.
TEST(AppleEventObjectSpecifierTest, OnlyObjectRecordsBecomeSpecifiers)
{
    EXPECT_TRUE(AppleEventObjectSpecifier::FromDescriptor(AppleEventDescriptor::Integer(1)).IsNil());
    EXPECT_TRUE(AppleEventObjectSpecifier::FromDescriptor(AppleEventDescriptor::List({})).IsNil());
    EXPECT_TRUE(AppleEventObjectSpecifier().ToDescriptor().IsNull());
}

// Each case holds one descriptor and what StringValue, BooleanValue and IntegerValue should return
// for it.
struct ReadCase {
    const char* name;
    AppleEventDescriptor value;
    std::string text;
    bool boolean;
    std::int32_t integer;
};

class DescriptorReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DescriptorReadTest, ReadsAsTextBooleanAndInteger)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(c.value.StringValue(), c.text);
    EXPECT_EQ(c.value.BooleanValue(), c.boolean);
    EXPECT_EQ(c.value.IntegerValue(), c.integer);
}

// Worked readings: an integer is true exactly when it is nonzero, so 517 and -3 are true and 0 is
// false. Boolean true reads as integer 1. Unicode "42" reads as integer 42, but "版10" reads as 0.
// UTF-8 "true" reads as boolean true but integer 0. Null and List read as "", false and 0.
INSTANTIATE_TEST_SUITE_P(
    Types, DescriptorReadTest,
    ::testing::Values(ReadCase{"Integer", AppleEventDescriptor::Integer(517), "517", true, 517},
                      ReadCase{"NegativeInteger", AppleEventDescriptor::Integer(-3), "-3", true, -3},
                      ReadCase{"ZeroInteger", AppleEventDescriptor::Integer(0), "0", false, 0},
                      ReadCase{"True", AppleEventDescriptor::Boolean(true), "true", true, 1},
                      ReadCase{"False", AppleEventDescriptor::Boolean(false), "false", false, 0},
                      // Unicode text reads as its UTF-16 bytes, as the framework hands it over.
                      ReadCase{"UnicodeText", AppleEventDescriptor::UnicodeText("版10"), utf16("版10"), false, 0},
                      ReadCase{"UnicodeDigits", AppleEventDescriptor::UnicodeText("42"), utf16("42"), false, 42},
                      ReadCase{"Utf8Text", AppleEventDescriptor::Text("true"), "true", true, 0},
                      ReadCase{"TypeCode", AppleEventDescriptor::TypeCode("cfol"), "cfol", false, 0},
                      ReadCase{"Rectangle", AppleEventDescriptor::Rectangle(22, 10, 600, 800),
                               nativeRect(22, 10, 600, 800), false, 0},
                      ReadCase{"Null", AppleEventDescriptor(), "", false, 0},
                      ReadCase{"List", AppleEventDescriptor::List({AppleEventDescriptor::Integer(1)}), "", false,
                               0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The string includes a character outside the Basic Multilingual Plane, which needs a UTF-16
// surrogate pair, along with a backslash and a tilde. The round trip must restore all of them
// exactly.
TEST(AppleEventDescriptorTest, UnicodeTextDecodesToTheSameUtf8)
{
    const std::string text = "書類 𠮷 ~\\";
    EXPECT_EQ(AppleEventDescriptor::UnicodeText(text).Utf8Value(), text);
}

// Edges outside the int16 range are clamped, not wrapped: -40000 becomes -32768 and 40000 becomes
// 32767. Describe prints the edges in the order they were given.
TEST(AppleEventDescriptorTest, RectangleEdgesClampToSixteenBits)
{
    EXPECT_EQ(AppleEventDescriptor::Rectangle(-40000, 40000, 0, 1).StringValue(), nativeRect(-32768, 32767, 0, 1));
    EXPECT_EQ(AppleEventDescriptor::Rectangle(22, -100, 600, 800).Describe(), "rect(22, -100, 600, 800)");
}

// Items are indexed from 1 to Count, so both 0 and Count + 1 throw OutOfBoundsException. An
// integer item reads through StringItem as decimal text.
TEST(AppleEventDescListTest, AppendsCountsAndReadsItemsFromOne)
{
    AppleEventDescList list;
    list.AppendInteger(10);
    list.AppendInteger(22);
    list.AppendString("HD:a:");

    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.StringItem(1), "10");
    EXPECT_EQ(list.IntegerItem(2), 22);
    EXPECT_EQ(list.StringItem(3), "HD:a:");
    EXPECT_THROW((void)list.StringItem(0), rt::OutOfBoundsException);
    EXPECT_THROW((void)list.StringItem(4), rt::OutOfBoundsException);
    EXPECT_EQ(list.ToDescriptor().Describe(), "[10, 22, \"HD:a:\"]");
}

// FromDescriptor on anything that is not a list gives a nil list. Every member then throws
// NilObjectException, including Append, but ToDescriptor returns a null descriptor instead of
// throwing.
TEST(AppleEventDescListTest, NilListThrowsOnEveryMember)
{
    AppleEventDescList nil = AppleEventDescList::FromDescriptor(AppleEventDescriptor::Text("not a list"));
    ASSERT_TRUE(nil.IsNil());
    EXPECT_THROW((void)nil.Count(), rt::NilObjectException);
    EXPECT_THROW((void)nil.StringItem(1), rt::NilObjectException);
    EXPECT_THROW(nil.AppendInteger(1), rt::NilObjectException);
    EXPECT_TRUE(nil.ToDescriptor().IsNull());
}

} // namespace
