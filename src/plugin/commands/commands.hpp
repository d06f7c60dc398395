#pragma once
// One function per command, each in the file of that name: the whole
// definition of the command (name, usage text, flags, handler) in one place,
// beside its handler.
// `RegisterCommands` (registry.hpp) puts them in the command table.

#include "platform/cli/app.hpp"

namespace plugin {

cli::Command AuthCommand();
cli::Command DeleteCommand();
cli::Command DiscardCommand();
cli::Command DownloadCommand();
cli::Command OptionCommand();
cli::Command QuotaCommand();
cli::Command RestoreCommand();
cli::Command SessionCommand();
cli::Command StatusCommand();
cli::Command StreamCommand();
cli::Command UsageCommand();

// The handlers those definitions name.
cli::MaybeFailure LoggingDelete(cli::Context& context);
cli::MaybeFailure LoggingDiscard(cli::Context& context);
cli::MaybeFailure LoggingDownload(cli::Context& context);
cli::MaybeFailure LoggingLogin(cli::Context& context);
cli::MaybeFailure LoggingOption(cli::Context& context);
cli::MaybeFailure LoggingRestore(cli::Context& context);
cli::MaybeFailure LoggingStatus(cli::Context& context);
cli::MaybeFailure LoggingStream(cli::Context& context);
cli::MaybeFailure LoggingUsage(cli::Context& context);
cli::MaybeFailure SessionCreate(cli::Context& context);
cli::MaybeFailure SessionDelete(cli::Context& context);
cli::MaybeFailure SessionList(cli::Context& context);
cli::MaybeFailure SessionShow(cli::Context& context);
cli::MaybeFailure ShowQuotaUsage(cli::Context& context);

}  // namespace plugin
