// What the program says when the X server refuses a request: one line for
// each kind of refusal (error and request), however often it is met.
#include "platform/x_request_errors.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(XRequestErrors, EachKindOfRefusalIsSaidOnce) {
  struct Refusal {
    int error, request, minor;
    bool said;
  };
  // The codes are chosen far from anything a real server sends, so that no
  // other test's refusal was said before.
  const Refusal refusals[] = {
      {2, 250, 3, true},   // first time
      {2, 250, 3, false},  // the same again
      {2, 250, 4, true},   // another minor request
      {8, 250, 3, true},   // another error on the same request
      {2, 251, 3, true},   // another request
      {2, 250, 4, false},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(std::to_string(r.error) + " on " + std::to_string(r.request) + "." + std::to_string(r.minor));
    testing::internal::CaptureStderr();
    EXPECT_EQ(NoteRefusedXRequest(r.error, r.request, r.minor, "BadValue (integer parameter out of range)"),
              r.said);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "orvanth: the X server refused a request (BadValue (integer parameter out of range); request " +
                             std::to_string(r.request) + "." + std::to_string(r.minor) + "); the game goes on\n";
    EXPECT_EQ(err, r.said ? said : "");
  }
}

}  // namespace
}  // namespace orv
