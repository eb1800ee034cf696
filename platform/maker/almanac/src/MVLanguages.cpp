// The language list and the recorded choice, over the foundation's current language.
#include <almanac/MVLanguages.h>

#include <almanac/MVRegisterySection.h>
#include <plinth/MVModule.h>

namespace {

struct Language {
    const char* name;
    const char* part;  // the short code used in file names
};

// The order here is the order in which GetPresentLanguageList appends the names.
const Language kLanguages[] = {{"English", "en"}, {"French", "fr"}, {"German", "de"}};

// The match ignores case and returns the table's own entry, so callers go on with the listed
// spelling; null when nothing matches.
const Language* Find(const MVString& name)
{
    for (const Language& language : kLanguages)
        if (name.CompareNoCase(language.name) == 0)
            return &language;
    return nullptr;
}

}  // namespace

MVSuccess GetPresentLanguageList(MVListMVString& names)
{
    for (const Language& language : kLanguages)
        names.AddTail(language.name);
    return MVSuccess::Ok();
}

MVSuccess SetLanguageAs(const MVString& name)
{
    const Language* language = Find(name);
    if (!language)
        return MVSuccess::Failed();
    // The table's name is used, not the caller's: "french" is made current and recorded as
    // "French". The switch comes before the recording, so it holds for this run even when the
    // registry write fails.
    MVSetCurrentLanguage(language->name, language->part);
    MVRegisterySection* application = MVPrfUser_GetApplicationSection();
    return application ? application->SetStringValue("Language", language->name) : MVSuccess::Failed();
}

MVSuccess MVPrfUser_LoadLanguage()
{
    MVRegisterySection* application = MVPrfUser_GetApplicationSection();
    MVString name;
    if (!application || !application->GetStringValue("Language", name))
        return MVSuccess::Failed();
    // The recorded text is looked up again, so an unlisted name leaves the current language alone.
    const Language* language = Find(name);
    if (!language)
        return MVSuccess::Failed();
    MVSetCurrentLanguage(language->name, language->part);
    return MVSuccess::Ok();
}
