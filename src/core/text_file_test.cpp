// The buffer behind a file or pipe: filled to 128 bytes before each write,
// and a write that fails raising at the line that caused it.
#include "text_file.h"

#include "exceptions.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextFile, BufferedOutputGoesOutInFullBuffers)
{
    TFakeDevice Device;
    TTextFile File(Device);
    const std::u16string Line(98, u'x');  // 100 bytes with the line end
    File.WriteLn(Line);
    EXPECT_TRUE(Device.Writes.empty());
    File.WriteLn(Line);
    File.WriteLn(Line);
    ASSERT_EQ(Device.Writes.size(), 2U);
    EXPECT_EQ(Device.Writes[0].size(), 128U);
    EXPECT_EQ(Device.Writes[1].size(), 128U);
    File.Close();
    ASSERT_EQ(Device.Writes.size(), 3U);
    EXPECT_EQ(Device.Writes[2].size(), 44U);
    const std::string Once = std::string(98, 'x') + "\r\n";
    EXPECT_EQ(Device.Accepted, Once + Once + Once);
}

TEST(TextFile, FailedFillRaisesAtThatLineAndClears)
{
    TFakeDevice Device;
    Device.WriteResults = {109};
    TTextFile File(Device);
    File.WriteLn(std::u16string(100, u'a'));
    EXPECT_THROW(File.WriteLn(std::u16string(100, u'b')), EInOutError);
    // The error was reported once; later lines go on.
    EXPECT_NO_THROW(File.WriteLn(u"c"));
}

TEST(TextFile, UnusableStreamFailsEveryLineAndIsOpenedOnce)
{
    TFakeDevice Device;
    Device.Kind = TDeviceKind::dkUnusable;
    TTextFile File(Device);
    EXPECT_THROW(File.WriteLn(u""), EInOutError);
    EXPECT_THROW(File.WriteLn(u"again"), EInOutError);
    File.Close();
    EXPECT_EQ(Device.Opens, 1);
    EXPECT_TRUE(Device.Writes.empty());
}

}  // namespace
