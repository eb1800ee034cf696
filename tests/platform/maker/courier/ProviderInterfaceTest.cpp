// The data-provider interface's own behaviour: the column record's universe check,
// the parameter's defaults, the message's reply and the client's shared defaults.
#include <courier/MVDPColumn.h>
#include <courier/MVDPParameter.h>
#include <courier/MVDataAccess.h>
#include <courier/MVDataProviderClient.h>
#include <courier/MVMsgDPC.h>

#include <gtest/gtest.h>

namespace {

// Exercises the small classes between the application and a data provider, mostly through their
// setters, getters and starting values. No real provider is involved: BareClient supplies only
// fixed answers, so what the client test sees comes from the base class. Output arguments are
// filled with a value that differs from the expected one before a call, so that a call which
// writes nothing is noticed.
TEST(DPColumnTest, UniverseIdIsCopiedEvenWhenItDesignatesNoUniverse) {
    MVDPColumn column;
    // The 7, 7 must be gone afterwards. The call reports failure but still overwrites the argument
    // with the column's empty id, so a caller cannot rely on its old value surviving.
    MVUniqueUniverseID out(7, 7);
    EXPECT_FALSE(column.GetUniverseID(out).Succeeded());
    EXPECT_EQ(out, MVUniqueUniverseID());

    column.SetUniverseID(MVUniqueUniverseID(1, 4));
    EXPECT_TRUE(column.GetUniverseID(out).Succeeded());
    EXPECT_EQ(out, MVUniqueUniverseID(1, 4));
}

TEST(DPColumnTest, LocalDatabaseNameIsTheColumnName) {
    MVDPColumn column;
    column.SetColumnName("C1");
    column.SetColumnNameLong("Customer");
    MVString ldb, shown;
    column.GetLDBColumnName(ldb);
    column.GetColumnNameLong(shown);
    // The two names are kept apart: the short one names the column in the local database, and the
    // long one does not replace it.
    EXPECT_EQ(ldb.str(), "C1");
    EXPECT_EQ(shown.str(), "Customer");
}

TEST(DPParameterTest, NamedAndUnnamedParametersStartAsTheQueryPanelMethod) {
    MVDPParameter unnamed;
    MVDPParameter named("DPQTC");
    EXPECT_EQ(unnamed.GetName().str(), "");
    EXPECT_EQ(named.GetName().str(), "DPQTC");
    for (const MVDPParameter* p : {&unnamed, &named}) {
        EXPECT_EQ(p->GetMethod().str(), MVDP_METHOD_WIZARD);
        EXPECT_EQ(p->GetArguments(), nullptr);
        EXPECT_EQ(p->GetWord2(), 0);
        EXPECT_EQ(p->GetWord3(), 0);
    }
}

TEST(MsgDPCTest, TypeIsTheMessageNameAndTheReplyIsKept) {
    MVMsgDPC normal;
    MVMsgDPC asked(nullptr, MVDP_TYPE_DPC);
    EXPECT_EQ(normal.GetName(), "DPQTC");
    EXPECT_EQ(asked.GetName(), "DPC");
    EXPECT_EQ(normal.GetDataProviderClient(), nullptr);
    // Any address that is not null will do as a marker. It is only compared and must never be
    // followed, because no client lives there.
    auto* marker = reinterpret_cast<MVDataProviderClient*>(&asked);
    normal.SetDataProviderClient(marker);
    EXPECT_EQ(normal.GetDataProviderClient(), marker);
}

// A client that only has the shared defaults: it cannot define or edit itself.
class BareClient : public MVDataProviderClient {
public:
    short GetNumberOfCubes() override { return 0; }
    MVSuccess Refresh(MVLDB*) override { return MVSuccess(0); }
    MVSuccess GetDPColumns(MVDPColumnList&) override { return MVSuccess(0); }
    MVSuccess IsLastFetchPartial(MVBool& partial) override {
        partial = FALSE;
        return MVSuccess(1);
    }
    MVVariableServer* GetVariableServer() override { return nullptr; }
    MVSuccess StoreIntoStorage() override { return MVSuccess(0); }
};

// NoStatus and NoPanel exist for their addresses, which the test stores and compares without
// calling them.
MVAppDAStatus* NoStatus() {
    return nullptr;
}
long NoPanel(unsigned long, MVListMVString&, void*) {
    return 0;
}

TEST(DataProviderClientTest, DefaultsFailAndCallbacksAreKept) {
    BareClient client;
    // BareClient overrides none of the calls in this group, so the failures and the null query are
    // the base class's own answers.
    EXPECT_FALSE(client.Edit(nullptr, nullptr, TRUE, nullptr).Succeeded());
    EXPECT_FALSE(client.PreDefine(nullptr, nullptr, nullptr).Succeeded());
    EXPECT_FALSE(client.PostDefine().Succeeded());
    EXPECT_FALSE(client.ExpandDrillPerimeter().Succeeded());
    EXPECT_EQ(client.GetQuery(), nullptr);

    EXPECT_TRUE(client.SetCallBackDAStatus(&NoStatus).Succeeded());
    EXPECT_TRUE(client.SetCallBackQP(&NoPanel).Succeeded());
    EXPECT_EQ(client.GetCallBackDAStatus(), &NoStatus);
    EXPECT_EQ(client.GetCallBackQP(), &NoPanel);
}

TEST(DataAccessorTest, NamesComeFromItsProviderAndASourceThatCannotFetchSaysSo) {
    _MVDataProvider provider("DP1");
    provider.GetFrameNames().Add("DP1");
    provider.GetQueryColumnNames().Add("Customer");
    // The accessor is given the provider's address, so the provider is declared first and outlives
    // it.
    _MVDataAccessor accessor(&provider);
    ASSERT_NE(accessor.GetLPArrayFrameName(), nullptr);
    EXPECT_EQ(accessor.GetLPArrayFrameName()->GetAt(0).str(), "DP1");
    EXPECT_EQ(accessor.GetArrayStrQuaryColName()->GetAt(0).str(), "Customer");
    // An accessor made without a provider has no list to hand out and returns null, so callers
    // have to test the pointer before using it.
    EXPECT_EQ(_MVDataAccessor().GetLPArrayFrameName(), nullptr);

    EXPECT_FALSE(accessor.Fetch().Succeeded());
    EXPECT_FALSE(accessor.DADefine().Succeeded());
    // Starting at 7 shows that DASplitFlux really writes the 0 and does not just leave the
    // argument alone.
    long flows = 7;
    accessor.DASplitFlux(flows);
    EXPECT_EQ(flows, 0);
    EXPECT_FALSE(accessor.IsFetchPartial());
}

} // namespace
