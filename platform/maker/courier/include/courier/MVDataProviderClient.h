// The data-provider client: the interface through which an application drives one
// query's data provider (define it, edit it through the query panel, refresh it into
// a local result database, read its columns and variables, store it). The bus's
// "DPQTC"/"DPC" handler makes the clients; _MVDataProviderClient carries the fields
// and defaults every client shares.
#pragma once

#include <courier/MVAppDAStatus.h>
#include <courier/MVDPColumn.h>
#include <courier/MVDPParameter.h>

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class MVBusClient;
class MVContainer;
class MVLDB;
class MVQuery;
class MVUserDimensionAccessor;
class MVVariableServer;

// The query panel's callback into the application: a service code, a list of texts
// in and out, and a service-specific pointer.
typedef long (*MVQueryPanelProc)(unsigned long code, MVListMVString& texts, void* data);

class _MVDataProviderClient : public MVBaseObject {
public:
    _MVDataProviderClient() : MVBaseObject(1) {}
    explicit _MVDataProviderClient(MVBusClient* client) : MVBaseObject(1), m_pBusClient(client) {}
    ~_MVDataProviderClient() override {}

    MVBusClient* GetBusClient() const { return m_pBusClient; }

    // The factory the provider calls for a status object at each fetch (may be null:
    // the provider then fetches without reporting).
    virtual MVSuccess SetCallBackDAStatus(MVDAStatusFactory factory) {
        m_pfnDAStatus = factory;
        return MVSuccess(1);
    }
    MVDAStatusFactory GetCallBackDAStatus() const { return m_pfnDAStatus; }
    virtual MVSuccess SetCallBackQP(MVQueryPanelProc callback) {
        m_pfnQP = callback;
        return MVSuccess(1);
    }
    MVQueryPanelProc GetCallBackQP() const { return m_pfnQP; }

    // Defaults of a client that does not define, edit or tune itself.
    virtual MVSuccess UpdateDPColumnVariableInfoForVantor() { return MVSuccess(0); }
    virtual MVSuccess GetDPDefaultOption(long&) { return MVSuccess(0); }
    // Lets the user change the definition (the query panel); failure when cancelled.
    virtual MVSuccess Edit(MVContainer*, MVLDB*, MVBool, MVDPParameter*) { return MVSuccess(0); }
    virtual MVSuccess MakeDefaultLOVDP() { return MVSuccess(0); }
    // Defines a new provider from the parameter (query panel or parameter text), on
    // the storage it keeps and the result database it fetches into.
    virtual MVSuccess PreDefine(MVContainer*, MVLDB*, MVDPParameter*) { return MVSuccess(0); }
    // Ends a definition: the first fetch of the new query.
    virtual MVSuccess PostDefine() { return MVSuccess(0); }
    virtual MVSuccess SetSpecificIdDA(const MVString&) { return MVSuccess(0); }
    virtual MVSuccess SetSpecificInfoDA(const MVString&) { return MVSuccess(0); }
    virtual MVQuery* GetQuery() { return nullptr; }

    long GetDPNewStatus() const { return m_lDPNewStatus; }
    long GetDPButton() const { return m_lDPButton; }
    MVBool GetStartInDrillMode() const { return m_bStartInDrillMode; }
    void SetStartInDrillMode(MVBool on) { m_bStartInDrillMode = on; }
    MVUserDimensionAccessor* GetDimAccessor() const { return m_pDimAccessor; }

protected:
    void SetDPNewStatus(long status) { m_lDPNewStatus = status; }
    void SetDPButton(long button) { m_lDPButton = button; }

private:
    MVBusClient* m_pBusClient = nullptr;
    MVDAStatusFactory m_pfnDAStatus = nullptr;
    MVQueryPanelProc m_pfnQP = nullptr;
    long m_lDPNewStatus = 0;
    long m_lDPButton = 0;
    MVBool m_bStartInDrillMode = FALSE;
    MVUserDimensionAccessor* m_pDimAccessor = nullptr;
};

class MVDataProviderClient : public _MVDataProviderClient {
public:
    MVDataProviderClient() = default;
    explicit MVDataProviderClient(MVBusClient* client) : _MVDataProviderClient(client) {}
    ~MVDataProviderClient() override {}

    // The number of cubes of the result (0 before the provider is defined).
    virtual short GetNumberOfCubes() = 0;
    // Fetches the result again into the database (the one it was defined or edited
    // with when ldb is null); failure when the fetch failed or was cancelled.
    virtual MVSuccess Refresh(MVLDB* ldb) = 0;
    // The result's columns, in result order, appended to columns.
    virtual MVSuccess GetDPColumns(MVDPColumnList& columns) = 0;
    // Gives the column at that place of the list a new local-database name (the
    // fetched result follows). Failure for no such column, an empty name or one
    // another column has; a client whose names are fixed always fails.
    virtual MVSuccess SetLDBColumnName(long, const MVString&) { return MVSuccess(0); }
    // TRUE when the last fetch stopped at the maximum number of rows.
    virtual MVSuccess IsLastFetchPartial(MVBool& partial) = 0;
    // The provider's own variables (its prompts); null when it has none.
    virtual MVVariableServer* GetVariableServer() = 0;
    // Writes the definition into the storage the client was made on.
    virtual MVSuccess StoreIntoStorage() = 0;

    virtual MVSuccess ExpandDrillPerimeter() { return MVSuccess(0); }
};
