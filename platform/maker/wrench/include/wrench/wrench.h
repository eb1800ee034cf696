// Everything the tools library offers, in one include.
#pragma once

#include <wrench/MVDateTime.h>
#include <wrench/MVTools.h>
