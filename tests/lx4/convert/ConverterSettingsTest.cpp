// The converter's inputs: excel5.ini, the previous version's settings file and request
// folder, the "Conversion" registry values, and the order in which missing ones are told.
#include "ConverterFixture.h"

namespace fs = std::filesystem;

TEST_F(ConverterFixture, MissingInputsAreToldInOrder)
{
    {
        LXWorkbookConverter converter(Book());
        EXPECT_EQ(converter.Init(), 601);
    }
    WriteFile(Drive() / "windows/excel5.ini", "[OTHER]\r\nX=1\r\n");
    {
        LXWorkbookConverter converter(Book());
        EXPECT_EQ(converter.Init(), 602);
    }
    WriteFile(Drive() / "windows/excel5.ini", "[LEXORA]\r\nINIPATH=C:\\old\\lexora.ini\r\n");
    {
        LXWorkbookConverter converter(Book());
        EXPECT_EQ(converter.Init(), 602);  // the settings file it names is missing
    }
    WriteOldSettings(false);
    {
        LXWorkbookConverter converter(Book());
        EXPECT_EQ(converter.Init(), 603);
    }
    fs::create_directories(Drive() / "old/storage");
    LXWorkbookConverter converter(Book());
    EXPECT_EQ(converter.Init(), 0);
    EXPECT_EQ(std::string(converter.GetSettingsPath()), "C:\\old\\lexora.ini");
    EXPECT_EQ(std::string(converter.GetMvapiIniPath()), "C:\\old\\mvapi.ini");
    EXPECT_EQ(std::string(converter.GetStorageFolder()), "C:\\old\\storage");
    EXPECT_EQ(converter.Init(), 403);
    EXPECT_EQ(converter.Term(), 0);
    EXPECT_EQ(converter.Term(), 404);
}

TEST_F(ConverterFixture, StorageFolderWithOrWithoutItsFinalBackslash)
{
    WriteOldSettings();
    WriteFile(Drive() / "old/lexora.ini", "[Objects]\r\nSTORAGE=C:\\old\\storage\\\r\n");
    LXWorkbookConverter converter(Book());
    EXPECT_EQ(converter.Init(), 0);
    // A settings file path without a backslash (here a native one) gives mvapi.ini
    // without a folder.
    const fs::path native = home.path() / "native/lexora.ini";
    WriteFile(Drive() / "windows/excel5.ini", "[LEXORA]\r\nINIPATH=" + native.string() + "\r\n");
    WriteFile(native, "[Objects]\r\nSTORAGE=C:\\old\\missing\r\n");
    LXWorkbookConverter other(Book());
    EXPECT_EQ(other.Init(), 603);
    EXPECT_EQ(std::string(other.GetMvapiIniPath()), "mvapi.ini");
}

TEST_F(ConverterFixture, RegistryValuesAreReadAndWrittenBackOnlyOnceRead)
{
    ASSERT_TRUE(TRUE == Section()->SetLongValue("KeepOldNames", 1));
    ASSERT_TRUE(TRUE == Section()->SetStringValue("FilePrefix", "old_"));
    // Ended by 602: nothing was read, so nothing is written back.
    WriteFile(Drive() / "windows/excel5.ini", "[LEXORA]\r\n");
    {
        LXWorkbookConverter converter(Book());
        EXPECT_EQ(converter.Init(), 602);
        EXPECT_FALSE(converter.GetKeepOldNames());
    }
    LONG value = 0;
    EXPECT_TRUE(TRUE == Section()->GetLongValue("KeepOldNames", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(TRUE == Section()->GetLongValue("AutoFormat", value));

    // Ended by 603: read, and written back (the absent AutoFormat as 0).
    WriteOldSettings(false);
    {
        LXWorkbookConverter converter(Book());
        EXPECT_EQ(converter.Init(), 603);
        EXPECT_TRUE(converter.GetKeepOldNames());
        EXPECT_FALSE(converter.GetAutoFormat());
        EXPECT_EQ(std::string(converter.GetFilePrefix()), "old_");
    }
    EXPECT_TRUE(TRUE == Section()->GetLongValue("AutoFormat", value));
    EXPECT_EQ(value, 0);
    MVString prefix;
    EXPECT_TRUE(TRUE == Section()->GetStringValue("FilePrefix", prefix));
    EXPECT_EQ(std::string(prefix), "old_");
}
