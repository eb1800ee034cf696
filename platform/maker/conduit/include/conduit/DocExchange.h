// Document exchange as the add-in sees it: the exchange object that the "HN" open
// message replies with, the document stores a session supplies, and the directory and
// file pair that describes one exchanged document.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVFileManager.h>
#include <plinth/MVString.h>
#include <win32/types.h>

class MVBusClient;

// The identifiers of documents.
class MVIdArray : public MVArrayLong {};

// Where documents go to or come from: the repository, or the other users' inboxes.
class MVDocumentStore : public MVBaseObject {
public:
    MVDocumentStore(BOOL repository, long kind, const MVString& user)
        : MVBaseObject(1), m_bRepository(repository), m_lKind(kind), m_user(user) {}
    ~MVDocumentStore() override = default;

    BOOL IsRepository() const { return m_bRepository; }
    long GetKind() const { return m_lKind; }
    // The logged-in user whose documents are exchanged.
    const MVString& GetUserName() const { return m_user; }

private:
    BOOL m_bRepository;
    long m_lKind;
    MVString m_user;
};

class MVDocExchange : public MVBaseObject {
public:
    // The bus client is not kept.
    MVDocExchange() : MVBaseObject(1) {}
    explicit MVDocExchange(MVBusClient*) : MVBaseObject(1) {}
    ~MVDocExchange() override = default;

    // Sends documents that the user chooses (the service's own dialog) to the store.
    virtual MVSuccess SendDocuments(const MVString& driver, const MVString& text, MVDocumentStore* store,
                                    long flags, MVIdArray& ids, MVArrayMVString& names) = 0;
    // Brings documents that the user chooses from the store into the user's folder.
    virtual MVSuccess ReceiveDocuments(const MVString& driver, MVArrayMVString& names,
                                       MVDocumentStore* store) = 0;
};

class MVDirAndFile : public MVBaseObject {
public:
    MVDirAndFile() : MVBaseObject(1) {}
    ~MVDirAndFile() override = default;

    MVDirectory* GetDirDesc() const { return m_pDir; }
    void SetDirDesc(MVDirectory* dir) { m_pDir = dir; }
    MVFileDescriptor* GetFileDesc() const { return m_pFile; }
    void SetFileDesc(MVFileDescriptor* file) { m_pFile = file; }
    MVString GetFullFileName() const { return m_fullName; }
    void SetFullFileName(MVString name) { m_fullName = name; }
    MVInternalFileType GetFileType() const { return m_fileType; }
    void SetFileType(MVInternalFileType type) { m_fileType = type; }

private:
    MVDirectory* m_pDir = nullptr;
    MVFileDescriptor* m_pFile = nullptr;
    MVString m_fullName;
    MVInternalFileType m_fileType = MV_FILE_ANY;
};
