// The built-in corpus of the n-gram backtest: about 3.5 KB of invented personal writing (e-mails,
// chat, team updates, meeting notes, a staff notice, a packing list). Constant; any thread.
#pragma once

#include <string_view>

namespace veln::BacktestCorpus {

std::string_view builtIn();

} // namespace veln::BacktestCorpus
