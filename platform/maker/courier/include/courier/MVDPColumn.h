// MVDPColumn, the record of one column of a data provider's result: its names (in the
// query, shown to the user, in the local result database), the frame and cube it is
// fetched into, its type and sort, and the universe object it comes from.
#pragma once

#include <lathe/MVUniqueUniverseID.h>

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

#include <cstdint>

// Column types: the kind of value the column's cells hold.
enum { MVDP_TYPE_TEXT = 0, MVDP_TYPE_NUMBER = 1, MVDP_TYPE_DATE = 2 };
// Qualifications: what the universe object is.
enum { MVDP_QUAL_DIMENSION = 1, MVDP_QUAL_MEASURE = 2, MVDP_QUAL_DETAIL = 3 };
// Sort orders (with a sort index of -1 the column is not sorted).
enum { MVDP_SORT_NONE = 0, MVDP_SORT_ASC = 1, MVDP_SORT_DESC = 2 };

class MVDPColumn : public MVBaseObject {
public:
    MVDPColumn() : MVBaseObject(1) {}
    MVDPColumn(const MVDPColumn&) = default;
    MVDPColumn& operator=(const MVDPColumn&) = default;
    ~MVDPColumn() override {}

    // The name in the local result database.
    MVSuccess GetColumnName(MVString& v) const { v = m_columnName; return MVSuccess(1); }
    MVSuccess SetColumnName(const MVString& v) { m_columnName = v; return MVSuccess(1); }
    // The name shown to the user (the universe object's name).
    MVSuccess GetColumnNameLong(MVString& v) const { v = m_columnNameLong; return MVSuccess(1); }
    MVSuccess SetColumnNameLong(const MVString& v) { m_columnNameLong = v; return MVSuccess(1); }
    MVSuccess GetFrameName(MVString& v) const { v = m_frameName; return MVSuccess(1); }
    MVSuccess SetFrameName(const MVString& v) { m_frameName = v; return MVSuccess(1); }
    // The local-database name is the column name.
    MVSuccess GetLDBColumnName(MVString& v) const { v = m_columnName; return MVSuccess(1); }
    MVSuccess SetLDBColumnName(const MVString& v) { m_columnName = v; return MVSuccess(1); }

    MVSuccess GetColumnTypeSrc(long& v) const { v = m_lTypeSrc; return MVSuccess(1); }
    MVSuccess SetColumnTypeSrc(long v) { m_lTypeSrc = v; return MVSuccess(1); }
    MVSuccess GetColumnType(long& v) const { v = m_lType; return MVSuccess(1); }
    MVSuccess SetColumnType(long v) { m_lType = v; return MVSuccess(1); }
    MVSuccess GetColumnQualification(long& v) const { v = m_lQualification; return MVSuccess(1); }
    MVSuccess SetColumnQualification(long v) { m_lQualification = v; return MVSuccess(1); }
    MVSuccess GetColumnAggregate(long& v) const { v = m_lAggregate; return MVSuccess(1); }
    MVSuccess SetColumnAggregate(long v) { m_lAggregate = v; return MVSuccess(1); }
    MVSuccess GetFrameIndex(long& v) const { v = m_lFrameIndex; return MVSuccess(1); }
    MVSuccess SetFrameIndex(long v) { m_lFrameIndex = v; return MVSuccess(1); }
    MVSuccess GetFrameCubeNumber(long& v) const { v = m_lFrameCubeNumber; return MVSuccess(1); }
    MVSuccess SetFrameCubeNumber(long v) { m_lFrameCubeNumber = v; return MVSuccess(1); }
    MVSuccess GetHidden(long& v) const { v = m_lHidden; return MVSuccess(1); }
    MVSuccess SetHidden(long v) { m_lHidden = v; return MVSuccess(1); }
    MVSuccess GetSetVariableID(intptr_t& v) const { v = m_lSetVariable; return MVSuccess(1); }
    MVSuccess SetSetVariableID(intptr_t v) { m_lSetVariable = v; return MVSuccess(1); }
    MVSuccess GetSortIndex(long& v) const { v = m_lSortIndex; return MVSuccess(1); }
    MVSuccess SetSortIndex(long v) { m_lSortIndex = v; return MVSuccess(1); }
    MVSuccess GetSortOrder(long& v) const { v = m_lSortOrder; return MVSuccess(1); }
    MVSuccess SetSortOrder(long v) { m_lSortOrder = v; return MVSuccess(1); }
    MVSuccess GetVariableID(long& v) const { v = m_lVariableID; return MVSuccess(1); }
    MVSuccess SetVariableID(long v) { m_lVariableID = v; return MVSuccess(1); }
    MVSuccess SetCubeID(long v) { m_lCubeID = v; return MVSuccess(1); }

    // Fills the argument in every case; success only when it designates a universe.
    MVSuccess GetUniverseID(MVUniqueUniverseID& v) const { v = m_universeID; return MVSuccess(m_universeID.IsValid() == 1); }
    MVSuccess SetUniverseID(const MVUniqueUniverseID& v) { m_universeID = v; return MVSuccess(1); }

    void GetDPName(MVString& v) const { v = m_dpName; }
    void SetDPName(const MVString& v) { m_dpName = v; }
    long GetColumnUObjectId() const { return m_lUObjectId; }
    void SetColumnUObjectId(long v) { m_lUObjectId = v; }

private:
    MVString m_columnName;
    MVString m_columnNameLong;
    MVString m_frameName;
    long m_lTypeSrc = 0;
    long m_lType = 0;
    long m_lQualification = 0;
    long m_lAggregate = 0;
    long m_lFrameIndex = 0;
    long m_lFrameCubeNumber = 0;
    long m_lHidden = 0;
    intptr_t m_lSetVariable = 0;
    long m_lSortIndex = -1;
    long m_lSortOrder = 0;
    long m_lVariableID = 0;
    long m_lCubeID = 0;
    MVUniqueUniverseID m_universeID;
    MVString m_dpName;
    long m_lUObjectId = 0;
};

// A provider's columns in result order, as copies.
class MVDPColumnList : public MVListOf<MVDPColumn> {};
