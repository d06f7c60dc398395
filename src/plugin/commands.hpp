#pragma once
// Registration of the command tree into `MainApp`, one function per start-up
// step that registers, and the handlers of each command family.

#include "platform/cli/app.hpp"

namespace plugin {

// The log-archive family: auth, session, download, status, restore, usage,
// option, discard, delete (one append).
void RegisterLoggingCommands();
// The hidden quota group.
void RegisterQuotaCommands();
// The hidden stream command.
void RegisterStreamCommands();

// Family pieces the registration above assembles.
cli::Command SessionCommand();
cli::Command UsageCommand();

// Handlers.
cli::MaybeFailure LoggingStatus(cli::Context& context);
cli::MaybeFailure LoggingDownload(cli::Context& context);
cli::MaybeFailure LoggingStream(cli::Context& context);
cli::MaybeFailure LoggingDelete(cli::Context& context);
cli::MaybeFailure LoggingRestore(cli::Context& context);
cli::MaybeFailure LoggingOption(cli::Context& context);
cli::MaybeFailure LoggingUsage(cli::Context& context);
cli::MaybeFailure ShowQuotaUsage(cli::Context& context);
cli::MaybeFailure SessionCreate(cli::Context& context);
cli::MaybeFailure SessionList(cli::Context& context);
cli::MaybeFailure SessionShow(cli::Context& context);
cli::MaybeFailure SessionDelete(cli::Context& context);
cli::MaybeFailure LoggingLogin(cli::Context& context);
cli::MaybeFailure LoggingDiscard(cli::Context& context);

// What a command that is not built yet answers.
cli::MaybeFailure NotAvailableYet(cli::Context& context);

}  // namespace plugin
