// The universe cache of LXManager, its walks and look-ups, the session's rights, the
// choice of a universe's domain, the cleaning of names typed by the user, and the
// universe look-up by key.
#include "lx4/addin/Universes.h"

#include "lx4/addin/Manager.h"
#include "lx4/dialogs/DomainSelectionDialog.h"

#include <almanac/MVRegisterySection.h>
#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <lathe/MVUserUniverseManager.h>
#include <plinth/MVFileManager.h>
#include <sluice31/MVRequest31.h>

#include <string>

#include <vector>

namespace {

enum : long { kRightRefresh = 106 };

// The built-in name of the one account whose refreshes need no repository mode; a
// machine can name another account in its settings.
const char kDefaultUnrestrictedUser[] = "TARN";

// Turns a position into its entry for the getters below, which answer an empty value when this is
// null. The position must come from the current filling of the cache, because a refresh deletes
// the entries and empties the list.
LXUniverseEntry* EntryAt(MVObList* cache, MVPosition position)
{
    if (!cache || !position)
        return nullptr;
    return static_cast<LXUniverseEntry*>(cache->GetAt(position));
}

// The request library's reader hands the file out in pieces of this size.
enum { kRequestBuffer = 500 };

// The text of the first field with that tag before the request's end ("&").
bool FindRequestField(const std::string& text, char tag, MVString& field)
{
    // A field is the separator, one tag character and the value up to the next separator. Writing
    // ~ for the separator, the text ~$k1~"Sales~& gives k1 for the tag $ and Sales for the tag ".
    // The length test makes sure that a tag character follows.
    for (size_t at = text.find(MV_REQ31_SEPARATOR); at != std::string::npos && at + 1 < text.size();
         at = text.find(MV_REQ31_SEPARATOR, at + 1)) {
        char found = text[at + 1];
        if (found == '&')
            return false;
        if (found != tag)
            continue;
        // A last field with no separator after it runs to the end of the text.
        size_t end = text.find(MV_REQ31_SEPARATOR, at + 2);
        std::string value = text.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        // An empty value counts as not found and ends the search, even if the same tag comes again
        // later. The caller's string is left as it was.
        if (value.empty())
            return false;
        field = value;
        return true;
    }
    return false;
}

MVString Upper(const MVString& text)
{
    MVString upper(text);
    upper.MakeUpper();
    return upper;
}

} // namespace

// Takes over what the look-ups need, so that they can answer from the cache after the universe
// manager's list is no longer in use.
LXUniverseEntry::LXUniverseEntry(const MVUniverseInfo& info)
    : MVBaseObject(1), m_domain(info.GetDomainName()), m_longName(info.GetLongName()),
      m_universeName(info.GetUniverseName()), m_id(info.GetUniqueID()), m_state(info.GetState()),
      m_description(info.GetDescription())
{
}

MVString LXGetUnrestrictedRefreshUser()
{
    MVString user(kDefaultUnrestrictedUser);
    // The built-in name stands when the root, a section or the value is not there.
    MVRegisterySection* root = MVPrfAppl_GetRootSection();
    if (!root)
        return user;
    MVRegisterySection* options = root->GetSubSection("Options");
    MVRegisterySection* general = options ? options->GetSubSection("General") : nullptr;
    MVString stored;
    if (general && general->GetStringValue("Unrestricted Refresh User", stored))
        user = stored;
    // The two sections obtained here are deleted here, the inner one first; the root section is
    // not. Deleting a null pointer does nothing, so a missing section needs no test.
    delete general;
    delete options;
    return user;
}

void LXManager::ClearUniverseCache()
{
    if (!m_pUniverseCache)
        return;
    MVPosition pos = m_pUniverseCache->GetHeadPosition();
    // GetNext moves the position on before the entry is deleted. The list holds plain pointers, so
    // the entries are deleted one by one and RemoveAll then drops the dangling pointers.
    while (pos)
        delete static_cast<LXUniverseEntry*>(m_pUniverseCache->GetNext(pos));
    m_pUniverseCache->RemoveAll();
}

// The old entries go first, so positions obtained earlier are void after this call, and without a
// universe manager the cache stays empty with result 0. The list is read between BeginUse and
// EndUse.
int LXManager::RefreshUniverseCache()
{
    ClearUniverseCache();
    if (!m_pUniverseManager || !m_pUniverseCache)
        return 0;
    m_pUniverseManager->BeginUse(m_pBusClient);
    int result = 0;
    MVUniverseInfoList* list = m_pUniverseManager->GetUniverseList();
    // The cache holds the universes in the reverse of the manager's order.
    for (int i = list ? list->GetSize() - 1 : -1; i >= 0; --i) {
        MVUniverseInfo* info = list->GetAt(i);
        if (!info)
            continue;
        LXUniverseEntry* entry = new LXUniverseEntry(*info);
        // Leaves the loop instead of the function, so that EndUse still runs. The entries added
        // before the failure stay in the cache.
        if (!entry) {
            result = -2;
            break;
        }
        m_pUniverseCache->AddTail(entry);
    }
    m_pUniverseManager->EndUse();
    return result;
}

int LXManager::RefreshUniverses() { return RefreshUniverseCache(); }

// Finds an entry by domain and universe name. The domain must match exactly in both passes; the
// second one ignores case in the universe name. The exact pass matters when names differ only in
// case: with Sales ahead of SALES in one domain, asking for SALES gives SALES if exactFirst is set
// and Sales if it is not.
MVPosition LXManager::FindUniverse(const MVString& domain, const MVString& universe, int exactFirst) const
{
    if (!m_pUniverseCache)
        return nullptr;
    if (exactFirst) {
        for (MVPosition pos = m_pUniverseCache->GetHeadPosition(); pos;) {
            // GetNext moves pos to the following entry, so the position of the entry under test is
            // saved first.
            MVPosition here = pos;
            auto* entry = static_cast<LXUniverseEntry*>(m_pUniverseCache->GetNext(pos));
            if (entry->m_domain == domain && entry->m_universeName == universe)
                return here;
        }
    }
    for (MVPosition pos = m_pUniverseCache->GetHeadPosition(); pos;) {
        MVPosition here = pos;
        auto* entry = static_cast<LXUniverseEntry*>(m_pUniverseCache->GetNext(pos));
        if (entry->m_domain == domain && entry->m_universeName.CompareNoCase(universe) == 0)
            return here;
    }
    return nullptr;
}

int LXManager::UniverseExists(const MVString& domain, const MVString& universe, int exactFirst) const
{
    return FindUniverse(domain, universe, exactFirst) ? 1 : 0;
}

// A universe that is not found gives a null position, which GetUniverseLongName turns into an
// empty text.
MVString LXManager::FindUniverseLongName(const MVString& domain, const MVString& universe) const
{
    return GetUniverseLongName(FindUniverse(domain, universe, 1));
}

MVPosition LXManager::GetFirstUniverse() const
{
    return m_pUniverseCache ? m_pUniverseCache->GetHeadPosition() : nullptr;
}

// Together with GetFirstUniverse this walks the cache until it answers null. The position is
// passed by value, so GetNext advances the local copy and the caller's own stays where it was. The
// cache must not be refreshed during such a walk.
MVPosition LXManager::GetNextUniverse(MVPosition position) const
{
    if (!m_pUniverseCache || !position)
        return nullptr;
    m_pUniverseCache->GetNext(position);
    return position;
}

MVString LXManager::GetUniverseDomain(MVPosition position) const
{
    LXUniverseEntry* entry = EntryAt(m_pUniverseCache, position);
    return entry ? entry->m_domain : MVString();
}

MVString LXManager::GetUniverseLongName(MVPosition position) const
{
    LXUniverseEntry* entry = EntryAt(m_pUniverseCache, position);
    return entry ? entry->m_longName : MVString();
}

MVString LXManager::GetUniverseName(MVPosition position) const
{
    LXUniverseEntry* entry = EntryAt(m_pUniverseCache, position);
    return entry ? entry->m_universeName : MVString();
}

MVString LXManager::GetUniverseDescription(MVPosition position) const
{
    LXUniverseEntry* entry = EntryAt(m_pUniverseCache, position);
    return entry ? entry->m_description : MVString();
}

MVUniqueUniverseID LXManager::GetUniverseID(MVPosition position) const
{
    LXUniverseEntry* entry = EntryAt(m_pUniverseCache, position);
    return entry ? entry->m_id : MVUniqueUniverseID();
}

// The answer 0 also stands for a position without an entry.
int LXManager::GetUniverseStatus(MVPosition position) const
{
    LXUniverseEntry* entry = EntryAt(m_pUniverseCache, position);
    return entry ? entry->m_state : 0;
}

// Nothing but an answer of exactly 1 from the session counts as having the right; no session means
// no right.
int LXManager::HasRight(long right) const
{
    return m_pSession && m_pSession->HasRight(right) == 1 ? 1 : 0;
}

// The refresh right is needed first, even for the unrestricted account. That account then passes
// in any mode, while other users also need the session's mode to be 1.
int LXManager::CanRefresh() const
{
    if (!m_pSession || !HasRight(kRightRefresh))
        return 0;
    if (m_pSession->GetUserName() == LXGetUnrestrictedRefreshUser())
        return 1;
    return m_pSession->GetMode() == 1 ? 1 : 0;
}

// Finds the domain of a universe known by name alone, ignoring case. One match is taken at once;
// several are settled by a fixed rule when quiet and by the user otherwise. The result is 608 when
// nothing matches or there is no universe manager, and -1 when the dialog does not end with 1;
// domain is empty in these cases.
int LXManager::ChooseDomain(const MVString& universe, MVString& domain, int includePersonal)
{
    domain.Empty();
    if (!m_pUniverseManager)
        return 608;
    MVString wanted = Upper(universe);
    std::vector<MVUniverseInfo*> matches;
    // The matches point into the manager's list, so EndUse has to wait until the choice is made,
    // the dialog included.
    m_pUniverseManager->BeginUse(m_pBusClient);
    MVUniverseInfoList* list = m_pUniverseManager->GetUniverseList();
    for (int i = list ? list->GetSize() - 1 : -1; i >= 0; --i) {
        MVUniverseInfo* info = list->GetAt(i);
        if (!info || Upper(info->GetUniverseName()) != wanted)
            continue;
        // The domain named "." is the personal one and takes part only on request.
        if (info->GetDomainName() == "." && !includePersonal)
            continue;
        matches.push_back(info);
    }
    int result = 0;
    if (matches.empty()) {
        result = 608;
    } else if (matches.size() == 1) {
        domain = matches.front()->GetDomainName();
    } else if (IsQuiet()) {
        // Prefers the first match outside the personal domain and falls back to the last match if
        // there is none. The matches were gathered from the end of the list: for the manager's
        // order ".", D1, D2 they are D2, D1, "." and D2 is chosen.
        MVUniverseInfo* chosen = matches.back();
        for (MVUniverseInfo* info : matches)
            if (info->GetDomainName() != ".") {
                chosen = info;
                break;
            }
        domain = chosen->GetDomainName();
    } else {
        MVObList infos;
        for (MVUniverseInfo* info : matches)
            infos.AddTail(info);
        LXDomainSelectionDialog dialog(infos);
        if (dialog.RunModal() == 1)
            domain = dialog.GetDomain();
        else
            result = -1;
    }
    m_pUniverseManager->EndUse();
    return result;
}

// Answers 1 when the name is usable apart from outer spaces, and 0 when it is empty or its first
// character had to be replaced. With store set, "  =Sales " becomes "_Sales" with result 0, and "
// Sales " becomes "Sales" with result 1. Without store the name is tested but not changed.
int LXManager::NormalizeName(MVString& name, int store)
{
    MVString cleaned(name);
    int start = 0;
    int end = cleaned.GetLength();
    while (start < end && cleaned.GetAt(start) == ' ')
        ++start;
    while (end > start && cleaned.GetAt(end - 1) == ' ')
        --end;
    cleaned = cleaned.Mid(start, end - start);
    // A name of nothing but spaces returns before the store step, so the caller's text stays as
    // typed.
    if (cleaned.IsEmpty())
        return 0;
    int result = 1;
    // The test comes after the trimming, so leading spaces cannot hide the character. Later
    // positions are not looked at: a=b stays as it is.
    if (cleaned.GetAt(0) == '=' || cleaned.GetAt(0) == '@') {
        cleaned.SetAt(0, '_');
        result = 0;
    }
    if (store)
        name = cleaned;
    return result;
}

int LXManager::NormalizeQueryName(MVString& name, int store)
{
    int result = NormalizeName(name, store);
    // Characters that file names cannot hold.
    static const char kForbidden[] = "/\\*?:><\"|";
    // Each search resumes behind the character just replaced. With store set, "Q1/Q2:a" becomes
    // "Q1_Q2_a" and the result is 0.
    for (int at = name.FindOneOf(kForbidden); at >= 0; at = name.FindOneOf(kForbidden, at + 1)) {
        name.SetAt(at, '_');
        result = 0;
    }
    return result;
}

// Looks for an item by its exact name and gives its number, which the universe derives from the
// identifier. The result is 0 when found and -1 otherwise; number is written only when found, so
// the caller must test the result first.
int LXManager::FindUniverseItem(MVUniverse* universe, const MVString& item, int& number)
{
    if (!universe)
        return -1;
    MVArrayLong* ids = universe->GetItemIDs();
    if (!ids)
        return -1;
    int result = -1;
    for (int i = 0; i < ids->GetSize(); ++i) {
        long id = ids->GetAt(i);
        MVItemOfClass* object = universe->GetItem(id);
        if (object && object->GetName() == item) {
            number = (int)universe->GetItemNumber(id);
            result = 0;
            break;
        }
    }
    // The identifier list goes back to the universe on every path.
    universe->ReleaseItemIDs(ids);
    return result;
}

// The result 1 means that the file was read, not that both fields were found. A missing field
// leaves its string unchanged, so the caller should pass empty strings and test them afterwards.
int ReadRequestHeader(MVFileDescriptor* file, MVString& universeKey, MVString& title)
{
    if (!file)
        return 0;
    MVFileManager* files = MVFileManager::Instance();
    MVFile* reader = files->CreateFileRead(file);
    if (!reader)
        return 0;
    if (FALSE == reader->Open()) {
        // The reader came from the file manager and goes back to it on this path too.
        files->DestroyFile(reader);
        return 0;
    }
    // The whole file is read, so that a field past the first piece is not lost.
    std::string text;
    char buffer[kRequestBuffer];
    // Zero or a negative count ends the loop. The piece is appended by its count, so the buffer
    // needs no closing null.
    for (long got; (got = MVReadString(reader, buffer, kRequestBuffer)) > 0;)
        text.append(buffer, (size_t)got);
    reader->Close();
    files->DestroyFile(reader);

    FindRequestField(text, '$', universeKey);
    FindRequestField(text, '"', title);
    return 1;
}

// Opens the first universe whose list entry matches the key. The outputs are written only with
// result 1, and the opened universe is then handed to the caller, not closed here.
int FindUniverseByKey(MVBusClient* client, const MVString& key, MVUniverse*& universe, MVUniqueUniverseID& id)
{
    if (!client || !client->GetSession())
        return 0;
    MVUserUniverseManager* manager = client->GetSession()->GetUniverseManager();
    if (!manager)
        return 0;
    int found = 0;
    // The index links MatchAt, OpenUniverse and GetUniqueIDAt, so the three calls belong inside
    // one BeginUse and EndUse pair.
    manager->BeginUse(client);
    MVUniverseInfoList* list = manager->GetUniverseList();
    for (int i = 0; list && i < list->GetSize(); ++i) {
        if (!list->MatchAt(i, key))
            continue;
        MVUniverse* opened = manager->OpenUniverse(i, client);
        if (opened) {
            universe = opened;
            id = list->GetUniqueIDAt(i);
            found = 1;
        }
        // The first match decides: if it cannot be opened, later entries are not tried and the
        // result stays 0.
        break;
    }
    manager->EndUse();
    return found;
}
