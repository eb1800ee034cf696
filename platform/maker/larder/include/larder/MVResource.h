// The resource base of the maker's data-provider interfaces: a resource is described
// by a descriptor (kind and name) and may lie in a container's storage; a connection
// hands it the descriptor and number it is known by.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>

class MVContainer;

class MVResourceDescriptor : public MVBaseObject {
public:
    MVResourceDescriptor() : MVBaseObject(1) {}
    MVResourceDescriptor(const MVString& kind, const MVString& name)
        : MVBaseObject(1), m_kind(kind), m_name(name) {}

    const MVString& GetKind() const { return m_kind; }
    const MVString& GetName() const { return m_name; }

private:
    MVString m_kind;
    MVString m_name;
};

// What a resource is reached through; it may carry no descriptor yet.
class MVResourceConnection : public MVBaseObject {
public:
    MVResourceConnection() : MVBaseObject(1) {}
    explicit MVResourceConnection(MVResourceDescriptor* descriptor)
        : MVBaseObject(1), m_pDescriptor(descriptor) {}

    MVResourceDescriptor* GetDescriptor() const { return m_pDescriptor; }
    void SetDescriptor(MVResourceDescriptor* descriptor) { m_pDescriptor = descriptor; }

private:
    MVResourceDescriptor* m_pDescriptor = nullptr;
};

// Registered, so that an archive can rebuild a resource and a reader can ask for one.
class MVResource : public MVBaseObject {
    MV_DECLARE_RUNTIME(MVResource)
public:
    MVResource();
    MVResource(MVResourceDescriptor* descriptor, MVContainer* container);
    ~MVResource() override;

    MVResourceDescriptor* GetDescriptor() const { return m_pDescriptor; }
    MVContainer* GetContainer() const { return m_pContainer; }
    long GetNumber() const { return m_lNumber; }

    // Takes the descriptor and number a connection gives the resource.
    MVSuccess Connect(MVResourceDescriptor* descriptor, long number);

    // A connection without a descriptor changes nothing.
    void SetConnection(MVResourceConnection* connection, long number)
    {
        if (connection && connection->GetDescriptor())
            Connect(connection->GetDescriptor(), number);
    }

private:
    MVResourceDescriptor* m_pDescriptor = nullptr;
    MVContainer* m_pContainer = nullptr;
    long m_lNumber = 0;
};
