// Value types of the local result database's columns and one typed value, the unit
// in which a data provider hands rows to a frame.
#pragma once

#include <plinth/MVString.h>
#include <wrench/MVDateTime.h>

#include <vector>

// The data type of a frame column. Any value above MVLDB_DATETIME is text.
enum MVLDBType {
    MVLDB_LONG = 0,     // signed 32-bit integer
    MVLDB_ULONG = 1,    // unsigned 32-bit integer
    MVLDB_DOUBLE = 2,
    MVLDB_TIME = 3,     // MVDBTime
    MVLDB_DATE = 4,     // MVDBDate
    MVLDB_DATETIME = 5, // MVDBDateTime
    MVLDB_TEXT = 6,     // MVString
};

// One cell value; a default-built value is null (the cell holds nothing).
struct MVLDBValue {
    MVLDBType type = MVLDB_TEXT;
    bool isNull = true;
    long l = 0;
    unsigned long ul = 0;
    double d = 0.0;
    MVDBTime time{};
    MVDBDate date{};
    MVDBDateTime dateTime{};
    MVString text;

    static MVLDBValue Null() { return MVLDBValue(); }
    static MVLDBValue Long(long v) { MVLDBValue x; x.type = MVLDB_LONG; x.isNull = false; x.l = v; return x; }
    static MVLDBValue ULong(unsigned long v) { MVLDBValue x; x.type = MVLDB_ULONG; x.isNull = false; x.ul = v; return x; }
    static MVLDBValue Double(double v) { MVLDBValue x; x.type = MVLDB_DOUBLE; x.isNull = false; x.d = v; return x; }
    static MVLDBValue Time(const MVDBTime& v) { MVLDBValue x; x.type = MVLDB_TIME; x.isNull = false; x.time = v; return x; }
    static MVLDBValue Date(const MVDBDate& v) { MVLDBValue x; x.type = MVLDB_DATE; x.isNull = false; x.date = v; return x; }
    static MVLDBValue DateTime(const MVDBDateTime& v) { MVLDBValue x; x.type = MVLDB_DATETIME; x.isNull = false; x.dateTime = v; return x; }
    static MVLDBValue Text(const MVString& v) { MVLDBValue x; x.type = MVLDB_TEXT; x.isNull = false; x.text = v; return x; }
};

// One row: a value per column, in column order.
typedef std::vector<MVLDBValue> MVLDBRow;
