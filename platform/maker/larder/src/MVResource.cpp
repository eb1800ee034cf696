// The resource base: construction and the connection the resource library keeps.
#include <larder/MVResource.h>

MV_IMPLEMENT_RUNTIME(MVResource, MVBaseObject)

MVResource::MVResource() : MVBaseObject(1) {}

MVResource::MVResource(MVResourceDescriptor* descriptor, MVContainer* container)
    : MVBaseObject(1), m_pDescriptor(descriptor), m_pContainer(container) {}

MVResource::~MVResource() = default;

MVSuccess MVResource::Connect(MVResourceDescriptor* descriptor, long number)
{
    if (!descriptor)
        return MVSuccess(0);
    m_pDescriptor = descriptor;
    m_lNumber = number;
    return MVSuccess(1);
}
