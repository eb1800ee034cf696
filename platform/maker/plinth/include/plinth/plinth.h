// Everything the foundation library offers, in one include.
#pragma once

#include <plinth/MVAlloc.h>
#include <plinth/MVArchive.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVFileManager.h>
#include <plinth/MVMemory.h>
#include <plinth/MVModule.h>
#include <plinth/MVString.h>
#include <plinth/MVTextReader.h>
#include <plinth/MVTypes.h>
