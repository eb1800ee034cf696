// Interface classes of the maker's libraries whose small members the add-in compiles
// and exports with its own classes: cell values of the query panel, column creation
// information, the root view's image settings, the report preferences and the tree
// lists of classes and objects, and the toolbars' line combo. Their real
// operations live in the maker's libraries.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>
#include <lathe/MVUniqueUniverseID.h>
#include <win32/types.h>

class CGUILineComboBox;
class MVLDB;

// A value of the query panel: a first word (0 when empty) and the index of the join it
// belongs to (-1 for none).
class MVValue : public MVBaseObject {
public:
    MVValue(long word = 0, long joinIndex = 0) : MVBaseObject(1), m_lWord(word), m_lJoinIndex(joinIndex) {}
    ~MVValue() override;

    void Empty();
    void SetEmptyJoinWithoutIndex();
    MVBool IsEmptyJoinWithoutIndex() const;
    long GetWord() const { return m_lWord; }
    long GetJoinIndex() const { return m_lJoinIndex; }

private:
    long m_lWord;
    long m_lJoinIndex;
};

// What a new column of the local result database is made with.
class MVColumnCreationInformation : public MVBaseObject {
public:
    MVColumnCreationInformation();
    MVColumnCreationInformation(long dataType, long storageCategory);
    ~MVColumnCreationInformation() override;

    long GetDataType() const { return m_lDataType; }
    long GetStorageCategory() const { return m_lStorageCategory; }
    // The three flags, 0 to 2.
    long GetFlag(int which) const { return which == 0 ? m_lFlag1 : which == 1 ? m_lFlag2 : m_lFlag3; }
    const MVString& GetName() const { return m_name; }
    const MVString& GetLongName() const { return m_longName; }
    const MVString& GetFormula() const { return m_formula; }
    const MVString& GetDescription() const { return m_description; }
    MVLDB* GetLDB() const { return m_pLDB; }

private:
    MVString m_name;
    MVString m_longName;
    MVString m_formula;
    MVString m_description;
    MVLDB* m_pLDB = nullptr;
    long m_lFlag1;
    long m_lFlag2;
    long m_lFlag3;
    long m_lDataType = 0;
    long m_lStorageCategory = 0;
};

// The image settings of a root view.
class MVRootView : public MVBaseObject {
public:
    // Set in the flag word when the image keeps its own size.
    static constexpr long kFixedImageSize = 2;

    MVRootView() : MVBaseObject(1) {}
    ~MVRootView() override;

    void SetUnitType(long unitType);
    long GetUnitType() const;
    void SetImageSize(SIZE size, MVBool fixed);
    SIZE GetImageSize() const;
    long GetFlags() const { return m_lFlags; }

private:
    long m_lUnitType = 0;
    LONG m_lWidth = 0;
    LONG m_lHeight = 0;
    long m_lFlags = 0;
};

// The report user preferences: the default universe is not kept by this interface.
class MVReportUserPreferences : public MVBaseObject {
public:
    MVReportUserPreferences() : MVBaseObject(1) {}
    ~MVReportUserPreferences() override;
    void SetDefaultUniverse(const MVUniqueUniverseID& id);
    void GetDefaultUniverse(MVUniqueUniverseID& id) const;
};

// The tree list of a universe's classes and objects: which items it shows.
class MVClsObjTreeList : public MVBaseObject {
public:
    MVClsObjTreeList() : MVBaseObject(1) {}
    ~MVClsObjTreeList() override;
    virtual MVBool ShowNoObjClass();
    virtual MVBool ShowNoPropClass();
    virtual MVBool ShowAllObjects();
    virtual MVBool ShowThisObject(MVBaseObject* object);
    virtual MVBool ShowAllProps();
    virtual MVBool ShowThisProp(MVBaseObject* property);
};

// The tree list of a list of values, which shows only the objects it is given.
class LoVObjectsTreeList : public MVClsObjTreeList {
public:
    ~LoVObjectsTreeList() override;
    MVBool ShowAllObjects() override;
};

// The line-style combo of a toolbar, and its window form, which holds the framework's
// line combo control it was given (not owned).
class MVLineComboBox : public MVBaseObject {
public:
    MVLineComboBox();
    ~MVLineComboBox() override;
};

class MVWINLineComboBox : public MVLineComboBox {
public:
    MVWINLineComboBox();
    ~MVWINLineComboBox() override;
    void SetGUIComboBox(CGUILineComboBox* combo);
    CGUILineComboBox* GetGUIComboBox() const { return m_pGUIComboBox; }

private:
    CGUILineComboBox* m_pGUIComboBox = nullptr;
};
