// The user-interface languages the product ships and the user's choice among them,
// kept in the user's application section ("Language") for the next start.
#pragma once

#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

// Appends the names of the present languages (English, French, German), in that order.
MVSuccess GetPresentLanguageList(MVListMVString& names);
// Makes the language of that name current and records it for the next start; fails,
// changing nothing, for a name that is not in the list.
MVSuccess SetLanguageAs(const MVString& name);
// Makes the recorded language current; fails when none (or an unknown one) is recorded.
MVSuccess MVPrfUser_LoadLanguage();
