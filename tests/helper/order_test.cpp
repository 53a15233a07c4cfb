// The order file's text: written by one program, read by the other.
#include <gtest/gtest.h>

#include "app/common/order.h"
#include "finder/tagtext.h"

namespace {

TEST(OrderTextTest, WritesTheLinesInOrderWithCrEndings)
{
    shared::Order order;
    order.Dialog = "NO";
    order.Mode = 1;
    order.SelectedFileListsPath = "Disk:src:";
    order.ToPath = "Disk:dst:";
    order.FileCopyExecType = 2;
    order.List = {"Disk:src:a", "", "Disk:src:b:"};

    EXPECT_EQ(shared::MakeOrderText(order),
              "<Dialog>NO</Dialog>\r<Mode>1</Mode>\r<SelectedFileListsPath>Disk:src:</SelectedFileListsPath>\r"
              "<ToPath>Disk:dst:</ToPath>\r<FileCopyExecType>2</FileCopyExecType>\r<List>\r"
              "Disk:src:a\rDisk:src:b:\r</List>\r");
}

TEST(OrderTextTest, NoNameCanChangeTheStructure)
{
    shared::Order order;
    order.Dialog = "NO";
    order.SelectedFileListsPath = "Disk:<ToPath>evil</ToPath>:";
    order.ToPath = "Disk:a & b:";
    order.List = {"Disk:line\rbreak", "Disk:</List><List>x", "Disk:&lt;kept&gt;"};

    const std::string text = shared::MakeOrderText(order);

    EXPECT_EQ(shared::ReadOrderText(text), order);
    EXPECT_EQ(text.find("<ToPath>evil"), std::string::npos);
}

TEST(OrderTextTest, NamesThatAreNotUtf8TravelByteForByte)
{
    shared::Order order;
    order.Dialog = "NO";
    order.SelectedFileListsPath = "Disk:caf\xE9:";
    order.ToPath = "Disk:\xC0\xAF:";
    order.List = {"Disk:caf\xE9:caf\xE9.txt", "Disk:caf\xE9:caf\uFFFD.txt", "Disk:caf\xE9:x\xE3\x81"};

    const std::string text = shared::MakeOrderText(order);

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
    const Row rows[] = {
        {"NothingGivesDefaults", "", {}},
        {"MissingModeIsCopyAndMissingPolicyIsSkip",
         "<Dialog>NO</Dialog><ToPath>D:</ToPath><List>\rD:a\r</List>",
         {"NO", 0, "", "D:", 0, {"D:a"}}},
        {"TagOrderDoesNotMatter",
         "<List>\r\rD:a\r\r\rD:b\r</List>\r<FileCopyExecType>1</FileCopyExecType><Mode>3</Mode>",
         {"", 3, "", "", 1, {"D:a", "D:b"}}},
        {"AValueEndsAtTheNextOpeningTag", "<ToPath>D:x<ToPath>D:y</ToPath>", {"", 0, "", "D:x", 0, {}}},
        {"NumbersAreTheirLeadingDigits",
         "<Mode>2abc</Mode><FileCopyExecType>x1</FileCopyExecType>",
         {"", 2, "", "", 0, {}}},
        {"NumbersHoldTo32Bits",
         "<Mode>99999999999</Mode><FileCopyExecType>-99999999999</FileCopyExecType>",
         {"", 2147483647, "", "", -2147483647 - 1, {}}},
        {"LowerCaseYesIsNotYes", "<Dialog>yes</Dialog>", {"yes", 0, "", "", 0, {}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(shared::ReadOrderText(row.text), row.expected) << row.name;
}

TEST(TagTextTest, EscapesTheFourCharactersOfSingleValues)
{
    EXPECT_EQ(finder::TagText::makeTag("a", "x<y>&z\rw"), "<a>x&lt;y&gt;&amp;z&#13;w</a>");
    EXPECT_EQ(finder::TagText::getTagData("a", "<a>x&lt;y&gt;&amp;z&#13;w</a>"), "x<y>&z\rw");
    EXPECT_EQ(finder::TagText::unescapeTagValue("&amp;lt; &unknown; &"), "&lt; &unknown; &");
    EXPECT_EQ(finder::TagText::wrapTagText("r", "<a>1</a>"), "<r><a>1</a></r>");
    EXPECT_EQ(finder::TagText::getTagText("r", "<r><a>1&amp;</a></r>"), "<a>1&amp;</a>");
}

} // namespace
