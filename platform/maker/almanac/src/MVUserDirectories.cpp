// Recorded user directories: one string value per kind, named by its number, in the
// user's own sub-section of "Directories".
#include <almanac/MVUserDirectories.h>

#include <almanac/MVRegisterySection.h>
#include <conduit/Session.h>

#include <memory>

namespace {

// Both entry points work from this list: MVPrfUser_SetUserDirectory refuses an id that is not in
// it, and MVPrfUser_LoadUserDirectories restores or clears exactly these kinds.
const MVInternalDirectoryId kKinds[] = {MV_DIR_UNIVERSES, MV_DIR_USER_DOCUMENTS, MV_DIR_QUERY_FILES};

// The user's sub-section of "Directories", made when create is true.
std::unique_ptr<MVRegisterySection> UserSection(const MVString& user, bool create)
{
    MVRegisterySection* application = MVPrfUser_GetApplicationSection();
    // A null result means there is no application section, no user name or no such sub-section;
    // both callers handle it.
    if (!application || user.IsEmpty())
        return nullptr;
    std::unique_ptr<MVRegisterySection> directories(
        create ? application->CreateSubSection("Directories") : application->GetSubSection("Directories"));
    if (!directories)
        return nullptr;
    // The "Directories" section object is destroyed on return, so the caller holds just the user's
    // section.
    return std::unique_ptr<MVRegisterySection>(create ? directories->CreateSubSection(user)
                                                      : directories->GetSubSection(user));
}

}  // namespace

MVSuccess MVPrfUser_SetUserDirectory(const MVDirectory* dir, MVInternalDirectoryId id, MVSession* session)
{
    MVFileManager* files = MVFileManager::Instance();
    const MVString user = session ? session->GetUserName() : files->GetCurrentUser();
    bool known = false;
    for (MVInternalDirectoryId kind : kKinds)
        known = known || kind == id;
    // Checked before UserSection is called with create set, so a refused call leaves no new
    // sub-section behind.
    if (!dir || !known)
        return MVSuccess::Failed();
    std::unique_ptr<MVRegisterySection> section = UserSection(user, true);
    if (!section || !section->SetStringValue(MVString::FromLong(id), dir->GetFullName()))
        return MVSuccess::Failed();
    // The directory may be recorded for a user other than the current one. The file manager's own
    // setting follows only for the current user, compared without regard to case, and only once
    // the value is stored.
    if (user.CompareNoCase(files->GetCurrentUser()) == 0)
        files->SetPredefinedDirectory(id, dir->GetFullName());
    return MVSuccess::Ok();
}

MVSuccess MVPrfUser_LoadUserDirectories(const MVString& user)
{
    MVFileManager* files = MVFileManager::Instance();
    files->SetCurrentUser(user);
    std::unique_ptr<MVRegisterySection> section = UserSection(user, false);
    for (MVInternalDirectoryId kind : kKinds) {
        MVString path;
        // A kind without a recorded value, or a user without a section, gets an empty path, so
        // nothing set for the previous user stays in force.
        files->SetPredefinedDirectory(kind, section && section->GetStringValue(MVString::FromLong(kind), path)
                                                ? path
                                                : MVString());
    }
    return MVSuccess::Ok();
}
