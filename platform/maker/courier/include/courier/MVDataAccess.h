// The data-access side of a data provider: the provider's name and bus client
// (_MVDataProvider, with the frame and query-column names of its result), the accessor
// that runs its query against a source (_MVDataAccessor) and the SQL generator over a
// universe (_MVSQLGenerate). Only their fields and defaults live here; a source that
// can really fetch overrides the operations that fail by default.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class MVBusClient;
class MVUniverse;
class MVVariableServer;

class _MVDataProvider : public MVBaseObject {
public:
    _MVDataProvider() : MVBaseObject(1) {}
    explicit _MVDataProvider(const MVString& name) : MVBaseObject(1), m_name(name) {}
    ~_MVDataProvider() override {}

    void GetDPName(MVString& name) const { name = m_name; }
    MVBusClient* GetBusClient() const { return m_pBusClient; }
    void SetBusClient(MVBusClient* client) { m_pBusClient = client; }

    // The names of the result's frames and of the query's columns.
    MVArrayMVString& GetFrameNames() { return m_frameNames; }
    MVArrayMVString& GetQueryColumnNames() { return m_queryColumnNames; }

private:
    MVString m_name;
    MVBusClient* m_pBusClient = nullptr;
    MVArrayMVString m_frameNames;
    MVArrayMVString m_queryColumnNames;
};

class _MVDataAccessor : public MVBaseObject {
public:
    // provider: the data provider whose frames the accessor fills (may be null).
    explicit _MVDataAccessor(_MVDataProvider* provider = nullptr) : MVBaseObject(1), m_pProvider(provider) {}
    ~_MVDataAccessor() override {}

    void SetRunQuery(MVBool run) { m_bRunQuery = run; }
    void SetMaxNumberOfRows(long rows) { m_lMaxRows = rows; }
    void SetNumberOfFrame(long count) { m_lFrames = count; }
    void SetBusClient(MVBusClient* client) { m_pBusClient = client; }
    void SetStrIdDA(const MVString& id) { m_idDA = id; }
    void SetConvertData(MVBool convert) { m_bConvert = convert; }

    void GetMaxNumberOfRows(long& rows) const { rows = m_lMaxRows; }
    void GetMaxDuration(long& seconds) const { seconds = m_lMaxDuration; }
    void GetTotalFetchedRowsNumber(long& rows) const { rows = m_lFetchedRows; }
    void GetBusClient(MVBusClient*& client) const { client = m_pBusClient; }
    void GetStrIdDA(MVString& id) const { id = m_idDA; }

    MVBool IsFetchPartial() const { return m_bPartial; }
    long GetNumberOfFrame() const { return m_lFrames; }

    // The provider's frame and query-column names; null without a provider.
    MVArrayMVString* GetLPArrayFrameName() const {
        return m_pProvider ? &m_pProvider->GetFrameNames() : nullptr;
    }
    MVArrayMVString* GetArrayStrQuaryColName() const {
        return m_pProvider ? &m_pProvider->GetQueryColumnNames() : nullptr;
    }

    // A source tells nothing of these by default.
    virtual void GetConnectionName(MVString&) {}
    virtual void GetSQLSentence(MVString&) {}
    virtual void GetConnectInfo(MVString&) {}
    virtual void GetMThreadInfo(long&) {}
    virtual void SetLPDPVariableServer(MVVariableServer*) {}

    // A source that cannot fetch fails each of these.
    virtual MVSuccess ShowParseError() { return MVSuccess(0); }
    virtual MVSuccess GetColumnLength(long, long&) { return MVSuccess(0); }
    virtual MVSuccess BindDataPointer(long, void*) { return MVSuccess(0); }
    virtual MVSuccess GetTypeColumn(long, long&) { return MVSuccess(0); }
    virtual MVSuccess GetColumnName(long, MVString&) { return MVSuccess(0); }
    virtual MVSuccess SetMaxRowsToFetch(long) { return MVSuccess(0); }
    virtual MVSuccess CreateDPFrame() { return MVSuccess(0); }
    virtual MVSuccess DADefine() { return MVSuccess(0); }
    virtual MVSuccess Fetch() { return MVSuccess(0); }
    virtual MVSuccess DPConvertDataColumn(long) { return MVSuccess(0); }
    virtual MVSuccess DAProgressNbFlux(long) { return MVSuccess(0); }

    // One flow of data unless a source splits it.
    virtual void DASplitFlux(long& flows) { flows = 0; }
    virtual long GetNbOfFlux() { return 0; }

protected:
    void SetFetchPartial(MVBool partial) { m_bPartial = partial; }
    void SetTotalFetchedRowsNumber(long rows) { m_lFetchedRows = rows; }

private:
    _MVDataProvider* m_pProvider;
    MVBool m_bRunQuery = TRUE;
    long m_lMaxRows = 0;
    long m_lMaxDuration = 0;
    long m_lFetchedRows = 0;
    long m_lFrames = 0;
    MVBool m_bPartial = FALSE;
    MVBool m_bConvert = FALSE;
    MVBusClient* m_pBusClient = nullptr;
    MVString m_idDA;
};

class _MVSQLGenerate : public MVBaseObject {
public:
    explicit _MVSQLGenerate(MVUniverse* universe = nullptr) : MVBaseObject(1), m_pUniverse(universe) {}
    ~_MVSQLGenerate() override {}

    MVUniverse* GetUniverse() const { return m_pUniverse; }

private:
    MVUniverse* m_pUniverse;
};
