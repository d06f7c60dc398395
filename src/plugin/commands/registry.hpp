#pragma once
// The command table of `MainApp`.

namespace plugin {

// Appends every command to `MainApp` in the order the help and the host's
// usage text list them: the log-archive family in one append, then the
// hidden quota group, then the hidden stream command. Call once, after the
// locale is chosen, since usage texts are translated here.
void RegisterCommands();

}  // namespace plugin
