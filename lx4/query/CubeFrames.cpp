// Cube frames: the frame of the local result database that one cube of a query's
// result is written from. With one cube it is the data provider's own frame; with
// several, a frame derived in the database that projects the cube's columns and keeps
// the rows in which the projection is not empty.
#include "lx4/query/Query.h"

#include <cellar/MVFrame.h>
#include <cellar/MVLDB.h>
#include <courier/MVDataProviderClient.h>

namespace {

const char kFormulaColumn[] = "__Formula";

// The cube number of the index-th run of equal cube numbers in the column list
// (index 0 is the first column's cube); false when there are not that many runs.
bool CubeNumberOfIndex(const MVDPColumnList& columns, short index, long& cubeNumber)
{
    long previous = 0;
    short run = -1;
    bool first = true;
    for (MVPosition pos = columns.GetHeadPosition(); pos != nullptr;) {
        long number = 0;
        columns.GetNext(pos).GetFrameCubeNumber(number);
        if (first || number != previous) {
            ++run;
            if (run == index) {
                cubeNumber = number;
                return true;
            }
        }
        previous = number;
        first = false;
    }
    return false;
}

// A new frame of that name with one formula column, evaluated; null when the frame
// cannot be made.
MVFrame* MakeFormulaFrame(MVLDB* database, const MVString& name, const MVString& formula)
{
    MVFrame* frame = nullptr;
    MVFrameDescription description(name, 0, 0, 0);
    database->CreateFrame(description, frame);
    if (frame == nullptr)
        return nullptr;
    if (MVFrameColumn* column = frame->AddColumn(kFormulaColumn))
        column->SetFormula(formula);
    frame->Evaluate();
    return frame;
}

}  // namespace

short LXQuery::GetNumberOfCubes()
{
    if (m_pDataProvider == nullptr)
        return -1;
    return m_pDataProvider->GetNumberOfCubes();
}

int LXQuery::GetCubeCount()
{
    return GetNumberOfCubes();
}

MVSuccess LXQuery::CreateCubeFrame(MVLDB* database, short cubeIndex, MVFrame*& frame)
{
    frame = nullptr;
    if (database == nullptr || m_pDataProvider == nullptr)
        return MVSuccess(0);
    MVDPColumnList columns;
    m_pDataProvider->GetDPColumns(columns);
    // A provider with no column cannot name its frame.
    if (columns.IsEmpty())
        return MVSuccess(0);
    MVString frameName;
    columns.GetAt(columns.GetHeadPosition()).GetFrameName(frameName);

    if (GetNumberOfCubes() <= 1)
        return database->OpenFrame(frameName, frame, 0);

    long cubeNumber = 0;
    if (!CubeNumberOfIndex(columns, cubeIndex, cubeNumber))
        return MVSuccess(0);

    MVString projection = MVString("PROJECTION(") + frameName;
    for (MVPosition pos = columns.GetHeadPosition(); pos != nullptr;) {
        const MVDPColumn& column = columns.GetNext(pos);
        long number = 0;
        column.GetFrameCubeNumber(number);
        if (number != cubeNumber)
            continue;
        MVString name;
        column.GetLDBColumnName(name);
        projection += MVString(",") + frameName + "/" + name;
    }
    projection += ")";

    MVString cubeName = frameName + ".Cube" + MVString::FromLong(cubeNumber);
    MVString projectionName = MVString("__P") + cubeName;
    MVFrame* projected = MakeFormulaFrame(database, projectionName, projection);
    if (projected == nullptr)
        return MVSuccess(0);
    MVString firstColumn;
    if (MVFrameColumn* column = projected->GetColumn(0L))
        firstColumn = column->GetName();
    MVString selection = MVString("SELECTION_NOT_EMPTY(") + projectionName + "," + projectionName +
                         "/" + firstColumn + ")";
    frame = MakeFormulaFrame(database, MVString("__S") + cubeName, selection);
    // The projection is needed only to derive the selection.
    database->DeleteFrame(projectionName);
    return MVSuccess(frame != nullptr);
}

MVSuccess LXQuery::DeleteCubeFrame(MVLDB* database, MVString& frameName)
{
    if (GetNumberOfCubes() > 0)
        return database != nullptr ? database->DeleteFrame(frameName) : MVSuccess(0);
    return MVSuccess(1);
}

int LXQuery::PrepareCube(unsigned cubeIndex)
{
    m_columnHeaders.RemoveAll();
    if (!CreateCubeFrame(m_pResultDatabase, short(cubeIndex), m_pCurrentFrame) ||
        m_pCurrentFrame == nullptr)
        return 520;
    m_nRowCount = unsigned(m_pCurrentFrame->GetRowCount());
    m_nColumnCount = 0;
    long total = m_pCurrentFrame->GetColumnCount();

    MVDPColumnList columns;
    m_pDataProvider->GetDPColumns(columns);
    for (long k = 0; k < total; ++k) {
        MVFrameColumn* frameColumn = m_pCurrentFrame->GetColumn(k);
        if (frameColumn == nullptr)
            return 521;
        MVString name = frameColumn->GetName();
        // Columns that match no data-provider column (the formula column) are not written.
        for (MVPosition pos = columns.GetHeadPosition(); pos != nullptr;) {
            const MVDPColumn& column = columns.GetNext(pos);
            MVString ldbName;
            column.GetLDBColumnName(ldbName);
            if (ldbName == name) {
                MVString longName;
                column.GetColumnNameLong(longName);
                m_columnHeaders.Add(longName);
                ++m_nColumnCount;
                break;
            }
        }
    }
    m_cubeColumnCounts.Add(m_nColumnCount);
    return m_nColumnCount == 0 ? -1 : 0;
}
