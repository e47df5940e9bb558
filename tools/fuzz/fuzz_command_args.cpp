// Cuts arbitrary statements into command arguments in every mode, with
// variables (numbers of any value, NaN and infinities included) replacing
// "#" and "$" arguments, and builds the canonical command text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "script/command_args.h"
#include "core/variable_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  FuzzedDataProvider input(data, size);
  // Variables outlive a call, so those an earlier input left are dropped before this one sets its
  // own.
  ClearLocalVariables();
  SetVariableNumber("$n", input.ConsumeFloatingPoint<double>());
  // ConsumeFloatingPoint yields finite numbers only, so NaN and an infinity need variables of
  // their own.
  SetVariableNumber("$nan", std::numeric_limits<double>::quiet_NaN());
  SetVariableNumber("$inf", -std::numeric_limits<double>::infinity());
  SetVariableText("$t", input.ConsumeRandomLengthString(64));
  const std::string modes = input.ConsumeBytesAsString(8);
  const std::string statement = input.ConsumeRemainingBytesAsString();
  ArgumentList args;
  size_t cursor = 0;
  if (!ExtractArgumentList(statement, cursor, args)) return 0;
  if (cursor > statement.size()) std::abort();
  CommandText text;
  text.Start("Fuzz");
  for (size_t i = 0; i < 24; ++i) {
    const char mode = i < modes.size() ? modes[i] : 0;
    // A mode byte of 4 leaves 1, so ArgQuoted; calls past the eighth use 0, so ArgPlain. Where
    // char is signed, a negative byte can leave -1 or -2, which fall to ArgRaw.
    const ArgumentMode kind = mode % 3 == 0 ? ArgPlain : mode % 3 == 1 ? ArgQuoted : ArgRaw;
    Argument arg = NextArgument(args, nullptr, &text, i + 1 == 24 ? ')' : ',', kind);
    ArgumentToInt(arg);
    // An absent argument in mid-list does not end the loop; args.pos must also have reached the
    // end.
    if (!arg.present() && args.pos >= args.length) break;
  }
  if (text.length >= kCommandTextSize) std::abort();
  SkipStatement(statement, 0);
  return 0;
}
