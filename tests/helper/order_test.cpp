// The order file's text: written by one program, read by the other.
#include <gtest/gtest.h>

#include "app/common/order.h"
#include "finder/tagtext.h"

namespace {

// The writer puts each tag on its own CR-ended line in a fixed order, starting with Dialog, and
// writes the List entries one per line between the List tags; an empty entry is dropped, so only
// two paths appear.
TEST(OrderTextTest, WritesTheLinesInOrderWithCrEndings)
{
    shared::Order order;
    order.Mode = shared::Operation::Move;
    order.SelectedFileListsPath = "Disk:src:";
    order.ToPath = "Disk:dst:";
    // Move is written as 1 and Replace as 2: the enums are stored by their numbers.
    order.FileCopyExecType = shared::ClashPolicy::Replace;
    order.List = {"Disk:src:a", "", "Disk:src:b:"};

    EXPECT_EQ(shared::MakeOrderText(order),
              "<Dialog>NO</Dialog>\r<Mode>1</Mode>\r<SelectedFileListsPath>Disk:src:</SelectedFileListsPath>\r"
              "<ToPath>Disk:dst:</ToPath>\r<FileCopyExecType>2</FileCopyExecType>\r<List>\r"
              "Disk:src:a\rDisk:src:b:\r</List>\r");
}

TEST(OrderTextTest, NoNameCanChangeTheStructure)
{
    shared::Order order;
    order.SelectedFileListsPath = "Disk:<ToPath>evil</ToPath>:";
    order.ToPath = "Disk:a & b:";
    // A CR inside an entry, a closing tag inside an entry, and text that already looks escaped
    // must each read back exactly as written.
    order.List = {"Disk:line\rbreak", "Disk:</List><List>x", "Disk:&lt;kept&gt;"};

    const std::string text = shared::MakeOrderText(order);

    EXPECT_EQ(shared::ReadOrderText(text), order);
    // The literal opening tag must be absent: a value's '<' is written escaped, so no value can
    // start a tag of its own.
    EXPECT_EQ(text.find("<ToPath>evil"), std::string::npos);
}

TEST(OrderTextTest, NamesThatAreNotUtf8TravelByteForByte)
{
    shared::Order order;
    order.SelectedFileListsPath = "Disk:caf\xE9:";
    order.ToPath = "Disk:\xC0\xAF:";
    // Bytes that are not valid UTF-8 sit beside a real U+FFFD, so a writer that replaced bad bytes
    // with that character would fail the round trip.
    order.List = {"Disk:caf\xE9:caf\xE9.txt", "Disk:caf\xE9:caf\uFFFD.txt", "Disk:caf\xE9:x\xE3\x81"};

    const std::string text = shared::MakeOrderText(order);

    // The raw bytes must be in the text itself, neither escaped nor replaced; on failure the whole
    // text is printed.
    EXPECT_NE(text.find("\rDisk:caf\xE9:caf\xE9.txt\r"), std::string::npos) << text;
    EXPECT_EQ(shared::ReadOrderText(text), order);
}

TEST(OrderTextTest, ReadsAsTheHelperDoes)
{
    struct Row {
        const char* name;
        const char* text;
        shared::Order expected;
    };
    using shared::ClashPolicy;
    using shared::Operation;
    // Worked cases: a Mode of 2abc reads 2, Alias; x1 has no leading digits, so the policy stays
    // Skip. A Mode of 99999999999 is held at 2147483647. Policy 3 names no policy and falls back
    // to Skip, while a Mode of -1 is kept as it is. Empty List lines are skipped.
    const Row rows[] = {
        {"NothingGivesDefaults", "", {}},
        {"MissingModeIsCopyAndMissingPolicyIsSkip",
         "<Dialog>NO</Dialog><ToPath>D:</ToPath><List>\rD:a\r</List>",
         {false, Operation::Copy, "", "D:", ClashPolicy::Skip, {"D:a"}}},
        {"TagOrderDoesNotMatter",
         "<List>\r\rD:a\r\r\rD:b\r</List>\r<FileCopyExecType>1</FileCopyExecType><Mode>3</Mode>",
         {false, Operation::Zip, "", "", ClashPolicy::NumberedName, {"D:a", "D:b"}}},
        {"AValueEndsAtTheNextOpeningTag",
         "<ToPath>D:x<ToPath>D:y</ToPath>",
         {false, Operation::Copy, "", "D:x", ClashPolicy::Skip, {}}},
        {"NumbersAreTheirLeadingDigits",
         "<Mode>2abc</Mode><FileCopyExecType>x1</FileCopyExecType>",
         {false, Operation::Alias, "", "", ClashPolicy::Skip, {}}},
        {"NumbersHoldTo32Bits",
         "<Mode>99999999999</Mode><FileCopyExecType>-99999999999</FileCopyExecType>",
         {false, shared::OperationOf(2147483647), "", "", ClashPolicy::Skip, {}}},
        {"APolicyNamingNoneIsSkip",
         "<FileCopyExecType>3</FileCopyExecType><Mode>-1</Mode>",
         {false, shared::OperationOf(-1), "", "", ClashPolicy::Skip, {}}},
        {"UpperCaseYesIsTheHelpersWindow",
         "<Dialog>YES</Dialog>",
         {true, Operation::Copy, "", "", ClashPolicy::Skip, {}}},
        {"LowerCaseYesIsNotYes", "<Dialog>yes</Dialog>", {false, Operation::Copy, "", "", ClashPolicy::Skip, {}}},
    };
    // The row's name labels whichever case fails.
    for (const Row& row : rows)
        EXPECT_EQ(shared::ReadOrderText(row.text), row.expected) << row.name;
}

// The typed order writes the text the file has always held: YES or NO, and
// each number as it was.
TEST(OrderTextTest, TheTypedValuesWriteTheTextOfOld)
{
    shared::Order order;
    order.ownProgressWindow = true;
    order.Mode = shared::Operation::Zip;
    order.FileCopyExecType = shared::ClashPolicy::NumberedName;
    EXPECT_EQ(shared::MakeOrderText(order),
              "<Dialog>YES</Dialog>\r<Mode>3</Mode>\r<SelectedFileListsPath></SelectedFileListsPath>\r"
              "<ToPath></ToPath>\r<FileCopyExecType>1</FileCopyExecType>\r<List>\r</List>\r");
    order.ownProgressWindow = false;
    // The first 20 characters are the whole Dialog line: its 19 characters and the CR.
    EXPECT_EQ(shared::MakeOrderText(order).substr(0, 20), "<Dialog>NO</Dialog>\r");
}

TEST(TagTextTest, EscapesTheFourCharactersOfSingleValues)
{
    // The CR is written as &#13; so a value cannot break the line structure.
    EXPECT_EQ(finder::TagText::makeTag("a", "x<y>&z\rw"), "<a>x&lt;y&gt;&amp;z&#13;w</a>");
    EXPECT_EQ(finder::TagText::getTagData("a", "<a>x&lt;y&gt;&amp;z&#13;w</a>"), "x<y>&z\rw");
    // Unescaping is a single pass: &amp;lt; gives &lt;, not '<'. An unknown entity and a lone '&'
    // are kept as they are.
    EXPECT_EQ(finder::TagText::unescapeTagValue("&amp;lt; &unknown; &"), "&lt; &unknown; &");
    EXPECT_EQ(finder::TagText::wrapTagText("r", "<a>1</a>"), "<r><a>1</a></r>");
    // getTagText returns the inner text untouched: the &amp; stays escaped, unlike getTagData.
    EXPECT_EQ(finder::TagText::getTagText("r", "<r><a>1&amp;</a></r>"), "<a>1&amp;</a>");
}

} // namespace
