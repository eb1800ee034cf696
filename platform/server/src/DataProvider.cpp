// The data provider's definition, storage and refresh.
#include "DataProvider.h"
#include "DataProviderRequest.h"

#include "QueryPanel.h"
#include "WorkbookServices.h"
#include "Sqlite.h"
#include "DistinctRows.h"
#include "FetchBound.h"
#include "RowReader.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <lathe/MVUserUniverseManager.h>
#include <plinth/MVArchive.h>
#include <tally/MVVariableServer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>

namespace server {

// SetDefinition writes this name into each column and Refresh puts a finished fetch under it, so
// SetLDBColumnName can find the stored result by it.
const char* const DataProvider::kFrameName = "DP1";
// The frame a fetch fills before it becomes the result; no cube frame is named so.
const char* const DataProvider::kFetchFrameName = "__FetchDP1";
const char* const DataProvider::kDefinitionObject = "DEFINITION";

namespace {

// Load and StoreIntoStorage open their archives with the same version, and both walk the fields in
// the same order. A change to one has to be made in the other.
const MVVersionInfo kDefinitionVersion("V1.0", "LX4 Data Provider", 1.0);

// Gives the type in which the reader delivers a column. It must agree with ColumnType, from which
// MakeFrame derives the type of the frame's column: both take "number" and "date" by name and
// treat everything else as text.
long LdbType(const MVItemOfClass& item) {
    const std::string& t = item.GetDataType().str();
    return t == "number" ? MVLDB_DOUBLE : t == "date" ? MVLDB_DATE : MVLDB_TEXT;
}

long ColumnType(const MVItemOfClass& item) {
    const std::string& t = item.GetDataType().str();
    return t == "number" ? MVDP_TYPE_NUMBER : t == "date" ? MVDP_TYPE_DATE : MVDP_TYPE_TEXT;
}

// Kinds other than measure and detail count as dimensions.
long Qualification(const MVItemOfClass& item) {
    switch (item.GetKind()) {
    case MVItemMeasure:
        return MVDP_QUAL_MEASURE;
    case MVItemDetail:
        return MVDP_QUAL_DETAIL;
    default:
        return MVDP_QUAL_DIMENSION;
    }
}

// Puts a cell read from the source into the frame's next column.
bool PutCell(MVFrameRows& into, const RowBatch& batch, const FetchedCell& cell) {
    // A text cell holds only its place in the batch, so the batch must still be there when the
    // text is copied into the frame. Kinds without a case of their own are written as null, which
    // keeps the later cells in their columns.
    switch (cell.kind) {
    case FetchedCell::kNumber:
        return into.PutNumber(cell.number);
    case FetchedCell::kDate:
        return into.PutDate(cell.date);
    case FetchedCell::kText:
        return into.PutText(batch.Text(cell), cell.text.size);
    default:
        return into.PutNull();
    }
}

struct PreparedStatement {
    sqlite3_stmt* stmt = nullptr;
    PreparedStatement(sqlite3* db, const std::string& sql) {
        // When the constructor throws, the destructor does not run. Nothing leaks, because SQLite
        // leaves the statement null when preparing it fails.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw SqlError(sqlite3_errmsg(db));
    }
    ~PreparedStatement() { sqlite3_finalize(stmt); }
};

// Gives the status object back however the fetch ends.
struct StatusHolder {
    MVAppDAStatus* status;
    ~StatusHolder() {
        if (status)
            status->Delete();
    }
};

// Turns one typed answer into the values of a prompt. A single-valued answer is kept whole,
// semicolons and blanks included. A multi-valued one is cut at semicolons, loses the blanks around
// each piece and drops empty pieces: "Paris; Rome;" gives "Paris" and "Rome". The result holds at
// least one value, an empty string if need be.
std::vector<std::string> SplitAnswer(const std::string& answer, bool multi) {
    std::vector<std::string> values;
    if (!multi) {
        values.push_back(answer);
        return values;
    }
    size_t start = 0;
    while (true) {
        size_t semi = answer.find(';', start);
        std::string piece =
            answer.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        size_t b = piece.find_first_not_of(' '), e = piece.find_last_not_of(' ');
        piece = b == std::string::npos ? std::string() : piece.substr(b, e - b + 1);
        if (!piece.empty())
            values.push_back(piece);
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    if (values.empty())
        values.push_back(std::string());
    return values;
}

} // namespace

// Finds the universe by its identifier in the session's list and opens it; the caller owns the
// result. Null stands for a missing client or session, an invalid identifier, a manager that
// cannot be used, or a universe that is not listed or does not open.
std::unique_ptr<MVUniverse> OpenSessionUniverse(MVBusClient* client, const MVUniqueUniverseID& id) {
    if (!client || !client->GetSession() || !id.IsValid())
        return nullptr;
    MVUserUniverseManager* manager = client->GetSession()->GetUniverseManager();
    if (!manager || !manager->BeginUse(client))
        return nullptr;
    std::unique_ptr<MVUniverse> universe;
    MVUniverseInfoList* list = manager->GetUniverseList();
    for (int i = 0; list && i < list->GetSize() && !universe; ++i)
        if (list->GetUniqueIDAt(i) == id)
            universe.reset(manager->OpenUniverse(i, client));
    // Every way out after a successful BeginUse comes through here, so the two calls stay paired.
    // A return added to the loop would break that.
    manager->EndUse();
    return universe;
}

// The variable server is made here and Load replaces it only with another one, so the other
// methods use m_variables without a test for null.
DataProvider::DataProvider(MVBusClient* client, MVContainer* storage, const std::string& type)
    : MVDataProviderClient(client), m_storage(storage), m_type(type), m_variables(new MVVariableServer(0)) {}

DataProvider::~DataProvider() = default;

// Reads back what StoreIntoStorage wrote. Everything goes into locals first and reaches the
// members only when the whole has been read and the query parses, so a damaged definition leaves
// the provider as it was.
bool DataProvider::Load(std::string& error) {
    if (!m_storage) {
        error = "no storage";
        return false;
    }
    // Storage without a definition is no error: the provider is simply not defined yet, and
    // Refresh and Edit refuse to work until it is.
    if (!m_storage->HasObject(kDefinitionObject))
        return true;
    MVContainerObject* object = m_storage->OpenObject(kDefinitionObject);
    MVInputStream* stream = object ? object->GetReadStream() : nullptr;
    if (!stream) {
        if (object)
            m_storage->ReleaseObject(object);
        error = "the stored definition cannot be read";
        return false;
    }
    // The inner block ends the archive's life before its stream is released below.
    bool ok = false;
    {
        MVArchiveIn ar(stream, kDefinitionVersion);
        int32_t domain = 0, number = 0, count = 0;
        MVString text;
        ar.ReadInt32(domain);
        ar.ReadInt32(number);
        ar.ReadString(text);
        ar.ReadInt32(count);
        std::vector<MVDPColumn> columns;
        // The count comes from the stored data, so the loop also stops when the archive has closed
        // itself. A damaged count then cannot keep it adding empty columns.
        for (int32_t i = 0; ar.IsOpen() && i < count; ++i) {
            MVDPColumn c;
            MVString name, longName, frame;
            int32_t type = 0, qual = 0, cube = 0, index = 0, sortIndex = 0, sortOrder = 0, object = 0;
            ar.ReadString(name);
            ar.ReadString(longName);
            ar.ReadString(frame);
            ar.ReadInt32(type);
            ar.ReadInt32(qual);
            ar.ReadInt32(cube);
            ar.ReadInt32(index);
            ar.ReadInt32(sortIndex);
            ar.ReadInt32(sortOrder);
            ar.ReadInt32(object);
            c.SetColumnName(name);
            c.SetColumnNameLong(longName);
            c.SetFrameName(frame);
            c.SetColumnType(type);
            c.SetColumnQualification(qual);
            c.SetFrameCubeNumber(cube);
            c.SetFrameIndex(index);
            c.SetSortIndex(sortIndex);
            c.SetSortOrder(sortOrder);
            c.SetColumnUObjectId(object);
            // The universe and the provider's type are the same for all columns, so they are not
            // stored with each one but filled in again here.
            c.SetUniverseID(MVUniqueUniverseID(domain, number));
            c.SetDPName(MVString(m_type));
            columns.push_back(c);
        }
        uint8_t partial = 0;
        ar.ReadUInt8(partial);
        std::unique_ptr<MVVariableServer> variables(new MVVariableServer(0));
        // The variables follow the columns and the partial flag, and can be read only once those
        // have been consumed in the same order.
        if (ar.IsOpen() && variables)
            variables->ReadFromArchive(ar);
        if (ar.IsOpen() && variables) {
            try {
                // Parsing may throw, so it comes before the first member is assigned.
                QueryDefinition definition = QueryDefinition::Parse(text.str());
                m_universe = MVUniqueUniverseID(domain, number);
                m_definition = definition;
                m_columns = columns;
                m_partial = partial != 0;
                m_variables = std::move(variables);
                ok = true;
            } catch (const QueryTextError& e) {
                error = std::string("the stored query does not read: ") + e.what();
            }
        } else
            error = "the stored definition is damaged";
    }
    object->ReleaseStream(stream);
    m_storage->ReleaseObject(object);
    return ok;
}

// Writes the query as text, then the columns, the partial flag and the variables, in the order in
// which Load reads them. The rows are not written here; they live in the result database.
MVSuccess DataProvider::StoreIntoStorage() {
    m_lastError.clear();
    if (!m_storage) {
        Fail("no storage");
        return MVSuccess(0);
    }
    MVContainerObject* object = m_storage->HasObject(kDefinitionObject)
                                    ? m_storage->OpenObject(kDefinitionObject)
                                    : m_storage->CreateObject(kDefinitionObject);
    MVOutputStream* stream = object ? object->GetWriteStream() : nullptr;
    if (!stream) {
        if (object)
            m_storage->ReleaseObject(object);
        Fail("the definition cannot be written");
        return MVSuccess(0);
    }
    bool ok;
    {
        MVArchiveOut ar(stream, kDefinitionVersion);
        ar.WriteInt32(m_universe.GetDomainNumber());
        ar.WriteInt32(m_universe.GetUniverseNumber());
        ar.WriteString(MVString(m_definition ? m_definition->ToText() : std::string()));
        ar.WriteInt32((int32_t)m_columns.size());
        for (const MVDPColumn& c : m_columns) {
            MVString name, longName, frame;
            long type, qual, cube, index, sortIndex, sortOrder;
            c.GetColumnName(name);
            c.GetColumnNameLong(longName);
            c.GetFrameName(frame);
            c.GetColumnType(type);
            c.GetColumnQualification(qual);
            c.GetFrameCubeNumber(cube);
            c.GetFrameIndex(index);
            c.GetSortIndex(sortIndex);
            c.GetSortOrder(sortOrder);
            ar.WriteString(name);
            ar.WriteString(longName);
            ar.WriteString(frame);
            ar.WriteInt32((int32_t)type);
            ar.WriteInt32((int32_t)qual);
            ar.WriteInt32((int32_t)cube);
            ar.WriteInt32((int32_t)index);
            ar.WriteInt32((int32_t)sortIndex);
            ar.WriteInt32((int32_t)sortOrder);
            ar.WriteInt32((int32_t)c.GetColumnUObjectId());
        }
        ar.WriteUInt8(m_partial ? 1 : 0);
        m_variables->WriteToArchive(ar);
        // The state is taken before Close, after which the archive could no longer tell whether
        // the writing went well.
        ok = ar.IsOpen();
        ar.Close();
    }
    // The release stands first in the condition so that it happens even when writing has already
    // failed. A failure in either step makes the whole store fail.
    ok = object->ReleaseStream(stream).Succeeded() && ok;
    m_storage->ReleaseObject(object);
    if (!ok)
        Fail("the definition could not be written");
    return MVSuccess(ok ? 1 : 0);
}

short DataProvider::GetNumberOfCubes() {
    return m_definition ? (short)m_definition->cubes.size() : 0;
}

// Appends to the caller's list without emptying it first.
MVSuccess DataProvider::GetDPColumns(MVDPColumnList& columns) {
    for (const MVDPColumn& c : m_columns)
        columns.AddTail(c);
    return MVSuccess(1);
}

// Renames a column in the definition and in the fetched result together. The index counts from 0
// over the columns of all cubes. Names must stay unique, because the frame's column is looked up
// by name.
MVSuccess DataProvider::SetLDBColumnName(long index, const MVString& name) {
    m_lastError.clear();
    if (index < 0 || index >= (long)m_columns.size() || name.IsEmpty()) {
        Fail("no such column, or an empty name");
        return MVSuccess(0);
    }
    MVString old;
    m_columns[index].GetColumnName(old);
    if (old == name)
        return MVSuccess(1);
    for (const MVDPColumn& c : m_columns) {
        MVString other;
        c.GetColumnName(other);
        if (other == name) {
            Fail("another column has the name \"" + name.str() + "\"");
            return MVSuccess(0);
        }
    }
    // The fetched frame follows, so that the stored result keeps matching its columns.
    MVFrame* frame = nullptr;
    // Without a fetched result there is nothing to rename here, and only the definition changes.
    if (m_ldb && m_ldb->HasFrame(MVString(kFrameName)) && m_ldb->OpenFrame(MVString(kFrameName), frame) && frame) {
        for (long c = 0; c < frame->GetColumnCount(); ++c) {
            MVFrameColumn* column = frame->GetColumn(c);
            if (column && column->GetName() == old) {
                // The frame is renamed before m_columns, so a refusal leaves both with the old
                // name.
                if (!column->SetName(name)) {
                    Fail("the result frame's column cannot be renamed");
                    return MVSuccess(0);
                }
                break;
            }
        }
    }
    m_columns[index].SetColumnName(name);
    return MVSuccess(1);
}

// Tells of the last refresh that succeeded, or of the state read by Load. A failed refresh does
// not change it.
MVSuccess DataProvider::IsLastFetchPartial(MVBool& partial) {
    partial = m_partial ? TRUE : FALSE;
    return MVSuccess(1);
}

// The provider keeps ownership. A successful Load puts another server in place, so a pointer
// fetched before it must not be used afterwards.
MVVariableServer* DataProvider::GetVariableServer() {
    return m_variables.get();
}

// Checks a query against its universe and makes it the current one. The members change only after
// all cubes have passed, so a failure leaves the previous query, columns and variables untouched.
// RunPanel and PreDefine both come through here.
bool DataProvider::SetDefinition(const MVUniqueUniverseID& id, const QueryDefinition& definition,
                                 std::string& error) {
    // The query is stored as its text: one that would not read back the same (a name
    // from a request holding a ';' or a line break) would never open again.
    try {
        if (!(QueryDefinition::Parse(definition.ToText()) == definition)) {
            error = "the query cannot be stored: its text does not read back the same";
            return false;
        }
    } catch (const QueryTextError& e) {
        error = std::string("the query cannot be stored: ") + e.what();
        return false;
    }
    std::unique_ptr<MVUniverse> universe = OpenSessionUniverse(GetBusClient(), id);
    if (!universe) {
        error = "the universe cannot be opened for this session";
        return false;
    }
    UniverseCatalog catalog(*universe);
    std::vector<MVDPColumn> columns;
    try {
        long cubeNumber = 0;
        for (const QueryCube& cube : definition.cubes) {
            ++cubeNumber;
            // The SQL is built only for its checks and thrown away: a cube that cannot be turned
            // into SQL throws here, before anything is replaced. Fetch builds it again with the
            // real answers.
            BuildCubeSql(catalog, cube, PromptAnswers(), true);
            for (const QueryObjectRef& ref : cube.results) {
                const MVItemOfClass& item = catalog.require(ref);
                MVDPColumn c;
                // Columns are numbered through all cubes. With two results in the first cube and
                // one in the second, the names are C1, C2 and C3, the frame indexes 0, 1 and 2,
                // and the cube numbers 1, 1 and 2.
                c.SetColumnName(MVString("C" + std::to_string(columns.size() + 1)));
                c.SetColumnNameLong(item.GetName());
                c.SetFrameName(MVString(kFrameName));
                c.SetFrameIndex((long)columns.size());
                c.SetFrameCubeNumber(cubeNumber);
                c.SetColumnType(ColumnType(item));
                c.SetColumnTypeSrc(ColumnType(item));
                c.SetColumnQualification(Qualification(item));
                c.SetUniverseID(id);
                c.SetColumnUObjectId(item.GetID());
                c.SetDPName(MVString(m_type));
                for (size_t s = 0; s < cube.sorts.size(); ++s)
                    if (catalog.find(cube.sorts[s].object) == &item) {
                        c.SetSortIndex((long)s);
                        c.SetSortOrder(cube.sorts[s].descending ? MVDP_SORT_DESC : MVDP_SORT_ASC);
                        break;
                    }
                columns.push_back(c);
            }
        }
    } catch (const QuerySqlError& e) {
        error = e.what();
        return false;
    }
    m_universe = id;
    m_definition = definition;
    m_columns = columns;
    // Must follow the assignment of m_definition, from which the prompts are taken.
    SyncVariables(*universe);
    return true;
}

// Brings the variables in line with the prompts of the current query, which must be set. Variables
// of vanished prompts go, new prompts get a variable, and those that remain keep their values and
// state.
void DataProvider::SyncVariables(const MVUniverse& universe) {
    UniverseCatalog catalog(const_cast<MVUniverse&>(universe));
    std::vector<std::string> prompts = m_definition->Prompts();
    MVListMVString names;
    // The names are gathered in a list of their own first, so removing a variable does not disturb
    // the walk.
    m_variables->GetVariableNames(names);
    for (MVPosition p = names.GetHeadPosition(); p;) {
        const MVString& name = names.GetNext(p);
        if (std::find(prompts.begin(), prompts.end(), name.str()) == prompts.end())
            m_variables->RemoveVariable(name);
    }
    for (const std::string& question : prompts) {
        const MVItemOfClass* item = nullptr;
        // A question may stand in several conditions but has one variable. It takes several values
        // only if each of those conditions uses "=" or "<>": with "=" in one and ">" in another,
        // it takes one. The first condition whose object the catalog finds gives the type.
        bool multi = true;
        for (const QueryCube& cube : m_definition->cubes)
            for (const QueryCondition& c : cube.conditions)
                if (c.operand.kind == QueryOperand::Kind::Prompt && c.operand.text == question) {
                    if (!item)
                        item = catalog.find(c.object);
                    multi = multi && (c.op == "=" || c.op == "<>");
                }
        MVStdVariable* existing = m_variables->GetVariable(MVString(question));
        if (existing) {
            existing->SetMultiValued(multi ? TRUE : FALSE);
            continue;
        }
        std::unique_ptr<MVStdVariable> v(new MVStdVariable(1));
        if (!v)
            continue;
        v->SetName(MVString(question));
        v->SetPrompt(MVString(question));
        v->SetMultiValued(multi ? TRUE : FALSE);
        const std::string type = item ? item->GetDataType().str() : std::string();
        v->SetType(type == "number" ? MVVariableNumber : type == "date" ? MVVariableDate : MVVariableText);
        m_variables->AddVariable(v.get());
    }
}

// Fetches a variable for each workbook operand of a request. It has to run after SetDefinition,
// whose SyncVariables removes variables that no prompt asks for.
bool DataProvider::MakeWorkbookVariables(const std::vector<WorkbookOperand>& workbook, std::string& error) {
    if (workbook.empty())
        return true;
    MVQueryPanelProc services = GetCallBackQP();
    if (!services) {
        error = "the request's conditions on workbook cells need the host's services";
        return false;
    }
    // The host makes one workbook variable at a time, each in place of the one it made
    // before: every one is kept aside and all are put back at the end.
    std::vector<std::unique_ptr<MVStdVariable>> made;
    for (const WorkbookOperand& w : workbook) {
        MVStdVariable* variable =
            MakeWorkbookVariable(services, this, MVString(w.reference), w.sourceKind, w.multiValued);
        // A variable that would still have to be prompted is not tied to cells, so the reference
        // counts as unreadable.
        if (!variable || variable->ShouldBePrompted()) {
            error = "the workbook cells \"" + w.reference + "\" cannot be read";
            return false;
        }
        made.emplace_back(variable->Copy());
    }
    // Adding starts only when all operands have been read, so a reference that cannot be read
    // leaves the variables unchanged.
    for (const auto& variable : made)
        if (!variable || !m_variables->AddVariable(variable.get()).Succeeded()) {
            error = "a variable of the workbook cannot be kept";
            return false;
        }
    return true;
}

// Ties a question to the cells the user picked, by keeping a copy of the cells' variable under the
// question's name. False means that the reference has no variable read from cells, or that the
// copy could not be kept; AnswerPrompts then treats the answer as typed text.
bool DataProvider::BindPromptToWorkbook(const std::string& question, const std::string& reference,
                                        MVBool multiValued) {
    MVStdVariable* cells = m_variables->GetVariable(MVString(reference));
    if (!cells || cells->ShouldBePrompted())
        return false;
    std::unique_ptr<MVStdVariable> bound(cells->Copy());
    if (!bound)
        return false;
    bound->SetName(MVString(question));
    bound->SetMultiValued(multiValued);
    // The copied values are dropped, since AnswerPrompts reads the cells anew at each refresh.
    bound->RemoveAllValues();
    if (!m_variables->AddVariable(MVString(question), bound.get()).Succeeded())
        return false;
    // The variable under the reference is no longer needed, unless it bears the same name as the
    // question and so is the one just added.
    if (reference != question)
        m_variables->RemoveVariable(MVString(reference));
    return true;
}

// Collects the values for each prompt of the query from one of three places: workbook cells, an
// answer already settled, or the user. m_asked lists the questions put to the user in this run, so
// that Refresh can reopen them if the query fails. The first prompt without an answer ends the
// whole refresh.
bool DataProvider::AnswerPrompts(PromptAnswers& answers) {
    m_asked.clear();
    for (const std::string& question : m_definition->Prompts()) {
        MVString name(question);
        MVStdVariable* v = m_variables->GetVariable(name);
        // A variable of the workbook is never asked: its cells give the values now.
        if (v && !v->ShouldBePrompted()) {
            // Old values go first, so that the count below speaks for this reading alone. Cells
            // that give no value fail the refresh.
            v->RemoveAllValues();
            if (!v->Resolve(GetBusClient()).Succeeded() || v->GetValueCount() == 0) {
                Fail("the workbook cells \"" + question + "\" could not be read");
                return false;
            }
            std::vector<std::string>& values = answers[question];
            for (int i = 0; i < v->GetValueCount(); ++i)
                values.push_back(v->GetValueAt(i).str());
            v->RemoveAllValues();
            continue;
        }
        // An answer from an earlier refresh is used again without asking. Values in an unresolved
        // variable do not count as settled; they only serve as the proposal below.
        if (v && v->GetState() != MVStdVariable::StateUnresolved && v->GetValueCount() > 0) {
            std::vector<std::string>& values = answers[question];
            for (int i = 0; i < v->GetValueCount(); ++i)
                values.push_back(v->GetValueAt(i).str());
            continue;
        }
        std::string proposed;
        // Joins the former values the way SplitAnswer takes them apart, for example "Paris;Rome".
        for (int i = 0; v && i < v->GetValueCount(); ++i)
            proposed += (i ? ";" : "") + v->GetValueAt(i).str();
        std::string answer, picked;
        if (!AskPrompt(question, proposed, answer, this, &picked)) {
            Fail("the prompt \"" + question + "\" was not answered");
            return false;
        }
        std::vector<std::string> values = SplitAnswer(answer, v && v->IsMultiValued());
        // Cells the user picked answer the prompt from now on: the workbook's variable of
        // those cells takes the question's place, and is read again at every refresh.
        if (!picked.empty() && BindPromptToWorkbook(question, picked, v ? v->IsMultiValued() : TRUE)) {
            answers[question] = values;
            m_asked.push_back(question);
            continue;
        }
        // The answer is stored as settled, so the next refresh does not ask again. A question
        // without a variable still gets its values for this run.
        if (v) {
            v->RemoveAllValues();
            for (const auto& value : values)
                v->AddValue(MVString(value));
            v->SetState(MVStdVariable::StateAnswered);
        }
        answers[question] = values;
        m_asked.push_back(question);
    }
    return true;
}

// Runs the query's cubes one after the other into a single frame. A false result always comes with
// a message; `refused` is set as well when the frame would not take the rows, which tells Refresh
// that the answers were not to blame. `partial` is set when a cube had more rows than the maximum.
bool DataProvider::Fetch(MVUniverse& universe, const PromptAnswers& answers, MVFrame& frame, bool& partial,
                         bool& refused) {
    refused = false;
    UniverseCatalog catalog(universe);
    // All statements are built before the status window or the source is touched, so an unusable
    // answer fails early.
    std::vector<CubeSql> statements;
    try {
        for (const QueryCube& cube : m_definition->cubes)
            statements.push_back(BuildCubeSql(catalog, cube, answers));
    } catch (const QuerySqlError& e) {
        Fail(e.what());
        return false;
    }

    MVDAStatusFactory factory = GetCallBackDAStatus();
    // The host may supply no status object, so each use below tests for null.
    StatusHolder holder{factory ? factory() : nullptr};
    MVAppDAStatus* status = holder.status;
    const long maxRows = m_definition->maxRows;
    const auto started = std::chrono::steady_clock::now();
    long fetched = 0;
    bool cancelled = false;
    try {
        // The order of declarations matters here: the statements declared further down are
        // destroyed first, then the snapshot ends, and the database closes last.
        Database db(universe.GetDataPath().str(), Database::Mode::ReadOnly);
        // The bounds and the rows come from one snapshot, so that the bounds hold what arrives.
        ReadTransaction snapshot(db);
        if (status)
            status->SetCurrentState(MVDA_CONNECTING);
        // The rows of a query without measures are made distinct here where that gives SQLite's
        // own result.
        std::vector<std::unique_ptr<DistinctRows>> distinct(statements.size());
        // SQLite's own statement is prepared even where the rows are made distinct here, so that
        // it is at hand if that has to be given up.
        std::vector<std::unique_ptr<PreparedStatement>> sqlites(statements.size());
        for (size_t i = 0; i < statements.size(); ++i) {
            const CubeSql& s = statements[i];
            distinct[i] = DistinctRows::Open(db.handle(), s);
            sqlites[i] = std::make_unique<PreparedStatement>(db.handle(), s.sql);
            BindParameters(sqlites[i]->stmt, s.parameters);
        }
        // The bounds of the progress come before any row is shown, and hold every row that comes;
        // the exact count follows at the end. Where they are counted beside the rows, the rows
        // written before they are known are shown with them.
        FetchBound bound(universe.GetDataPath().str(), db, statements, maxRows);
        bool bounded = false;
        // Setting `bounded` keeps the bound from being shown twice. Rows already written when it
        // becomes known are reported at once, so the progress does not start from zero.
        auto show = [&](long rowsBound) {
            bounded = true;
            if (status) {
                status->SetMinMaxRows(0, rowsBound);
                status->SetCurrentState(MVDA_FETCHING);
                if (fetched)
                    status->SetCurrentRow(fetched);
            }
        };
        auto showBound = [&](bool wait) {
            if (bounded || (!wait && !bound.Ready()))
                return;
            show(bound.Get());
        };
        // Rows that are all read, or that failed part way, wait for no count still running (a
        // source too long to count would never end): the rows read are their own bound, and the
        // count is stopped.
        auto showRead = [&] {
            if (!bounded && !bound.Ready())
                show(fetched);
            showBound(true);
        };
        // A bound that is not counted apart is waited for now. Otherwise the fetch starts without
        // it, and the loop below asks before each batch whether it is ready.
        showBound(!bound.Apart());
        // A fetch that fails part way shows the rows it wrote, as one that ends does.
        struct ShowOnFailure {
            std::function<void()> show;
            ~ShowOnFailure() {
                if (std::uncaught_exceptions())
                    try {
                        show();
                    } catch (...) {
                    }
            }
        } showOnFailure{showRead};
        // The frame has one column for each result of every cube. With cubes of two and one
        // results the width is 3: rows of the first are written as a, b, null and rows of the
        // second as null, null, c.
        size_t width = 0;
        for (const CubeSql& s : statements)
            width += s.columns.size();
        // One pass over each cube's rows. Rows made distinct here that outrun their budget part way
        // leave that cube to SQLite's DISTINCT: the rows written are dropped (the writer keeps none
        // unless it finishes) and the fetch runs again from the first cube.
        for (bool again = true; again;) {
            again = false;
            // A repeated pass starts from nothing, so the row count and the partial flag of the
            // abandoned one are cleared.
            partial = false;
            fetched = 0;
            MVFrameRows rows(&frame);
            size_t offset = 0;
            for (size_t i = 0; i < statements.size(); ++i) {
                const CubeSql& s = statements[i];
                DistinctRows* ours = distinct[i].get();
                // Both statements may have been stepped in an earlier pass, so whichever is used
                // is put back to its start.
                sqlite3_stmt* stmt = ours ? ours->statement() : sqlites[i]->stmt;
                if (ours)
                    ours->Rewind();
                else
                    sqlite3_reset(stmt);
                std::vector<long> types;
                for (const MVItemOfClass* column : s.columns)
                    types.push_back(LdbType(*column));
                // The source is stepped on the reader's thread while the rows it has read go into
                // the frame here; the reader is joined before anything else touches the source.
                int rc = SQLITE_DONE;
                std::string failure;
                {
                    RowReader reader(db.handle(), stmt, ours, types, maxRows);
                    // The flags are tested before Next, so that no further batch is waited for
                    // once the fetch has been cancelled or the frame has refused a row.
                    for (const RowBatch* batch; !cancelled && !refused && (batch = reader.Next());) {
                        showBound(false);
                        // The cells lie row after row without gaps, so one pointer moves through
                        // the whole batch. It must advance exactly once for each column of the
                        // cube.
                        const FetchedCell* cell = batch->cells.data();
                        for (size_t r = 0; r < batch->rows; ++r) {
                            // Asked before each row, so a cancelled fetch stops within a batch and
                            // not only at its end.
                            if (status && status->IsCancelled()) {
                                cancelled = true;
                                break;
                            }
                            // A row of a cube holds its own columns; the other cubes' are null.
                            bool ok = true;
                            for (size_t c = 0; ok && c < offset; ++c)
                                ok = rows.PutNull();
                            for (size_t c = 0; ok && c < types.size(); ++c)
                                ok = PutCell(rows, *batch, *cell++);
                            for (size_t c = offset + types.size(); ok && c < width; ++c)
                                ok = rows.PutNull();
                            if (!ok || !rows.EndRow()) {
                                refused = true;
                                break;
                            }
                            ++fetched;
                            if (status && bounded)
                                status->SetCurrentRow(fetched);
                        }
                    }
                    // Only a reader that is done has a last code.
                    if (!cancelled && !refused) {
                        // Code and message are copied out before the block ends, because the
                        // reader is gone after it.
                        rc = reader.Code();
                        failure = reader.Error();
                    }
                }
                // The frame is left unfinished here, so its rows are not kept.
                if (cancelled || refused)
                    break;
                // A row beyond the maximum shows there are more.
                if (rc == SQLITE_ROW)
                    partial = true;
                if (ours && rc == DistinctRows::kOverBudget) {
                    distinct[i].reset();
                    again = true;
                    break;
                }
                // Any other code is an error of the source. Throwing it lets the rows written so
                // far be shown before the handler below reports the failure.
                if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                    throw SqlError(failure);
                // The next cube's columns begin where this one's end.
                offset += s.columns.size();
            }
            // Finish is called only for a complete pass. A refusal at this point counts like a
            // refused row.
            if (!again && !cancelled && !refused && !rows.Finish())
                refused = true;
        }
        if (!cancelled && !refused)
            showRead();
        // Replaces the estimated bound by the number of rows that really came.
        if (!cancelled && !refused && status)
            status->SetMinMaxRows(0, fetched);
        if (refused) {
            if (status)
                status->SetCurrentState(MVDA_IDLE);
            Fail("the rows cannot be written into the result frame");
            return false;
        }
    } catch (const std::exception& e) {
        if (status)
            status->SetCurrentState(MVDA_IDLE);
        Fail(std::string("the fetch failed: ") + e.what());
        return false;
    }
    // A cancelled fetch still reports its rows and time to the status window, but returns false,
    // so Refresh keeps the old result.
    if (status) {
        long seconds =
            (long)std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
                .count();
        status->SetEndingRowTime(fetched, seconds);
        status->SetCurrentState(cancelled ? MVDA_CANCELLED : MVDA_FETCHED);
    }
    if (cancelled) {
        Fail("the fetch was cancelled");
        return false;
    }
    return true;
}

// Makes an empty frame with one column for each entry of m_columns, in their order, since Fetch
// fills the columns by position. A frame of the same name is deleted first, and one that cannot
// take its columns is removed again.
MVFrame* DataProvider::MakeFrame(MVLDB& ldb, const MVString& name) {
    if (ldb.HasFrame(name) && !ldb.DeleteFrame(name)) {
        Fail("the old result cannot be replaced");
        return nullptr;
    }
    MVFrame* frame = nullptr;
    if (!ldb.CreateFrame(MVFrameDescription(name), frame) || !frame) {
        Fail("the result frame cannot be made");
        return nullptr;
    }
    for (const MVDPColumn& c : m_columns) {
        MVString column;
        long type = 0;
        c.GetColumnName(column);
        c.GetColumnType(type);
        long ldbType = type == MVDP_TYPE_NUMBER ? MVLDB_DOUBLE
                       : type == MVDP_TYPE_DATE ? MVLDB_DATE
                                                : MVLDB_TEXT;
        if (!frame->AddColumn(column, ldbType)) {
            Fail("the result frame cannot take its columns");
            ldb.DeleteFrame(name);
            return nullptr;
        }
    }
    return frame;
}

// Answers the prompts, fetches into a frame of its own and swaps it for the old result. Without a
// database of its own the call uses the one kept from an earlier definition, edit or refresh.
// PostDefine and Edit rely on that when they pass null.
MVSuccess DataProvider::Refresh(MVLDB* ldb) {
    m_lastError.clear();
    MVLDB* target = ldb ? ldb : m_ldb;
    if (!target) {
        Fail("no result database");
        return MVSuccess(0);
    }
    if (!m_definition) {
        Fail("the data provider has no query yet");
        return MVSuccess(0);
    }
    std::unique_ptr<MVUniverse> universe = OpenSessionUniverse(GetBusClient(), m_universe);
    if (!universe) {
        Fail("the universe cannot be opened for this session");
        return MVSuccess(0);
    }
    PromptAnswers answers;
    // The questions are put before the change of the result database begins, so it is not held
    // open while the user thinks.
    if (!AnswerPrompts(answers))
        return MVSuccess(0);
    // The rows go straight into a frame of their own, which replaces the old result
    // only once the fetch has succeeded. The whole is one change of the result
    // database: undoing a failed one needs no memory, where deleting the frame of the
    // fetch might, so a failed refresh keeps the old result and leaves nothing behind.
    const MVString fetching(kFetchFrameName), result(kFrameName);
    bool partial = false;
    bool appended = true;
    bool made = false;
    bool fetched = false;
    bool replaced = false;
    const bool kept = (bool)target->Atomically([&] {
        MVFrame* frame = MakeFrame(*target, fetching);
        if (!frame)
            return false;
        made = true;
        bool refused = false;
        fetched = Fetch(*universe, answers, *frame, partial, refused);
        // Kept outside the change, because the failure branch below has to know whether the frame
        // or the query was the cause.
        appended = !refused;
        if (!fetched)
            return false;
        replaced = bool(target->ReplaceFrame(fetching, result));
        if (!replaced)
            Fail("the old result cannot be replaced");
        return replaced;
    });
    if (!kept) {
        // An answer given now that the query could not use (a text for a number) is
        // asked again next time rather than kept as settled.
        if (made && !fetched && appended)
            for (const std::string& question : m_asked)
                if (MVStdVariable* v = m_variables->GetVariable(MVString(question)))
                    v->SetState(MVStdVariable::StateUnresolved);
        // The frame was already exchanged when the change as a whole failed, so no earlier step
        // has left a message.
        if (replaced)
            Fail("the new result cannot be kept");
        return MVSuccess(0);
    }
    // The room the old result took is given back; keeping it costs only memory.
    target->Compact();
    // Database and partial flag are taken over only after success, so they keep describing the
    // result that is really there.
    m_ldb = target;
    m_partial = partial;
    return MVSuccess(1);
}

// Shows the query panel, with an existing query if there is one, and takes over the text it
// returns. A cancelled panel, text that does not parse and a query the universe cannot serve each
// leave the old definition in place and a message in its stead.
bool DataProvider::RunPanel(const MVUniqueUniverseID& id, const std::string& initialText) {
    std::unique_ptr<MVUniverse> universe = OpenSessionUniverse(GetBusClient(), id);
    if (!universe) {
        Fail("the universe cannot be opened for this session");
        return false;
    }
    std::string text;
    if (!RunQueryPanel(*universe, initialText, text)) {
        Fail("the query panel was cancelled");
        return false;
    }
    std::string error;
    try {
        if (SetDefinition(id, QueryDefinition::Parse(text), error))
            return true;
    } catch (const QueryTextError& e) {
        error = e.what();
    }
    Fail(error);
    return false;
}

// Defines the provider either from a given text or through the query panel, depending on the
// method named in the parameter. It does not fetch; PostDefine does that with the database kept
// here.
MVSuccess DataProvider::PreDefine(MVContainer* storage, MVLDB* ldb, MVDPParameter* parameter) {
    m_lastError.clear();
    MVArrayLPVoid* args = parameter ? parameter->GetArguments() : nullptr;
    const auto* id = args ? static_cast<const MVUniqueUniverseID*>(args->GetAt(MVDP_ARG_UNIVERSE)) : nullptr;
    // A missing parameter or argument list ends here too, so the code below can use both without
    // testing them.
    if (!id || !id->IsValid()) {
        Fail("the definition names no universe");
        return MVSuccess(0);
    }
    // Null leaves the storage and the database from before in use.
    if (storage)
        m_storage = storage;
    if (ldb)
        m_ldb = ldb;
    if (parameter->GetMethod().str() == MVDP_METHOD_READ31) {
        const auto* text = static_cast<const MVString*>(args->GetAt(MVDP_ARG_TEXT));
        if (!text || text->IsEmpty()) {
            Fail("the definition has no query text");
            return MVSuccess(0);
        }
        std::string error;
        try {
            // A file name or a request's text is a request of the previous version; other
            // texts are queries.
            QueryDefinition definition;
            std::vector<WorkbookOperand> workbook;
            const bool isFile = IsRequestFileName(text->str());
            if (isFile || IsRequestText(text->str())) {
                const bool read = isFile ? ReadRequestDefinition(text->str(), definition, workbook, error)
                                         : ReadRequestText(text->str(), definition, workbook, error);
                // The order counts: the definition sets up the variables of its prompts, and only
                // then can those of the workbook be added and stay.
                if (read && SetDefinition(*id, definition, error) && MakeWorkbookVariables(workbook, error))
                    return MVSuccess(1);
            } else if (SetDefinition(*id, QueryDefinition::Parse(text->str()), error)) {
                return MVSuccess(1);
            }
        } catch (const QueryTextError& e) {
            error = e.what();
        }
        // Reached by each reading that failed, whether it returned false or threw; `error` holds
        // the reason in both cases.
        Fail(error);
        return MVSuccess(0);
    }
    if (parameter->GetMethod().str() != MVDP_METHOD_WIZARD) {
        Fail("unknown method of definition \"" + parameter->GetMethod().str() + "\"");
        return MVSuccess(0);
    }
    return MVSuccess(RunPanel(*id, std::string()) ? 1 : 0);
}

MVSuccess DataProvider::PostDefine() {
    if (!m_definition) {
        Fail("the data provider has no query yet");
        return MVSuccess(0);
    }
    return Refresh(nullptr);
}

// Opens the panel on the current query and, if asked, runs the new one at once. A cancelled panel
// changes neither query nor result.
MVSuccess DataProvider::Edit(MVContainer* storage, MVLDB* ldb, MVBool run, MVDPParameter*) {
    m_lastError.clear();
    if (!m_definition) {
        Fail("the data provider has no query yet");
        return MVSuccess(0);
    }
    if (storage)
        m_storage = storage;
    if (ldb)
        m_ldb = ldb;
    // A failed run gives the previous query back: the user keeps what was stored.
    auto definition = m_definition;
    auto columns = m_columns;
    if (!RunPanel(m_universe, m_definition->ToText()))
        return MVSuccess(0);
    // The old rows are still in place after a failed refresh, so the old query and columns have to
    // come back to match them, together with variables for the old prompts.
    if (run && !Refresh(nullptr)) {
        std::string why = m_lastError;
        m_definition = definition;
        m_columns = columns;
        if (std::unique_ptr<MVUniverse> universe = OpenSessionUniverse(GetBusClient(), m_universe))
            SyncVariables(*universe);
        m_lastError = why;
        return MVSuccess(0);
    }
    return MVSuccess(1);
}

} // namespace server
