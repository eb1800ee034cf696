// Small members that are part of the add-in's exported interface although they are
// defined in headers (the manager's and the query's accessors, the maker's list walks,
// notifications, status interface and document-exchange records, the windowless
// dialog). Referencing them here makes the add-in emit and export each one, as its
// export list on the maker's platform has them.
#include "lx4/addin/Manager.h"
#include "lx4/addin/StatusBar.h"
#include "lx4/query/KeepMembers.h"
#include "lx4/query/Query.h"

#include <conduit/BusClient.h>
#include <conduit/DocExchange.h>
#include <courier/MVAppDAStatus.h>
#include <easel/CommandHandler.h>
#include <plinth/MVCollections.h>

namespace {

using namespace lx4::keep;

// Concrete forms of the abstract interfaces, so that their own constructors and
// destructors are emitted.
class KeptDAStatus : public MVAppDAStatus {
public:
    KeptDAStatus();
    ~KeptDAStatus() override;
    void SetMinMaxTime(long, long) override {}
    void SetMinMaxRows(long, long) override {}
    void SetCurrentState(tagMVDAState) override {}
    void SetCurrentTime(long) override {}
    void SetCurrentRow(long) override {}
    void SetEndingRowTime(long, long) override {}
    MVBool IsCancelled() override { return FALSE; }
    void Delete() override { delete this; }
};

class KeptDocExchange : public MVDocExchange {
public:
    KeptDocExchange();
    explicit KeptDocExchange(MVBusClient* client);
    ~KeptDocExchange() override;
    MVSuccess SendDocuments(const MVString&, const MVString&, MVDocumentStore*, long, MVIdArray&,
                            MVArrayMVString&) override
    {
        return MVSuccess(0);
    }
    MVSuccess ReceiveDocuments(const MVString&, MVArrayMVString&, MVDocumentStore*) override { return MVSuccess(0); }
};

// Unoptimised, so that the interfaces' own constructors and destructors stay calls.
LX4_NO_INLINE KeptDAStatus::KeptDAStatus() : MVAppDAStatus() {}
LX4_NO_INLINE KeptDAStatus::~KeptDAStatus() {}
LX4_NO_INLINE KeptDocExchange::KeptDocExchange() : MVDocExchange() {}
LX4_NO_INLINE KeptDocExchange::KeptDocExchange(MVBusClient* client) : MVDocExchange(client) {}
LX4_NO_INLINE KeptDocExchange::~KeptDocExchange() {}

// Never run: it only references the members the add-in exports.
LX4_KEEP_OUT_OF_LINE void KeepExportedSmallMembers(MVBusClient* bus)
{
    Keep(&LXManager::GetOptions, &LXManager::GetSession, &LXManager::IsQuiet, &LXManager::GetCurrentQuery,
         &LXManager::GetQueryDirector, &LXManager::SetDAStatusFactory, &LXManager::SetExcelServices,
         &LXQuery::GetDataProvider, &MVBusClient::GetSession);
    Keep(static_cast<MVPosition (MVObList::*)() const>(&MVObList::GetHeadPosition),
         static_cast<void*& (MVObList::*)(MVPosition&)>(&MVObList::GetNext),
         static_cast<int (MVListMVString::*)() const>(&MVListMVString::GetCount),
         static_cast<MVPosition (MVListMVString::*)() const>(&MVListMVString::GetHeadPosition),
         static_cast<MVString& (MVListMVString::*)(MVPosition&)>(&MVListMVString::GetNext));
    Keep(&MVControlNotification::GetControlID, &MVControlNotification::GetCode);
    KeepObject<KeptDAStatus>();
    KeepObject<KeptDocExchange>();
    KeepObject<KeptDocExchange>(bus);
    KeepObject<MVDirAndFile>();
    Keep(&MVDirAndFile::GetDirDesc, &MVDirAndFile::SetDirDesc, &MVDirAndFile::GetFileDesc,
         &MVDirAndFile::SetFileDesc, &MVDirAndFile::GetFullFileName, &MVDirAndFile::SetFullFileName,
         &MVDirAndFile::GetFileType, &MVDirAndFile::SetFileType);
    KeepObject<LXExcelDialog>(static_cast<MVCommandHandler*>(nullptr), static_cast<MVWindow*>(nullptr), FALSE, 0L);
}

}  // namespace
