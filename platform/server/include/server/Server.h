// The query system behind the bus: installing its message handlers ("SESSION" for
// logins, "HN" for document exchange). A process that talks to the query system calls
// InstallHandlers once before its first send; calling it again does no harm.
#pragma once

namespace server {

void InstallHandlers();

} // namespace server
