// The variable server: owned copies, replacement by name, the state word, archives
// (without the login's passwords) and variable files.
#include <tally/MVVariableKinds.h>
#include <tally/MVVariableServer.h>

#include <plinth/MVArchive.h>
#include <plinth/MVFileManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Fills variables, hands them to a server and looks them up again by name, directly or after a
// trip through an archive or a text file. The server works on its own copies, so the tests can
// pass variables that live on the stack. State 2 marks a value that later resets leave alone,
// while 1 goes back to 0. Most tests use a server of their own; the last one uses the process-wide
// server, which exists only between the library's init and term calls.
MVStdVariable Make(const char* name, std::initializer_list<const char*> values, int state = 0) {
    MVStdVariable v(1);
    v.SetName(name);
    // One value such as {"North"} gives a single-valued variable, {"North", "South"} a
    // multi-valued one.
    v.SetMultiValued(values.size() > 1);
    for (const char* s : values)
        v.AddValue(s);
    v.SetState(state);
    return v;
}

// A derived variable with a field of its own, as the add-in's variables have.
class TaggedVariable : public MVStdVariable {
    // Goes with the implement macro after the class. The archive test expects an object of this
    // class back from the stream, not a plain variable.
    MV_DECLARE_RUNTIME(TaggedVariable)
public:
    TaggedVariable() : MVStdVariable(0) {}
    // Copies the whole object, tag included, behind a base pointer. The server's held copy is
    // expected to be of this class too.
    MVStdVariable* Copy() const override { return new TaggedVariable(*this); }
    // The base fields go first and the tag last. SerializeIn has to read in this same order, or
    // the tag would be taken from bytes that belong to the base.
    void SerializeOut(MVArchiveOut& ar, unsigned short v) override {
        MVStdVariable::SerializeOut(ar, v);
        ar.WriteString(tag);
    }
    void SerializeIn(MVArchiveIn& ar, unsigned short v) override {
        MVStdVariable::SerializeIn(ar, v);
        ar.ReadString(tag);
    }
    MVString tag;
};
MV_IMPLEMENT_RUNTIME(TaggedVariable, MVStdVariable)

TEST(VariableServer, KeepsItsOwnCopyAndReplacesByName) {
    MVVariableServer server(0);
    MVStdVariable v = Make("REGION", {"North"});
    ASSERT_TRUE(TRUE == server.AddVariable(&v));
    v.AddValue("South"); // the caller's object is not the server's
    MVStdVariable* held = server.GetVariable("REGION");
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &v);
    EXPECT_EQ(held->GetValueCount(), 1);

    MVStdVariable again = Make("REGION", {"East", "West"});
    ASSERT_TRUE(TRUE == server.AddVariable(&again));
    EXPECT_EQ(server.GetCount(), 1) << "same name replaces, never duplicates";
    // Had the new values been added to the old one, index 1 would be "East"; "West" shows the list
    // was replaced.
    EXPECT_EQ(server.GetVariable("REGION")->GetValueAt(1), "West");

    MVStdVariable other = Make("YEAR", {"1995"});
    // The name given here wins over the variable's own name, so a lookup for YEAR finds nothing.
    server.AddVariable("Excel!A1", &other); // stored under the name given
    EXPECT_NE(server.GetVariable("Excel!A1"), nullptr);
    EXPECT_EQ(server.GetVariable("YEAR"), nullptr);

    MVListMVString names;
    server.GetVariableNames(names);
    EXPECT_EQ(names.GetCount(), 2);
    EXPECT_TRUE(TRUE == server.RemoveVariable("REGION"));
    // The first removal took the entry away, so the second has nothing to remove and reports
    // false.
    EXPECT_TRUE(FALSE == server.RemoveVariable("REGION"));
    EXPECT_TRUE(FALSE == server.AddVariable(nullptr));
}

TEST(VariableServer, CopiesKeepTheirClass) {
    MVVariableServer server(0);
    TaggedVariable t;
    t.SetName("T");
    t.tag = "kept";
    server.AddVariable(&t);
    auto* held = dynamic_cast<TaggedVariable*>(server.GetVariable("T"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->tag, "kept");
}

TEST(StdVariable, StateTwoIsKeptOnceSet) {
    MVStdVariable v(1);
    EXPECT_EQ(v.GetState(), 0);
    v.SetState(1);
    EXPECT_EQ(v.GetState(), 1);
    v.SetState(2);
    // Once 2 is set, this call has no effect, whereas 1 could still be changed. A variable in this
    // state is not prompted for.
    v.SetState(0);
    EXPECT_EQ(v.GetState(), 2);
    EXPECT_FALSE(v.ShouldBePrompted());

    // The number is kept as the text "1036", the only value in the list, and is turned back into a
    // number on request.
    v.SetValue(1036L);
    EXPECT_EQ(v.GetLongValue(), 1036);
    EXPECT_EQ(v.GetValueCount(), 1);
    EXPECT_EQ(v.GetValueAt(0), "1036");
}

TEST(VariableServer, BeginResolveResetsAllButFixedVariables) {
    MVVariableServer server(0);
    MVStdVariable fixed = Make("MVUSER", {"ann"}, 2);
    MVStdVariable answered = Make("REGION", {"North"}, 1);
    server.AddVariable(&fixed);
    server.AddVariable(&answered);
    // State 2 withstands the reset and 1 falls back to 0. The values are not touched, so REGION
    // still has its one answer.
    server.BeginResolve(1);
    EXPECT_EQ(server.GetVariable("MVUSER")->GetState(), 2);
    EXPECT_EQ(server.GetVariable("REGION")->GetState(), 0);
    EXPECT_EQ(server.GetVariable("REGION")->GetValueCount(), 1) << "answers stay as the defaults";
}

TEST(VariableServer, ArchiveRoundTripLeavesOutThePasswords) {
    MVVariableServer server(0);
    MVStdVariable region = Make("REGION", {"North", "South"}, 1);
    MVStdVariable pass = Make("MVPASS", {"secret-one"}, 2);
    MVStdVariable passUpper = Make("MVPASS_UPPER", {"SECRET-ONE"}, 2);
    TaggedVariable t;
    t.SetName("T");
    t.tag = "cell";
    MVStdVariableWithList listed;
    listed.SetName("CITY");
    listed.GetListOfValues().AddTail("Lyon");
    listed.GetListOfValues().AddTail("Porto");
    // The casts are needed because a braced list in a range-for must have one element type, and
    // the last two are pointers to derived classes.
    for (MVStdVariable* v : {&region, &pass, &passUpper, static_cast<MVStdVariable*>(&t),
                             static_cast<MVStdVariable*>(&listed)})
        server.AddVariable(v);

    MVMemory memory(0, 0);
    {
        // The inner block ends the archive and its stream before the test looks at the bytes they
        // wrote.
        MVMemoryOutputStream out(&memory);
        MVArchiveOut ar(&out, nullptr);
        server.WriteToArchive(ar);
        ASSERT_TRUE(ar.IsOpen());
    }
    // Built with an explicit length, so zero bytes in the archive don't cut the search short.
    // MVPASS also begins MVPASS_UPPER, so one search covers both names.
    std::string bytes(reinterpret_cast<const char*>(memory.GetData()), memory.GetSize());
    EXPECT_EQ(bytes.find("secret-one"), std::string::npos);
    EXPECT_EQ(bytes.find("MVPASS"), std::string::npos);

    memory.Rewind();
    MVVariableServer back(0);
    MVMemoryInputStream in(&memory);
    MVArchiveIn ar(&in, nullptr);
    back.ReadFromArchive(ar);
    // Five variables went in and the two password ones were left out while writing.
    EXPECT_EQ(back.GetCount(), 3);
    ASSERT_NE(back.GetVariable("REGION"), nullptr);
    EXPECT_TRUE(*back.GetVariable("REGION") == region);
    auto* tb = dynamic_cast<TaggedVariable*>(back.GetVariable("T"));
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->tag, "cell");
    auto* lb = dynamic_cast<MVStdVariableWithList*>(back.GetVariable("CITY"));
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->GetListOfValues().GetCount(), 2);
    EXPECT_EQ(lb->GetListOfValues().GetTail(), "Porto");
}

TEST(VariableServer, DamagedArchiveReadsWhatItCan) {
    MVVariableServer server(0);
    MVStdVariable a = Make("A", {"1"});
    MVStdVariable b = Make("B", {"2"});
    server.AddVariable(&a);
    server.AddVariable(&b);
    MVMemory memory(0, 0);
    {
        MVMemoryOutputStream out(&memory);
        MVArchiveOut ar(&out, nullptr);
        server.WriteToArchive(ar);
    }
    MVMemory cut(0, 0);
    // Three bytes are missing from the end, so the last variable stored is incomplete. It is
    // dropped, and A, which was read whole before it, stays.
    cut.Fill(memory.GetData(), memory.GetSize() - 3);
    MVVariableServer back(0);
    MVMemoryInputStream in(&cut);
    MVArchiveIn ar(&in, nullptr);
    back.ReadFromArchive(ar);
    EXPECT_EQ(back.GetCount(), 1);
    EXPECT_NE(back.GetVariable("A"), nullptr);
}

TEST(VariableServer, LoadsAVariableFile) {
    auto dir = std::filesystem::temp_directory_path() / ("tally_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "answers.VAR";
    // A name line is followed by a value line, and parentheses with semicolons hold several
    // values. "(North;;South;)" gives North, an empty value and South: the last semicolon ends a
    // value and doesn't start a fourth. ORPHAN has no value line and is not added.
    std::ofstream(path) << "REGION\n(North;;South;)\nYEAR\n1995\nORPHAN\n";
    MVFileManager* fm = MVFileManager::Instance();
    MVFileDescriptor* fd = fm->GetFileDescriptor(MVString(path.string()), MV_FILE_ANY);
    ASSERT_NE(fd, nullptr);
    MVVariableServer server(0);
    EXPECT_TRUE(TRUE == server.LoadFile(fd));
    // The descriptor and the file can go before the checks, since the server has already taken the
    // values into memory.
    fm->DestroyFileDescriptor(fd);
    std::filesystem::remove_all(dir);

    MVStdVariable* region = server.GetVariable("REGION");
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->IsMultiValued());
    ASSERT_EQ(region->GetValueCount(), 3);
    EXPECT_EQ(region->GetValueAt(1), "");
    EXPECT_EQ(region->GetValueAt(2), "South");
    ASSERT_NE(server.GetVariable("YEAR"), nullptr);
    EXPECT_EQ(server.GetVariable("YEAR")->GetValueAt(0), "1995");
    EXPECT_EQ(server.GetVariable("ORPHAN"), nullptr);
}

TEST(VariablesLibrary, ProcessWideServerLivesBetweenInitAndTerm) {
    EXPECT_EQ(MVVariableServer::GetServer(), nullptr);
    ASSERT_TRUE(TRUE == MVVariablesInit());
    ASSERT_NE(MVVariableServer::GetServer(), nullptr);
    MVStdVariable lang(1);
    lang.SetName("MVLANGUAGE");
    // The server keeps a copy, so ending the library doesn't touch this stack object.
    MVVariableServer::GetServer()->AddVariable(&lang);
    EXPECT_TRUE(TRUE == MVVariablesTerm());
    EXPECT_EQ(MVVariableServer::GetServer(), nullptr);
}

} // namespace
