// LXExcelVariable: a variable whose values are read from the workbook, from a cell
// reference or from a defined name of the active workbook, each time it resolves.
// It is never prompted, and it is archived with its reference, style and source kind.
#pragma once

#include <plinth/MVArchive.h>
#include <tally/MVStdVariable.h>

class LXExcelRange;

class LXExcelVariable : public MVStdVariable {
    MV_DECLARE_RUNTIME(LXExcelVariable)

public:
    enum { SourceCell = 1, SourceName = 2 };

    // Style and source kind come from the SerializeIn that follows.
    LXExcelVariable();
    // The variable's name is the reference text.
    LXExcelVariable(MVVariableType type, short sourceKind, const MVString& reference, short referenceStyle);
    LXExcelVariable(const LXExcelVariable& other);
    ~LXExcelVariable() override;

    LXExcelVariable& operator=(const LXExcelVariable& other);
    // Equal base parts, and the other is an Excel-cell variable of the same reference,
    // style and source kind.
    MVBool operator==(const MVStdVariable& other) const override;
    MVStdVariable* Copy() const override;
    void SerializeIn(MVArchiveIn& ar, unsigned short version) override;
    void SerializeOut(MVArchiveOut& ar, unsigned short version) override;
    // The values are read anew at every resolve: always emptied, whatever the flag.
    void SuppressValues(MVBool suppress) override;
    MVBool ShouldBePrompted() override;
    // Appends the current values from Excel; the user's active sheet and cell are the
    // same afterwards. Success only when the values were read.
    MVSuccess Resolve(MVBusClient* client) override;

    const MVString& GetReference() const { return m_reference; }
    short GetReferenceStyle() const { return m_referenceStyle; }
    short GetSourceKind() const { return m_sourceKind; }

private:
    MVSuccess ResolveCellReference();
    MVSuccess ResolveDefinedName();
    MVSuccess ReadRangeValues(LXExcelRange& range);

    MVString m_reference;
    short m_referenceStyle = 1;
    short m_sourceKind = SourceCell;
};

// Reads the next object of the archive, which must be an LXExcelVariable (null otherwise).
MVArchiveIn& operator>>(MVArchiveIn& ar, LXExcelVariable*& variable);
