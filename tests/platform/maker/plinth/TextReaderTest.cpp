// Reading lines through the reader's buffer: line ends, long lines, the end.
#include <plinth/MVTextReader.h>

#include "TempHome.h"

#include <gtest/gtest.h>

TEST(MVTextReader, ReadsLinesWholeWhateverTheirLength)
{
    TempHome home;
    std::string longLine(700, 'x');
    longLine += "\xC3\xA9";  // a two-byte character across no boundary is kept whole
    TempHome::Write(home.Path() + "/answers.VAR", "NAME\r\n(a;b)\n" + longLine + "\n\nlast");
    MVFileManager* fm = MVFileManager::Instance();
    MVFileDescriptor* d = fm->GetFileDescriptor(MVString(home.Path().c_str()) + "/answers", MV_FILE_VARIABLES);
    ASSERT_TRUE(fm->FileExists(d));
    MVFile* f = fm->CreateFileRead(d);
    ASSERT_TRUE(f->Open());
    MVTextReader reader(f, 256);
    ASSERT_TRUE(reader.AllocateBuffers(1));
    ASSERT_TRUE(reader.SetStripLineEnds(TRUE));
    ASSERT_TRUE(reader.Rewind());

    std::vector<std::string> lines;
    MVString line;
    while (reader.ReadLine(line)) lines.push_back(line.str());
    EXPECT_EQ(lines, (std::vector<std::string>{"NAME", "(a;b)", longLine, "", "last"}));
    EXPECT_FALSE(reader.ReadLine(line));  // the end stays the end
    EXPECT_TRUE(reader.AtEnd());

    ASSERT_TRUE(reader.Rewind());
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "NAME");
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "(a;b)");

    f->Close();  // the long line needs more bytes than the buffer holds
    EXPECT_FALSE(reader.ReadLine(line));  // a failed read ends the input
    EXPECT_TRUE(reader.AtEnd());
    fm->DestroyFile(f);
    fm->DestroyFileDescriptor(d);
}

TEST(MVTextReader, FileThatCannotBeOpenedFails)
{
    TempHome home;
    MVFileManager* fm = MVFileManager::Instance();
    MVFileDescriptor* d = fm->GetFileDescriptor(MVString(home.Path().c_str()) + "/none.txt");
    MVFile* f = fm->CreateFileRead(d);
    EXPECT_FALSE(f->Open());
    MVTextReader reader(f);
    reader.AllocateBuffers(1);
    MVString line;
    EXPECT_FALSE(reader.ReadLine(line));
    fm->DestroyFile(f);
    fm->DestroyFileDescriptor(d);
}
