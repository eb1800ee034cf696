// MVDPParameter, what a caller hands a data provider to define it: the provider's kind
// ("DPQTC"), the method of definition ("WIZ_DP" runs the query panel, "READ31" reads
// the definition from a parameter text) and a list of arguments.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

#include <cstdint>

// The method a parameter names when it is built, and the one that defines a provider
// from a parameter text.
#define MVDP_METHOD_WIZARD "WIZ_DP"
#define MVDP_METHOD_READ31 "READ31"

// Places of the argument list (an MVArrayLPVoid):
//   0  const char*                 the provider's kind, "DPQTC"
//   1  const MVUniqueUniverseID*   the universe the query is built on
//   2  the parameter number, stored as a pointer-sized value
//   3  the definition flag (1 query panel, 0 parameter text), likewise
//   4  const MVString*             the parameter text (only when it is not empty)
enum { MVDP_ARG_KIND = 0, MVDP_ARG_UNIVERSE = 1, MVDP_ARG_NUMBER = 2, MVDP_ARG_FLAG = 3, MVDP_ARG_TEXT = 4 };

class MVDPParameter : public MVBaseObject {
public:
    MVDPParameter() : MVBaseObject(1), m_method(MVDP_METHOD_WIZARD) {}
    explicit MVDPParameter(const MVString& name)
        : MVBaseObject(1), m_name(name), m_method(MVDP_METHOD_WIZARD) {}
    ~MVDPParameter() override {}

    const MVString& GetName() const { return m_name; }
    void SetName(const MVString& name) { m_name = name; }
    const MVString& GetMethod() const { return m_method; }
    void SetMethod(const MVString& method) { m_method = method; }

    // The argument list is the caller's; the parameter only points at it.
    MVArrayLPVoid* GetArguments() const { return reinterpret_cast<MVArrayLPVoid*>(m_lArguments); }
    void SetArguments(MVArrayLPVoid* arguments) { m_lArguments = reinterpret_cast<intptr_t>(arguments); }
    intptr_t GetWord2() const { return m_lWord2; }
    void SetWord2(intptr_t value) { m_lWord2 = value; }
    intptr_t GetWord3() const { return m_lWord3; }
    void SetWord3(intptr_t value) { m_lWord3 = value; }

private:
    MVString m_name;
    MVString m_method;
    intptr_t m_lArguments = 0;
    intptr_t m_lWord2 = 0;
    intptr_t m_lWord3 = 0;
};
