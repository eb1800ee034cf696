// The query system behind the bus: installing its message handlers ("SESSION" for
// logins, "HN" for document exchange). A process that talks to the query system calls
// InstallHandlers once before its first send; calling it again does no harm.
#pragma once

#include <string>
#include <vector>

namespace server {

void InstallHandlers();

// The users of the sessions open in this process, for a host that reports who is
// logged in.
std::vector<std::string> OpenSessionUsers();

} // namespace server
